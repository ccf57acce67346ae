#include "stream-core/control/receiver_casts.hpp"

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "stream-core/protocol/tests/support/thrown_error.hpp"

#include "stream-core/control/impl/control_exchange.hpp"
#include "tests/support/control_test_peer.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr const char* kReceiverID = "receiver-1";

std::string response(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " Reason\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

std::string okResponse(std::string_view body) { return response(200, body); }

// The JSON body of a recorded HTTP request.
Json bodyOf(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? Json() : platform::parseJson(request.substr(end + 4));
}

ZYLDeviceCodecProfile profile1080p60() { return {1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true}; }

Json evidenceJson(const std::string& selectedCodec = "h264") {
  ZYLIOSReceiverEvidence evidence;
  evidence.generation = "gen-1";
  evidence.rows = {{2, "Decode", "Supported", "ok", profile1080p60(), {}, std::nullopt}};
  evidence.selectedCodec = selectedCodec;
  return evidence.json();
}

Json settingsJson() {
  return Json{{"width", 1920},   {"height", 1080},        {"fps", 60},
              {"bitrate", 20},   {"codec", "h264"},       {"hdr", false},
              {"fullRange", false}, {"automaticBitrate", true}, {"unlockFps", false},
              {"automaticResolution", false}};
}

ZYLIOSNativeProfile nativeProfile() {
  return {ZYLVideoEncoderCodec::hevc, profile1080p60(), profile1080p60(), "enc-1", "dec-1", {}};
}

// A receiver's HTTP control API served by a scripted peer.
class ReceiverCasts : public ::testing::Test {
 protected:
  void SetUp() override {
    test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), kReceiverID);
    receiver_.id = kReceiverID;
    receiver_.address = "127.0.0.1";
    receiver_.controlPort = static_cast<std::uint16_t>(peer_.port() - 1);
  }

  ZYLReceiverCapabilities capabilities() {
    return ZYLControlClient::receiverCapabilities(receiver_, "", "phone-1", "Phone", peers_.client,
                                                  peers_.clientStore);
  }

  void startCast(std::uint16_t port, std::uint64_t token, const ZYLIOSNativeProfile& profile,
                 std::string_view hostAddress = "127.0.0.1",
                 const std::optional<ZYLHostInvitationRequest>& invitation = std::nullopt) {
    ZYLControlClient::startReceiverCast(receiver_, "", "phone-1", "Phone", hostAddress, port, token, profile,
                                        peers_.client, peers_.clientStore, invitation);
  }

  test::TlsPeers peers_;
  test::ControlPeer peer_{test::ControlPeer::Mode::http, peers_.server, peers_.client};
  ZYLDiscoveredReceiver receiver_;
};

TEST_F(ReceiverCasts, CapabilitiesReadsFlagsDisplayAndEvidence) {
  peer_.respond(okResponse(Json{{"h264", {{"supported", true}, {"p720_30", true}, {"p720_60", 1},
                                          {"p1080_30", "true"}, {"p1080_60", true}}},
                                {"display", {{"width", 2560}, {"height", 1440.0}, {"maxRefreshRate", 119.88}}},
                                {"nativeIOS", evidenceJson()},
                                {"streamSettings", settingsJson()},
                                {"other", 1}}
                               .dump()));
  const auto read = capabilities();
  ZYLReceiverCapabilities expected(true, true, false, false, true, 2560, 0, 119.88,
                                   ZYLIOSReceiverEvidence::parse(evidenceJson()));
  expected.playerMedia = ZYLReceiverStreamingSettings{1920, 1080, 60,    20,   true,  false, "h264",   false,
                                                      false, 2,   false, true, false, false, false, "latency"};
  EXPECT_EQ(read, expected);
  const auto request = peer_.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->starts_with("GET /v1/capabilities HTTP/1.1\r\n"));
}

