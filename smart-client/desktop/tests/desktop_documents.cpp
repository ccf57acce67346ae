/*
 * Builds the valid sample documents that desktop tests start from and turns what a validator does
 * into one comparable word. Larger samples are made from smaller ones, so a change to source() or
 * sessionRequest() reaches every document built on it. Each call returns a new value that a test
 * may edit freely.
 */
#include "desktop_documents.hpp"

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::test::desktop {

namespace wire = smart::DesktopWire;

// Only the five parameters vary; the other members are fixed at values the engine accepts. Its
// keys are in snake case, unlike the "media" member of a session request.
Json smartMedia(int width, int height, int fps, int mbps, const char* codec) {
  return Json{{"width", width},          {"height", height},         {"fps", fps},
              {"fps_mode", "normal"},    {"bitrate_mbps", mbps},     {"codec", codec},
              {"codec_profile", "main"}, {"bit_depth", 8},           {"chroma", "420"},
              {"audio_codec", "opus"},   {"audio_channels", 2},      {"audio_sample_rate", 48000}};
}

// The two fingerprints differ so that an exchange of host and player would not go unnoticed.
Json rtcIdentity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'a')},
              {"player_dtls_sha256", std::string(64, 'b')}};
}

Json source() {
  return Json{{"id", "default"}, {"generation", kGeneration}, {"name", "Layar 1"}, {"x", 0}, {"y", 0},
              {"width", 2560},   {"height", 1440},            {"dpi", 109},        {"rotation", 0}};
}

Json scopes(bool video, bool audio, bool input) { return Json{{"video", video}, {"audio", audio}, {"input", input}}; }

Json sessionRequest() {
  Json request = wire::envelope("requestSession", "player-7");
  request["receiverName"] = "Laptop Ruang Tamu";
  request["clientRequestId"] = kClientRequestId;
  request["sourceId"] = "default";
  request["sourceGeneration"] = kGeneration;
  // Asks for input, so this request passes only where the checker's mask includes kInputScope;
  // with mask 0 it is unsupported.
  request["scopes"] = wire::requestedScopes(true, wire::kInputScope);
  return request;
}

Json internetSessionRequest() {
  Json request = sessionRequest();
  // Has to describe the same stream as smartMedia() without arguments, or the request stops being
  // valid.
  request["media"] = Json{{"width", 1920}, {"height", 1080}, {"fps", 60},
                          {"bitrateMbps", 20}, {"fpsMode", "normal"}, {"codec", "h264"}};
  request["internetMedia"] = smartMedia();
  request["rtc"] = rtcIdentity();
  request["inputDevices"] = 3;
  return request;
}

Json lease(const char* status, bool session) {
  // `status` and `session` are independent, so contradictory leases can be built too. Without a
  // session the ids are empty, the token is "0" and no scope is granted. The revisions are
  // literals here, while envelope() asks the engine for them.
  return Json{{"product", "ZYL Stream Host"},
              {"protocolVersion", 3},
              {"desktopVersion", 3},
              {"status", status},
              {"hostId", "host-studio"},
              {"clientRequestId", kClientRequestId},
              {"requestId", kRequestId},
              {"sessionId", session ? kSessionId : ""},
              {"authorizationGeneration", session ? kGeneration : ""},
              {"transportToken", session ? "42" : "0"},
              {"enginePort", 48300},
              {"expiresInMs", 30000},
              {"grantedScopes", scopes(session, session, session)},
              {"source", source()}};
}

Json callback() {
  Json document = lease("approved", true);
  document["hostAddress"] = "192.168.1.10";
  document["hostPlatform"] = "linux";
  return document;
}

Json capabilities() {
  return Json{{"product", "ZYL Stream Host"},
              {"protocolVersion", 3},
              {"desktopVersion", 3},
              {"status", "ok"},
              {"hostId", "host-studio"},
              {"desktopConsentRequired", false},
              {"busy", false},
              {"sources", Json::array({source()})}};
}

// The prefix keeps an engine refusal apart from a Failure even if their words were equal. An
// exception of another type is not caught and reaches the test framework.
std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const wire::Failure& failure) {
    return failure.what();
  } catch (const smart::ZYLSmartError& error) {
    return "engine:" + error.code();
  } catch (const platform::JsonError&) {
    return "json_error";
  }
  return "ok";
}

}  // namespace zyl::test::desktop
