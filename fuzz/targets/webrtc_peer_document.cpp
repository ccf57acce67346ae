// The configuration document a WebRTC peer is created from, read as the
// library reads it: the construction checks, the video formats, the ICE
// servers and the relay switch. Refusals are the readers' own upper-case
// codes or the JSON library's lookup and type errors; whatever is accepted
// keeps the bounds the peer relies on.
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "webrtc-peer/peer_document.hpp"

namespace {

namespace rtc = zyl::internet::webrtc;
using zyl::platform::Json;

// A refusal's code: "RTC_" and upper-case letters and underscores.
void checkCode(const std::invalid_argument& refusal) {
  const std::string_view code = refusal.what();
  ZYL_FUZZ_CHECK(code.starts_with("RTC_"));
  for (const char c : code) ZYL_FUZZ_CHECK(std::isupper(static_cast<unsigned char>(c)) || c == '_');
}

// Runs one reader; its refusals are codes or the JSON library's errors.
template <typename Read>
void refusedOrChecked(Read read) {
  try {
    read();
  } catch (const std::invalid_argument& refusal) {
    checkCode(refusal);
  } catch (const Json::exception&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_peer_document) {
  zyl::fuzz::FuzzInput in(input);
  const bool callbacks = in.flag();
  const auto configuration = zyl::fuzz::jsonDocument(in.rest());
  if (!configuration) return;

  refusedOrChecked([&] {
    const rtc::PeerDocument peer = rtc::read_peer_document(*configuration, callbacks);
    ZYL_FUZZ_CHECK(peer.remaining.count() >= 1 && peer.remaining.count() <= 120'000);
    ZYL_FUZZ_CHECK(peer.is_host == (configuration->at("role") == "host"));
    ZYL_FUZZ_CHECK(peer.attempt_id.size() == 32 && peer.attempt_id.find_first_not_of("0123456789abcdef") == std::string::npos);
  });
  refusedOrChecked([&] {
    const auto formats = rtc::video_formats(*configuration);
    ZYL_FUZZ_CHECK(!formats.empty() && formats.size() <= 16);
    for (const auto& format : formats)
      ZYL_FUZZ_CHECK(format.name == "H264" || format.name == "H265" || format.name == "AV1");
  });
  refusedOrChecked([&] {
    const auto servers = rtc::ice_servers(*configuration);
    ZYL_FUZZ_CHECK(servers.size() <= 32);
    for (const auto& server : servers) {
      ZYL_FUZZ_CHECK(!server.urls.empty() && server.urls.size() <= 32);
      for (const auto& url : server.urls)
        ZYL_FUZZ_CHECK(url.starts_with("stun:") || url.starts_with("stuns:") || url.starts_with("turn:") ||
                       url.starts_with("turns:"));
    }
  });
  refusedOrChecked([&] { rtc::relay_only(*configuration); });
}