TEST_F(ReceiverCasts, CapabilitiesAnswerTable) {
  const ZYLReceiverCapabilities bare(false, false, false, false, false, 0, 0, 0.0, std::nullopt);
  const auto withSettings = [](const std::function<void(Json&)>& edit, const Json& evidence = evidenceJson()) {
    auto settings = settingsJson();
    edit(settings);
    return Json{{"h264", Json::object()}, {"display", Json::object()}, {"nativeIOS", evidence},
                {"streamSettings", settings}};
  };
  auto badEvidence = evidenceJson();
  badEvidence["version"] = 2;
  struct Case {
    const char* label;
    std::string body;
    std::optional<ZYLControlError> error;
  } cases[] = {
      {"empty body", "", ZYLControlError::invalidResponse()},
      {"h264 not an object", R"({"h264":[],"display":{}})", ZYLControlError::invalidResponse()},
      {"display missing", R"({"h264":{}})", ZYLControlError::invalidResponse()},
      {"bare objects", R"({"h264":{},"display":{}})", std::nullopt},
      {"malformed settings without evidence", R"({"h264":{},"display":{},"streamSettings":{"width":"wide"}})",
       std::nullopt},
      {"malformed settings with bad evidence",
       withSettings([](Json& s) { s["hdr"] = true; }, badEvidence).dump(), std::nullopt},
      {"width 3840 and fps 120", withSettings([](Json& s) { s["width"] = 3840; s["fps"] = 120; }).dump(),
       std::nullopt},
      {"width 3841", withSettings([](Json& s) { s["width"] = 3841; }).dump(), ZYLControlError::invalidResponse()},
      {"height 1", withSettings([](Json& s) { s["height"] = 1; }).dump(), ZYLControlError::invalidResponse()},
      {"fps 23", withSettings([](Json& s) { s["fps"] = 23; }).dump(), ZYLControlError::invalidResponse()},
      {"bitrate 2", withSettings([](Json& s) { s["bitrate"] = 2; }).dump(), ZYLControlError::invalidResponse()},
      {"bitrate 101", withSettings([](Json& s) { s["bitrate"] = 101; }).dump(), ZYLControlError::invalidResponse()},
      {"hdr true", withSettings([](Json& s) { s["hdr"] = true; }).dump(), ZYLControlError::invalidResponse()},
      {"full range true", withSettings([](Json& s) { s["fullRange"] = true; }).dump(),
       ZYLControlError::invalidResponse()},
      {"codec H264 against h264", withSettings([](Json& s) { s["codec"] = "H264"; }).dump(),
       ZYLControlError::invalidResponse()},
      {"codec missing", withSettings([](Json& s) { s.erase("codec"); }).dump(), ZYLControlError::invalidResponse()},
      {"unlockFps missing", withSettings([](Json& s) { s.erase("unlockFps"); }).dump(),
       ZYLControlError::invalidRequest()},
      {"hdr as 0", withSettings([](Json& s) { s["hdr"] = 0; }).dump(), ZYLControlError::invalidRequest()},
      {"fps as 60.0", withSettings([](Json& s) { s["fps"] = 60.0; }).dump(), ZYLControlError::invalidRequest()},
      {"width missing", withSettings([](Json& s) { s.erase("width"); }).dump(), ZYLControlError::invalidRequest()},
      // Depth is refused before anything walks the document; 64 levels in all still read.
      {"evidence nested 100,000 deep",
       R"({"h264":{},"display":{},"nativeIOS":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       ZYLControlError::invalidResponse()},
      {"unknown member 64 deep in all",
       R"({"h264":{},"display":{},"other":)" + std::string(63, '[') + std::string(63, ']') + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    peer_.respond(okResponse(c.body));
    std::optional<ZYLReceiverCapabilities> read;
    EXPECT_EQ(controlErrorOf([&] { read = capabilities(); }), c.error);
    if (!c.error && std::string_view(c.label).starts_with("width 3840")) {
      ASSERT_TRUE(read && read->playerMedia);
      EXPECT_EQ(read->playerMedia->width, 3840);
      EXPECT_EQ(read->playerMedia->framesPerSecond, 120);
    } else if (!c.error) {
      EXPECT_EQ(read, bare);
    }
    EXPECT_TRUE(peer_.nextRequest());
  }
}

TEST_F(ReceiverCasts, PlayerSettingsFixWhatAPhoneHostCannotHonour) {
  auto settings = settingsJson();
  settings.update(Json{{"audioChannels", 8}, {"framePacing", "smooth"}, {"touchscreenTrackpad", false},
                       {"stretch", true}, {"playAudioOnPc", true}, {"desktopMouse", true}, {"unlockFps", true}});
  peer_.respond(okResponse(
      Json{{"h264", Json::object()}, {"display", Json::object()}, {"nativeIOS", evidenceJson()}, {"streamSettings", settings}}
          .dump()));
  const auto media = capabilities().playerMedia;
  ASSERT_TRUE(media);
  EXPECT_EQ(media->audioChannels, 2);
  EXPECT_EQ(media->framePacing, "latency");
  EXPECT_TRUE(media->touchscreenTrackpad);
  EXPECT_FALSE(media->stretch || media->playAudioOnComputer || media->desktopMouse || media->hdr || media->fullRange);
  EXPECT_TRUE(media->unlockFrameRate);
}

TEST_F(ReceiverCasts, ControlPort65535IsRefusedWithoutConnecting) {
  receiver_.controlPort = 65535;
  peer_.respond(okResponse(R"({"h264":{},"display":{}})"));
  EXPECT_EQ(controlErrorOf([&] { capabilities(); }), ZYLControlError::invalidRequest());
  EXPECT_EQ(controlErrorOf([&] { startCast(5000, 1, nativeProfile()); }), ZYLControlError::invalidRequest());
  EXPECT_EQ(controlErrorOf([&] {
              ZYLControlClient::stopReceiver(receiver_, "", "phone-1", "Phone", peers_.client, peers_.clientStore,
                                             std::nullopt);
            }),
            ZYLControlError::invalidRequest());
  EXPECT_FALSE(peer_.nextRequest(300ms));
}

TEST_F(ReceiverCasts, StartReceiverCastRefusesBadArgumentsWithoutConnecting) {
  auto invalid = nativeProfile();
  invalid.decoderProfile.fps = 30;
  struct Case {
    const char* label;
    std::uint16_t port;
    std::uint64_t token;
    std::string address;
    ZYLIOSNativeProfile profile;
  } cases[] = {
      {"token 0", 5000, 0, "127.0.0.1", nativeProfile()},
      {"port 0", 0, 7, "127.0.0.1", nativeProfile()},
      {"empty address", 5000, 7, "", nativeProfile()},
      {"invalid profile", 5000, 7, "127.0.0.1", invalid},
  };
  peer_.respond(okResponse("{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(controlErrorOf([&] { startCast(c.port, c.token, c.profile, c.address); }),
              ZYLControlError::invalidRequest());
  }
  EXPECT_FALSE(peer_.nextRequest(300ms));
}

TEST_F(ReceiverCasts, StartReceiverCastSendsTheCastBody) {
  peer_.respond(okResponse("not json at all"));  // the answer's body is not read
  ZYLControlClient::startReceiverCast(receiver_, "", "phone-1", "Kitchen \u00e9", "192.0.2.5", 41000,
                                      std::numeric_limits<std::uint64_t>::max(), nativeProfile(), peers_.client,
                                      peers_.clientStore);
  const auto request = peer_.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->starts_with("POST /v1/zyl-cast HTTP/1.1\r\n"));
  const auto body = bodyOf(*request);
  EXPECT_EQ(body, (Json{{"hostAddress", "192.0.2.5"},
                        {"port", 41000},
                        {"clientId", "phone-1"},
                        {"hostName", "Kitchen \u00e9"},
                        {"width", 1920},
                        {"height", 1080},
                        {"fps", 60},
                        {"scalingMode", "fit"},
                        {"mouseMode", "desktopAbsolute"},
                        {"touchControlMode", "hidden"},
                        {"hostPlatform", "ios"},
                        {"videoCodec", "hevc"},
                        {"transportToken", "18446744073709551615"},
                        {"nativeIOS", nativeProfile().json()}}));
}

TEST_F(ReceiverCasts, InvitationIsNamedOnlyWithALocalPeer) {
  peer_.respond(okResponse("{}"));
  ZYLHostInvitationRequest invitation;
  invitation.id = "invite-1";
  startCast(5000, 9, nativeProfile(), "127.0.0.1", invitation);  // pinned by device id: the authorized policy
  const auto request = peer_.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_FALSE(bodyOf(*request).contains("hostInvitationId"));
}

TEST_F(ReceiverCasts, StopReceiverBodies) {
  peer_.respond(okResponse("{}"));
  for (const auto& [token, expected] :
       {std::pair{std::optional<std::uint64_t>(), Json{{"clientId", "phone-1"}}},
        std::pair{std::optional<std::uint64_t>(42), Json{{"clientId", "phone-1"}, {"transportToken", "42"}}}}) {
    ZYLControlClient::stopReceiver(receiver_, "", "phone-1", "Phone", peers_.client, peers_.clientStore, token);
    const auto request = peer_.nextRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->starts_with("POST /v1/stop HTTP/1.1\r\n"));
    EXPECT_TRUE(request->ends_with("\r\n\r\n" + platform::writeJsonSorted(expected)));
  }
}

