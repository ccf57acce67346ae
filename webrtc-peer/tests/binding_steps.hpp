#pragma once
// The steps that bind two connected peers: the binding document both sides
// are handed, handing it over, and waiting for the bootstrap channel.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "two_peers.hpp"
#include "webrtc-peer/binding_document.hpp"

namespace zyl::internet::webrtc::test {

using namespace std::chrono_literals;

// The sha-256 certificate digest a side announced in its first description.
inline std::string dtls_digest(Side& side) {
  for (const auto& event : side.events()) {
    if (event.at("event") != "description") continue;
    const auto sdp = event.at("sdp").get<std::string>();
    const auto at = sdp.find("a=fingerprint:sha-256 ");
    if (at == std::string::npos) break;
    std::string digest;
    for (auto i = at + 22; i < sdp.size() && sdp[i] != '\r' && sdp[i] != '\n'; ++i) {
      if (sdp[i] != ':') digest += static_cast<char>(std::tolower(static_cast<unsigned char>(sdp[i])));
    }
    return digest;
  }
  throw std::runtime_error("no fingerprint announced");
}

inline Json binding_for(Pair& pair, const Json& document, const Json& scopes) {
  return {{"issuer", "local"},
          {"version", 1},
          {"attempt_id", document.at("attempt_id")},
          {"host_native_id", document.at("host_native_id")},
          {"player_native_id", document.at("player_native_id")},
          {"host_fingerprint", document.at("host_fingerprint")},
          {"player_fingerprint", document.at("player_fingerprint")},
          {"native_session_id", document.at("native_session_id")},
          {"native_authorization_generation", document.at("native_authorization_generation")},
          {"source_generation", document.at("source_generation")},
          {"transport_engine", "libwebrtc"},
          {"session_lifetime", "host_consent"},
          {"rtc",
           {{"version", 12},
            {"stack", "libwebrtc"},
            {"transport_epoch", 1},
            {"host_dtls_sha256", dtls_digest(pair.host)},
            {"player_dtls_sha256", dtls_digest(pair.player)}}},
          {"media", document.at("media")},
          {"scopes", scopes}};
}

inline std::string binding_text(const Json& binding) {
  return platform::writeJsonSorted({{"binding", binding}, {"binding_digest", binding_digest(binding)}});
}

inline std::int32_t bind(Side& side, const std::string& text, std::int32_t answer = 1) {
  side.host.verify_answer = answer;
  return api().zyl_webrtc_bind(side.handle, text.data(), static_cast<std::uint32_t>(text.size()));
}

// The bootstrap channel takes writes once both sides announced it. Until
// the binding a write is refused (-1); before that it is "not now" (0).
inline void await_bootstrap(Side& side) {
  const auto id = role("player").at("attempt_id").get<std::string>();
  for (int tries = 0; tries < 1'000; ++tries) {
    if (api().zyl_webrtc_write(side.handle, id.c_str(), "x", 1) == -1) return;
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("bootstrap channel never became writable");
}

inline void connect(Pair& pair) {
  pair.negotiate(1);
  await_bootstrap(pair.player);
  await_bootstrap(pair.host);
}

}  // namespace zyl::internet::webrtc::test
