// Cast request bodies as the receiver reads them, one line per rule edge,
// the real phone/tablet sender's body, and the admission of requests with a
// scripted stream handler.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/protocol/session_token.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using State = ZYLReceiverRuntimeState;

ZYLIOSNativeProfile nativeProfile() {
  const ZYLDeviceCodecProfile p1080{1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true};
  return {ZYLVideoEncoderCodec::hevc, p1080, p1080, "enc-1", "dec-1", {}};
}

Json windowsBody() {
  return Json{{"hostAddress", "192.0.2.10"}, {"port", 48300}, {"clientId", "host-1"}, {"hostName", "Desk"},
              {"width", 1920},               {"height", 1080}, {"fps", 60},           {"hostPlatform", "windows"},
              {"transportToken", "42"}};
}

Json androidBody() {
  return Json{{"hostAddress", "192.0.2.11"}, {"port", 5000}, {"clientId", "tv-host"}, {"hostName", "Phone"},
              {"width", 1280},               {"height", 720}, {"fps", 30},            {"videoCodec", "h264"}};
}

// The shape the phone/tablet host sender posts.
Json iosBody(const std::string& clientID = "phone-1", const std::string& token = "77",
             const std::string& hostAddress = "127.0.0.1") {
  const auto profile = nativeProfile();
  return Json{{"hostAddress", hostAddress}, {"port", 41000},          {"clientId", clientID},
              {"hostName", "Phone " + clientID}, {"width", 1920},     {"height", 1080},
              {"fps", 60},                  {"scalingMode", "fit"},   {"mouseMode", "desktopAbsolute"},
              {"touchControlMode", "hidden"}, {"hostPlatform", "ios"}, {"videoCodec", "hevc"},
              {"transportToken", token},    {"nativeIOS", profile.json()}};
}

Json phoneBody() { return iosBody(); }

std::string repeated(const std::string& piece, std::size_t times, const std::string& tail = "") {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text + tail;
}

std::optional<ZYLIncomingStreamRequest> parse(const Json& body, std::string_view accessCode = "ABCD") {
  return ZYLReceiverService::parseSession(body.dump(), accessCode);
}

TEST(CastSession, ReadsEveryFieldOfAWindowsBody) {
  auto body = windowsBody();
  body["hdr"] = true;
  body["gamepadAvailable"] = true;
  body["touchControlMode"] = "hybrid";
  body["unknown"] = "ignored";
  const auto request = parse(body);
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, (ZYLIncomingStreamRequest{"192.0.2.10", 48300, "host-1", "Desk", 1920, 1080, 60, true, "hybrid",
                                                true, "windows", 42, std::nullopt}));
}

TEST(CastSession, DefaultsAndDerivedTokens) {
  const auto android = parse(androidBody());
  ASSERT_TRUE(android);
  EXPECT_EQ(android->hostPlatform, "android");
  EXPECT_EQ(android->touchControlMode, "directTouch");
  EXPECT_EQ(android->transportToken, ZYLSessionToken::accessCode("ABCD"));
  EXPECT_FALSE(android->hdr);
  EXPECT_FALSE(android->gamepadAvailable);
  EXPECT_FALSE(android->nativeIOS);

  auto numeric = androidBody();
  numeric["transportToken"] = 7;
  numeric["touchControlMode"] = 3;
  numeric["hdr"] = "yes";
  const auto read = parse(numeric, "");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->transportToken, 7u);
  EXPECT_EQ(read->touchControlMode, "directTouch");
  EXPECT_FALSE(read->hdr);

  const auto ios = parse(iosBody());
  ASSERT_TRUE(ios);
  EXPECT_EQ(ios->nativeIOS, nativeProfile());
  EXPECT_EQ(ios->transportToken, 77u);
  EXPECT_EQ(ios->touchControlMode, "hidden");
}

