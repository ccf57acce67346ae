/*
 * Builds matching JSON documents for both ends of one attempt. The configuration is the common
 * source: bindings and frames copy their identifiers from it, so they fit a negotiation made from
 * the same configuration. Events are built first, wrapped with a sequence number and then placed
 * in a request or answer frame. Every call returns a fresh value, so a test can spoil one document
 * without touching another.
 */
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"

#include <utility>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/rtc/tests/support/local_configuration.hpp"

namespace zyl::test::negotiation {

// Sets the fingerprints to the same keys the tests pass to exchange() as the peer's key. If they
// drifted apart, valid frames would be refused for the wrong peer.
Json configuration(const char* role) {
  Json config = localConfiguration(role);
  config.update({{"host_fingerprint", kHostKey}, {"player_fingerprint", kPlayerKey}, {"media", media()}});
  return config;
}

Json media() {
  return Json{{"width", 1920},     {"height", 1080},        {"fps", 60},
              {"fps_mode", "normal"}, {"bitrate_mbps", 20},  {"codec", "h264"},
              {"codec_profile", "high"}, {"bit_depth", 8},   {"chroma", "420"},
              {"audio_codec", "opus"},   {"audio_channels", 2}, {"audio_sample_rate", 48000}};
}

Json identity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'c')},
              {"player_dtls_sha256", std::string(64, 'd')}};
}

// Holds no candidate lines, as candidates are sent as separate events. `kind` changes only the
// session name.
std::string sdp(const char* kind) {
  return std::string("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=") + kind +
         "\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\n";
}

Json offer(int epoch) {
  return Json{{"event", "description"}, {"type", "offer"}, {"sdp", sdp("offer")}, {"negotiation_epoch", epoch}};
}

Json answer(int epoch) {
  return Json{{"event", "description"}, {"type", "answer"}, {"sdp", sdp("answer")}, {"negotiation_epoch", epoch}};
}

// The index sets both the candidate's number and its port, so each index gives a distinct event:
// 100 yields port 50100.
Json candidate(int epoch, int index) {
  return Json{{"event", "candidate"},
              {"mid", "0"},
              {"mline", 0},
              {"candidate", "candidate:" + std::to_string(index) + " 1 udp 2122260223 192.168.1.20 " +
                                std::to_string(50000 + index) + " typ host"},
              {"negotiation_epoch", epoch}};
}

Json bindingEvent(const Json& configuration) {
  Json binding{{"issuer", "local"},
               {"version", 1},
               {"transport_engine", "libwebrtc"},
               {"session_lifetime", "host_consent"},
               {"rtc", identity()},
               {"media", configuration.at("media")},
               {"scopes", {"screen", "audio"}}};
  for (const char* name : {"attempt_id", "host_native_id", "player_native_id", "host_fingerprint",
                           "player_fingerprint", "native_session_id", "native_authorization_generation",
                           "source_generation"})
    binding[name] = configuration.at(name);
  // The digest covers the sorted text of the finished binding, so it has to be computed after the
  // last member is added and before the binding is moved away.
  const std::string digest = internet::public_digest(platform::writeJsonSorted(binding));
  return Json{{"event", "binding"}, {"transcript", {{"binding", std::move(binding)}, {"binding_digest", digest}}}};
}

Json message(unsigned long long sequence, Json event) {
  return Json{{"sequence", sequence}, {"event", std::move(event)}};
}

Json requestFrame(unsigned long long acknowledged, Json messages) {
  // These four identifiers and the three members below make up the seven a request may have; an
  // eighth is refused.
  const Json config = configuration("player");
  Json frame{{"version", 1}, {"acknowledged", acknowledged}, {"messages", std::move(messages)}};
  for (const char* name : {"attempt_id", "native_session_id", "native_authorization_generation", "source_generation"})
    frame[name] = config.at(name);
  return frame;
}

Json answerFrame(unsigned long long acknowledged, Json messages) {
  return Json{{"version", 1},
              {"attempt_id", configuration("host").at("attempt_id")},
              {"acknowledged", acknowledged},
              {"messages", std::move(messages)}};
}

}  // namespace zyl::test::negotiation
