// A session description from the other peer, read as the WebRTC peer reads
// it: its DTLS digest, each section's ICE user fragment, and the same text
// without candidate lines. Refusals are the readers' own codes; whatever is
// accepted has the shape the peer relies on.
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "smart-bridge/rtc/trickle_sdp.hpp"
#include "webrtc-peer/sdp_text.hpp"

namespace {

namespace rtc = zyl::internet::webrtc;

bool lower_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void check_fingerprint(std::string_view sdp) {
  try {
    const auto digest = rtc::sdp_fingerprint(sdp);
    ZYL_FUZZ_CHECK(digest.size() == 64 && lower_hex(digest));
    ZYL_FUZZ_CHECK(sdp.find("a=fingerprint:sha-256 ") != std::string_view::npos);
  } catch (const std::invalid_argument& refusal) {
    const std::string_view code = refusal.what();
    ZYL_FUZZ_CHECK(code == "RTC_FINGERPRINT" || code == "RTC_FINGERPRINT_ALGORITHM");
  }
}

void check_candidate_lines(std::string_view sdp) {
  for (const auto& [mid, ufrag] : rtc::section_ufrags(sdp)) {
    ZYL_FUZZ_CHECK(!mid.empty() && mid.find('\n') == std::string::npos && ufrag.find('\n') == std::string::npos);
  }
  try {
    const auto trickle = rtc::local_trickle_sdp(sdp);
    ZYL_FUZZ_CHECK(trickle.size() <= sdp.size());
    ZYL_FUZZ_CHECK(!trickle.starts_with("a=candidate:") && trickle.find("\na=candidate:") == std::string::npos);
    ZYL_FUZZ_CHECK(trickle.empty() || rtc::local_trickle_sdp(trickle) == trickle);
  } catch (const std::invalid_argument& refusal) {
    ZYL_FUZZ_CHECK(std::string_view(refusal.what()) == "RTC_LOCAL_SDP");
    ZYL_FUZZ_CHECK(sdp.empty() || sdp.size() > 131'072 || sdp.find('\0') != std::string_view::npos);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_fingerprint) {
  const std::string_view sdp(reinterpret_cast<const char*>(input.data()), input.size());
  check_fingerprint(sdp);
  check_candidate_lines(sdp);
}
