#include "stream-host/engine/session_control_reader.hpp"

#include <algorithm>

#include "stream-host/profile/feedback_records.hpp"

namespace zyl::host {
namespace {

constexpr std::uint8_t kReadyMarker[] = {'Z', 'R', 'D', 'Y'};
constexpr std::size_t kControlSize = 16;

}  // namespace

SessionControlReader::Outcome SessionControlReader::take(core::ByteView arrived) {
  buffer_.insert(buffer_.end(), arrived.begin(), arrived.end());
  if (buffer_.size() >= sizeof kReadyMarker && std::equal(std::begin(kReadyMarker), std::end(kReadyMarker), buffer_.begin()))
    buffer_.erase(buffer_.begin(), buffer_.begin() + sizeof kReadyMarker);
  if (buffer_.size() < kControlSize) return Outcome::pending;
  const auto control = ZYLSessionControl::parse(core::ByteView(buffer_).first(kControlSize));
  buffer_.erase(buffer_.begin(), buffer_.begin() + kControlSize);
  return control && control->sessionToken == token_ ? Outcome::stop : Outcome::foreign;
}

}  // namespace zyl::host
