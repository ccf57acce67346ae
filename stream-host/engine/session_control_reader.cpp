/*
 * Collects bytes across calls, so a marker or record may arrive in pieces, and gives a verdict
 * once 16 bytes remain after the marker is dropped.
 */
#include "stream-host/engine/session_control_reader.hpp"

#include <algorithm>

#include "stream-core/protocol/ready_marker.hpp"
#include "stream-host/profile/feedback_records.hpp"

namespace zyl::host {
namespace {

constexpr std::size_t kControlSize = 16;

}  // namespace

SessionControlReader::Outcome SessionControlReader::take(core::ByteView arrived) {
  buffer_.insert(buffer_.end(), arrived.begin(), arrived.end());
  const auto& marker = core::kZYLReadyMarker;
  if (buffer_.size() >= marker.size() && std::equal(marker.begin(), marker.end(), buffer_.begin()))
    buffer_.erase(buffer_.begin(), buffer_.begin() + marker.size());
  // A 4-byte marker plus 10 record bytes leaves 10, so the answer is pending until 6 more arrive.
  if (buffer_.size() < kControlSize) return Outcome::pending;
  const auto control = ZYLSessionControl::parse(core::ByteView(buffer_).first(kControlSize));
  buffer_.erase(buffer_.begin(), buffer_.begin() + kControlSize);
  return control && control->sessionToken == token_ ? Outcome::stop : Outcome::foreign;
}

}  // namespace zyl::host