TEST(CastSession, RuleTable) {
  struct Case {
    const char* name;
    Json (*base)();
    std::function<void(Json&)> edit;
    bool accepted;
    std::string accessCode = "ABCD";
  };
  const auto set = [](const char* key, Json value) { return [key, value](Json& body) { body[key] = value; }; };
  const auto drop = [](const char* key) { return [key](Json& body) { body.erase(key); }; };
  const auto keep = [](Json&) {};
  const std::vector<Case> cases{
      {"port 0", windowsBody, set("port", 0), false},
      {"port 1", windowsBody, set("port", 1), true},
      {"port 65,535", windowsBody, set("port", 65535), true},
      {"port 65,536", windowsBody, set("port", 65536), false},
      {"port as text", windowsBody, set("port", "48300"), false},
      {"port with a fraction", windowsBody, set("port", 48300.5), false},
      {"port as an integral float", windowsBody, set("port", 48300.0), true},
      {"port as a boolean", windowsBody, set("port", true), false},
      {"clientId of 2 bytes", windowsBody, set("clientId", "ab"), false},
      {"clientId of 3 bytes", windowsBody, set("clientId", "abc"), true},
      {"clientId of 160 bytes", windowsBody, set("clientId", repeated("\u00e9", 80)), true},
      {"clientId of 161 bytes", windowsBody, set("clientId", repeated("\u00e9", 80, "a")), false},
      {"hostName empty", windowsBody, set("hostName", ""), false},
      {"hostName of 1 byte", windowsBody, set("hostName", "D"), true},
      {"hostName of 120 bytes", windowsBody, set("hostName", repeated("\u00e9", 60)), true},
      {"hostName of 121 bytes", windowsBody, set("hostName", repeated("\u00e9", 60, "a")), false},
      {"hostAddress empty", windowsBody, set("hostAddress", ""), false},
      {"width 319", windowsBody, set("width", 319), false},
      {"width 320", windowsBody, set("width", 320), true},
      {"width 7,680", windowsBody, set("width", 7680), true},
      {"width 7,681", windowsBody, set("width", 7681), false},
      {"height 239", windowsBody, set("height", 239), false},
      {"height 240", windowsBody, set("height", 240), true},
      {"height 4,320", windowsBody, set("height", 4320), true},
      {"height 4,321", windowsBody, set("height", 4321), false},
      {"fps 0", windowsBody, set("fps", 0), false},
      {"fps 1", windowsBody, set("fps", 1), true},
      {"fps 240", windowsBody, set("fps", 240), true},
      {"fps 241", windowsBody, set("fps", 241), false},
      {"fps missing", windowsBody, drop("fps"), false},
      {"windows without token", windowsBody, drop("transportToken"), false},
      {"windows with token text that does not parse", windowsBody, set("transportToken", "4x2"), false},
      {"windows with token 0", windowsBody, set("transportToken", "0"), false},
      {"windows with a numeric token", windowsBody, set("transportToken", 42), true},
      {"windows with a negative numeric token", windowsBody, set("transportToken", -42), false},
      {"linux host follows the windows rules", windowsBody, set("hostPlatform", "linux"), true},
      {"macos host without token", windowsBody,
       [](Json& body) {
         body["hostPlatform"] = "macos";
         body.erase("transportToken");
       },
       false},
      {"unknown platform", windowsBody, set("hostPlatform", "Windows"), false},
      {"nativeIOS with windows", windowsBody, set("nativeIOS", nativeProfile().json()), false},
      {"touch mode hybrid", windowsBody, set("touchControlMode", "hybrid"), true},
      {"touch mode numeric", windowsBody, set("touchControlMode", 1), true},
      {"touch mode bogus", windowsBody, set("touchControlMode", "bogus"), false},
      {"android without token, usable code", androidBody, keep, true},
      {"android without token, unusable code", androidBody, keep, false, "ABC"},
      {"android with an unparsable token and no code", androidBody, set("transportToken", "x"), false, ""},
      {"android with hevc", androidBody, set("videoCodec", "hevc"), false},
      {"android without a codec", androidBody, drop("videoCodec"), false},
      {"platform not text means android", androidBody, set("hostPlatform", 5), true},
      {"ios as sent", phoneBody, keep, true},
      {"ios with one extra key", phoneBody, set("hdr", false), false},
      {"ios without mouseMode", phoneBody, drop("mouseMode"), false},
      {"ios with touch mode auto", phoneBody, set("touchControlMode", "auto"), false},
      {"ios with another size", phoneBody, set("width", 1280), false},
      {"ios with another frame rate", phoneBody, set("fps", 30), false},
      {"ios with scaling fill", phoneBody, set("scalingMode", "fill"), false},
      {"ios with the other codec", phoneBody, set("videoCodec", "h264"), false},
      {"ios with a numeric token", phoneBody, set("transportToken", 77), false},
      {"ios with token 2^63", phoneBody, set("transportToken", "9223372036854775808"), false},
      {"ios with token 2^63 - 1", phoneBody, set("transportToken", "9223372036854775807"), true},
      {"ios with an invalid native profile", phoneBody,
       [](Json& body) { body["nativeIOS"]["decoderProfile"]["fps"] = 30; }, false},
      {"ios without nativeIOS", phoneBody, drop("nativeIOS"), false},
      {"ios answering an invitation", phoneBody, set("hostInvitationId", repeated("0a", 16)), true},
      {"ios with an upper-case invitation id", phoneBody, set("hostInvitationId", repeated("0A", 16)), false},
      {"ios with a short invitation id", phoneBody, set("hostInvitationId", repeated("0a", 15)), false},
  };
  for (const auto& c : cases) {
    Json body = c.base();
    c.edit(body);
    EXPECT_EQ(ZYLReceiverService::parseSession(body.dump(), c.accessCode).has_value(), c.accepted) << c.name;
  }
  for (const char* text : {"", "[]", "{}", "null", "{\"port\": 1", "\"text\""})
    EXPECT_FALSE(ZYLReceiverService::parseSession(text, "ABCD")) << text;
}