TEST_F(ReceiverCasts, HttpRefusalsPassThrough) {
  peer_.respond(response(409, R"({"error":"receiver_busy"})"));
  EXPECT_EQ(controlErrorOf([&] { startCast(5000, 1, nativeProfile()); }), ZYLControlError::busy("receiver_busy"));
}

// A desktop host's control port served by a scripted line peer.
class ReceiverCastsStartCast : public ::testing::Test {
 protected:
  void SetUp() override {
    test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), "desk-1");
    host_.id = "desk-1";
    host_.address = "127.0.0.1";
    host_.controlPort = peer_.port();
    host_.mode = "desktop";
  }

  struct Call {
    std::string mode = "desktop";
    std::string receiverID = "tv-9";
    std::string name = "Lounge TV";
    std::string code = "AB3D";
    std::string launchMode = "desktop";
    std::int64_t width = 1920;
    std::int64_t height = 1080;
    std::int64_t fps = 60;
  };

  ZYLStartCastResult call(const Call& c) {
    auto host = host_;
    host.mode = c.mode;
    return ZYLControlClient::startCast(host, c.receiverID, c.name, c.code, c.launchMode, c.width, c.height, c.fps,
                                       peers_.client, peers_.clientStore);
  }

  test::TlsPeers peers_;
  test::ControlPeer peer_{test::ControlPeer::Mode::line, peers_.server, peers_.client};
  ZYLDiscoveredHost host_;
};

