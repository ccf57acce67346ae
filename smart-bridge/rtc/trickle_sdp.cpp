#include "smart-bridge/rtc/trickle_sdp.hpp"

#include <stdexcept>

namespace zyl::internet::webrtc {

namespace {
// The largest description a local connection carries.
constexpr std::size_t kLargestSdp = 131'072;
}  // namespace

std::string local_trickle_sdp(std::string_view sdp) {
  if (sdp.empty() || sdp.size() > kLargestSdp || sdp.find('\0') != std::string_view::npos) throw std::invalid_argument("RTC_LOCAL_SDP");
  std::string trickle;
  trickle.reserve(sdp.size());
  while (!sdp.empty()) {
    const std::size_t end = sdp.find('\n');
    const std::size_t length = end == std::string_view::npos ? sdp.size() : end + 1;
    const std::string_view line = sdp.substr(0, length);
    if (!line.starts_with("a=candidate:") && !line.starts_with("a=end-of-candidates")) trickle += line;
    sdp.remove_prefix(length);
  }
  return trickle;
}

}  // namespace zyl::internet::webrtc
