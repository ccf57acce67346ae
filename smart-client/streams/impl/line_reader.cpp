#include "smart-client/streams/impl/line_reader.hpp"

#include <algorithm>
#include <string>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"

namespace zyl::smart::impl {
namespace {

[[noreturn]] void raise(const char* code) { throw ZYLSmartError(code, false, 0); }

}  // namespace

platform::Json readLine(const Receive& receive, std::int64_t maximum) {
  using namespace ZYLSmartControl;
  if (maximum < 1 || maximum > kLargestLine) raise("control_limit");
  const auto deadline = platform::monotonicNow() + kLineDeadline;
  std::string buffer;
  while (true) {
    if (platform::monotonicNow() >= deadline) raise("control_limit");
    // One byte past what the maximum still allows: the buffer never holds
    // more than maximum + 1 bytes, and a line of exactly the maximum and its
    // line feed still fits.
    const std::int64_t want = std::min(kLargestRead, maximum - static_cast<std::int64_t>(buffer.size()) + 1);
    const auto piece = receive(want, platform::monotonicNow() + kReadDeadline);
    buffer.append(piece.begin(), piece.end());
    const auto end = buffer.find('\n');
    if (end == std::string::npos) {
      if (static_cast<std::int64_t>(buffer.size()) > maximum) raise("control_limit");
      continue;
    }
    if (end != buffer.size() - 1) raise("control_framing");
    return DesktopWire::object(std::string_view(buffer).substr(0, end), static_cast<std::size_t>(maximum));
  }
}

}  // namespace zyl::smart::impl