// The body the phone/tablet host's own sender posts, captured over TLS.
TEST(CastSession, RealSendersBodyIsAdmitted) {
  test::TlsPeers peers;
  test::trustDevice(*peers.clientStore, peers.server.fingerprint(), test::kReceiverID);
  test::AcceptedQueue accepted;
  const auto listener =
      test::startListener(peers.server, peers.serverStore, ZYLPeerTrustPolicy::pairing(""), accepted);
  ZYLDiscoveredReceiver receiver;
  receiver.id = test::kReceiverID;
  receiver.address = "127.0.0.1";
  receiver.controlPort = static_cast<std::uint16_t>(*listener->port() - 1);
  auto sent = std::async(std::launch::async, [&] {
    ZYLControlClient::startReceiverCast(receiver, "ABCD", "phone-1", "Phone", "127.0.0.1", 41000, 77, nativeProfile(),
                                        peers.client, peers.clientStore);
  });

  const auto result = accepted.pop();
  ASSERT_TRUE(result);
  const auto connection = std::get<std::shared_ptr<ZYLSecureConnection>>(*result);
  std::size_t length = 0;
  std::string deviceID;
  for (;;) {
    const auto bytes = connection->receiveLine(8192, 5s);
    const std::string line(bytes.begin(), bytes.end());
    if (line.empty()) break;
    const auto colon = line.find(':');
    const std::string name = platform::toLower(line.substr(0, colon));
    const std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (name == "content-length") length = std::stoul(value);
    if (name == "x-zyl-device-id") deviceID = value;
  }
  const auto bytes = connection->receiveExactly(static_cast<std::int64_t>(length), 5s);
  const std::string body(bytes.begin(), bytes.end());
  const std::string reply = "{\"status\":\"starting\"}";
  connection->send(platform::asBytes("HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply));
  connection->close();
  EXPECT_NO_THROW(sent.get());

  const auto request = ZYLReceiverService::parseSession(body, "ABCD");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->nativeIOS, nativeProfile());
  EXPECT_EQ(request->clientID, "phone-1");

  auto log = std::make_shared<test::StateLog>();
  test::ReceiverHandlers handlers;
  handlers.stream = [](const ZYLIncomingStreamRequest&) { return ZYLIncomingStreamDecision::accepted(); };
  const auto service = test::makeReceiver(peers, test::freeControlPort(), 0, std::move(handlers), log);
  EXPECT_EQ(service->admitCast(body, deviceID, connection->remoteHost()),
            (ZYLControlReply{202, Json{{"status", "starting"}}}));
  EXPECT_EQ(service->session(), request);
}

// A stream handler the test steers: each call is recorded, may wait for the
// test's go, and answers what the test set.
class ScriptedStreamHandler {
 public:
  ZYLIncomingStreamDecision operator()(const ZYLIncomingStreamRequest& request) {
    std::unique_lock lock(mutex_);
    calls_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_; });
    if (during_) during_();
    if (throws_) throw std::runtime_error("handler failed");
    return decision_;
  }

  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  void answer(ZYLIncomingStreamDecision decision) {
    std::lock_guard lock(mutex_);
    decision_ = std::move(decision);
  }
  void duringCall(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    during_ = std::move(action);
  }
  void throwOnCall() {
    std::lock_guard lock(mutex_);
    throws_ = true;
  }
  bool waitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ZYLIncomingStreamRequest> calls_;
  bool holding_ = false;
  bool throws_ = false;
  std::function<void()> during_;
  ZYLIncomingStreamDecision decision_ = ZYLIncomingStreamDecision::accepted();
};

class CastAdmission : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ReceiverHandlers handlers;
    handlers.stream = [handler = handler_](const ZYLIncomingStreamRequest& request) { return (*handler)(request); };
    service_ = test::makeReceiver(peers_, test::freeControlPort(), 0, std::move(handlers), log_);
    pair_ = test::connectPair(peers_);
  }

  ZYLControlReply cast(const Json& body, const std::string& deviceID) {
    return service_->admitCast(body.dump(), deviceID, pair_.server->remoteHost());
  }

  static Json windowsOf(const std::string& clientID, const std::string& hostName) {
    auto body = windowsBody();
    body["clientId"] = clientID;
    body["hostName"] = hostName;
    return body;
  }

  test::TlsPeers peers_;
  std::shared_ptr<ScriptedStreamHandler> handler_ = std::make_shared<ScriptedStreamHandler>();
  std::shared_ptr<test::StateLog> log_ = std::make_shared<test::StateLog>();
  std::shared_ptr<ZYLReceiverService> service_;
  test::ConnectedPair pair_;
};