TEST_F(ReceiverCastsStartCast, SendsTheCommandLine) {
  peer_.respond(R"({"status":"accepted"})" "\n");
  Call c;
  c.launchMode = "steam_game:570";
  EXPECT_EQ(call(c), ZYLStartCastResult::accepted());
  const auto line = peer_.nextRequest();
  ASSERT_TRUE(line && line->ends_with('\n'));
  EXPECT_EQ(platform::parseJson(*line), (Json{{"product", "ZYL Stream Receiver"},
                                              {"command", "startCast"},
                                              {"protocolVersion", 3},
                                              {"accessCode", "AB3D"},
                                              {"receiverAccessCode", "AB3D"},
                                              {"receiverPort", 28000},
                                              {"receiverId", "tv-9"},
                                              {"receiverName", "Lounge TV"},
                                              {"launchMode", "steam_game:570"},
                                              {"sessionWidth", 1920},
                                              {"sessionHeight", 1080},
                                              {"sessionFps", 60}}));
}

TEST_F(ReceiverCastsStartCast, ArgumentChecks) {
  struct Case {
    const char* label;
    std::function<void(Call&)> edit;
    bool sent;
  } cases[] = {
      {"width 7680 and 240 fps", [](Call& c) { c.width = 7680; c.fps = 240; }, true},
      {"320 x 240 at 1 fps", [](Call& c) { c.width = 320; c.height = 240; c.fps = 1; }, true},
      {"invite mode", [](Call& c) { c.mode = "invite"; }, false},
      {"width 7681", [](Call& c) { c.width = 7681; }, false},
      {"width 319", [](Call& c) { c.width = 319; }, false},
      {"height 4321", [](Call& c) { c.height = 4321; }, false},
      {"0 fps", [](Call& c) { c.fps = 0; }, false},
      {"241 fps", [](Call& c) { c.fps = 241; }, false},
      {"unknown launch mode", [](Call& c) { c.launchMode = "console"; }, false},
      {"empty receiver id", [](Call& c) { c.receiverID = ""; }, false},
      {"121-byte name", [](Call& c) { c.name = std::string(121, 'n'); }, false},
      {"code with I", [](Call& c) { c.code = "AB3I"; }, false},
  };
  peer_.respond(R"({"status":"accepted"})" "\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Call arguments;
    c.edit(arguments);
    if (c.sent) {
      EXPECT_EQ(call(arguments), ZYLStartCastResult::accepted());
      EXPECT_TRUE(peer_.nextRequest());
    } else {
      EXPECT_EQ(controlErrorOf([&] { call(arguments); }), ZYLControlError::invalidRequest());
    }
  }
  EXPECT_FALSE(peer_.nextRequest(300ms));
}