TEST_F(CastAdmission, AcceptedCastBecomesTheSessionAndPublishesConnecting) {
  EXPECT_EQ(cast(windowsOf("host-a", "Desk A"), "host-a"), (ZYLControlReply{202, Json{{"status", "starting"}}}));
  EXPECT_EQ(service_->session()->clientID, "host-a");
  EXPECT_EQ(log_->entries().back(), std::pair(State::starting, std::string("Connecting to Desk A")));

  // Another client is told who streams; the same client reaches the handler again.
  EXPECT_EQ(cast(windowsOf("host-b", "Desk B"), "host-b"),
            (ZYLControlReply{409, Json{{"error", "receiver_busy"}, {"activeHost", "Desk A"}}}));
  EXPECT_EQ(handler_->calls(), 1u);
  EXPECT_EQ(cast(windowsOf("host-a", "Desk A2"), "host-a").status, 202);
  EXPECT_EQ(handler_->calls(), 2u);
  EXPECT_EQ(service_->session()->hostName, "Desk A2");
}

TEST_F(CastAdmission, RefusedBodiesAndIOSIdentityChecksGiveTheSameReply) {
  const ZYLControlReply refused{422, Json{{"error", "valid_session_settings_required"}}};
  auto noToken = windowsBody();
  noToken.erase("transportToken");
  EXPECT_EQ(cast(noToken, "host-1"), refused);
  EXPECT_EQ(cast(iosBody("phone-1"), "phone-2"), refused);
  EXPECT_EQ(cast(iosBody("phone-1", "77", "192.0.2.1"), "phone-1"), refused);
  EXPECT_EQ(handler_->calls(), 0u);
  EXPECT_FALSE(service_->session());
  EXPECT_TRUE(log_->entries().empty());
}

TEST_F(CastAdmission, DecisionsMapToReplies) {
  handler_->answer(ZYLIncomingStreamDecision::rejected("codec_not_supported"));
  EXPECT_EQ(cast(iosBody(), "phone-1"), (ZYLControlReply{422, Json{{"error", "codec_not_supported"}}}));
  EXPECT_FALSE(service_->session());  // the reservation is released

  handler_->answer(ZYLIncomingStreamDecision::busy("Kitchen"));
  EXPECT_EQ(cast(iosBody(), "phone-1"),
            (ZYLControlReply{409, Json{{"error", "receiver_busy"}, {"activeHost", "Kitchen"}}}));
  EXPECT_FALSE(service_->session());

  handler_->answer(ZYLIncomingStreamDecision::accepted());
  EXPECT_EQ(cast(iosBody(), "phone-1").status, 202);
  EXPECT_EQ(service_->session()->transportToken, 77u);
  EXPECT_TRUE(log_->entries().size() == 1);

  handler_->throwOnCall();
  service_->setSession(std::nullopt);
  EXPECT_THROW(cast(iosBody(), "phone-1"), std::runtime_error);
  EXPECT_FALSE(service_->session());
}

TEST_F(CastAdmission, IOSReservationHoldsWhileTheHandlerDecides) {
  handler_->hold();
  auto first = std::async(std::launch::async, [&] { return cast(iosBody("phone-1", "77"), "phone-1"); });
  ASSERT_TRUE(handler_->waitForCalls(1));
  EXPECT_EQ(service_->session()->transportToken, 77u);
  EXPECT_EQ(cast(iosBody("phone-1", "78"), "phone-1"), (ZYLControlReply{409, Json{{"error", "receiver_busy"}}}));
  EXPECT_EQ(cast(windowsOf("host-b", "Desk B"), "host-b"),
            (ZYLControlReply{409, Json{{"error", "receiver_busy"}, {"activeHost", "Phone phone-1"}}}));
  handler_->release();
  EXPECT_EQ(first.get().status, 202);
  EXPECT_EQ(handler_->calls(), 1u);
}

TEST_F(CastAdmission, SessionClearedDuringTheHandlerClosesAnIOSCast) {
  handler_->duringCall([&] { service_->updateStreamingState(State::ready, "Streaming stopped"); });
  EXPECT_EQ(cast(iosBody(), "phone-1"), (ZYLControlReply{409, Json{{"error", "session_closed"}}}));
  EXPECT_FALSE(service_->session());
  // A windows cast is not confirmed against a reservation.
  EXPECT_EQ(cast(windowsBody(), "host-1").status, 202);
  EXPECT_EQ(service_->session()->clientID, "host-1");
}

}  // namespace
}  // namespace zyl::core