TEST_F(ReceiverCastsStartCast, ReplyTable) {
  struct Case {
    std::string reply;
    std::optional<ZYLStartCastResult> result;
  } cases[] = {
      {R"({"status":"accepted","message":"ignored"})", ZYLStartCastResult::accepted()},
      {R"({"status":"busy","activeReceiver":"Bedroom"})", ZYLStartCastResult::busy("Bedroom")},
      {R"({"status":"busy"})", ZYLStartCastResult::busy("")},
      {R"({"status":"busy","activeReceiver":3})", ZYLStartCastResult::busy("")},
      {R"({"status":"denied","message":"Host is locked"})", ZYLStartCastResult::unavailable("Host is locked")},
      {R"({"status":"Accepted"})", ZYLStartCastResult::unavailable("The Host rejected the streaming request.")},
      {R"({"status":true,"message":7})", ZYLStartCastResult::unavailable("The Host rejected the streaming request.")},
      {"{}", ZYLStartCastResult::unavailable("The Host rejected the streaming request.")},
      {R"(["accepted"])", std::nullopt},
      {R"({"status":"accepted","x":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 64));
    peer_.respond(c.reply + "\n");
    if (c.result) {
      EXPECT_EQ(call({}), *c.result);
    } else {
      EXPECT_EQ(controlErrorOf([&] { call({}); }), ZYLControlError::invalidResponse());
    }
  }
  peer_.respond("{\"status\":\n");
  EXPECT_THROW(call({}), platform::JsonError);
}

TEST_F(ReceiverCastsStartCast, TransportFailuresPassThrough) {
  peer_.respond(std::string(65'536, ' '));
  try {
    call({});
    ADD_FAILURE() << "an over-long reply line was taken";
  } catch (const ZYLSecureTransportError& error) {
    EXPECT_EQ(error.kind(), ZYLSecureTransportError::Case::disconnected);
  }
  host_.controlPort = 0;
  try {
    call({});
    ADD_FAILURE() << "port 0 was taken";
  } catch (const ZYLSecureTransportError& error) {
    EXPECT_EQ(error.kind(), ZYLSecureTransportError::Case::invalidPort);
  }
}

}  // namespace
}  // namespace zyl::core
