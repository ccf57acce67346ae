// The receiver's HTTP control API over real mutual TLS on loopback: raw
// requests, the stop rules, a bound desktop session, this project's own
// clients and discovery scan against it, and the capabilities document.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/control/control_client.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using State = ZYLReceiverRuntimeState;

constexpr const char* kHostID = "host-1";

struct Reply {
  int status = 0;
  std::string body;
  Json json() const { return platform::parseJson(body); }
};

// A desktop session bound to the receiver, answering as scripted.
class FakeDesktopSession final : public ZYLBoundDesktopSession {
 public:
  std::optional<std::string> info;
  std::optional<std::string> acknowledgement;

  std::optional<std::string> receiverInfo(std::string_view, std::string_view) override { return info; }
  std::optional<std::string> acknowledge(std::string_view, std::string_view, std::string_view) override {
    return acknowledgement;
  }
  void closePermission() override {}
};

class ReceiverHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    test::trustDevice(*peers_.serverStore, peers_.client.fingerprint(), kHostID);
    test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), test::kReceiverID);
  }
  void TearDown() override {
    if (service_) service_->stop();
  }

  void start(test::ReceiverHandlers handlers = {}) {
    handlers.stop = [this](std::optional<std::uint64_t> token) {
      std::lock_guard lock(mutex_);
      stops_.push_back(token);
      return stopAnswer_;
    };
    service_ = test::makeReceiver(peers_, controlPort_, 0, std::move(handlers), log_);
    service_->start();
  }

  // Sends `raw` and reads until the receiver closes; nothing when it closed
  // without a byte.
  std::optional<Reply> exchange(const std::string& raw, const core::ZYLDeviceIdentity* as = nullptr) {
    const auto connection = ZYLSecureConnection::connect("127.0.0.1", static_cast<std::uint16_t>(controlPort_ + 1),
                                                         as ? *as : peers_.client, peers_.clientStore,
                                                         ZYLPeerTrustPolicy::pairing(""), 10s);
    connection->send(platform::asBytes(raw));
    platform::Bytes received;
    try {
      for (;;) {
        const auto chunk = connection->receiveAvailable(65536);
        received.insert(received.end(), chunk.begin(), chunk.end());
      }
    } catch (const ZYLSecureTransportError&) {
    }
    if (received.empty()) return std::nullopt;
    const std::string text(received.begin(), received.end());
    const auto split = text.find("\r\n\r\n");
    EXPECT_NE(split, std::string::npos) << text;
    EXPECT_NE(text.find("\r\nConnection: close\r\n"), std::string::npos) << text;
    return Reply{std::stoi(text.substr(9, 3)), text.substr(split + 4)};
  }

  static std::string request(const std::string& method, const std::string& path, const std::string& headers = {},
                             const std::string& body = {}) {
    std::string raw = method + " " + path + " HTTP/1.1\r\n" + headers;
    if (!body.empty()) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return raw + "\r\n" + body;
  }
  static std::string authenticated(const std::string& code = "ABCD") {
    return std::string("X-ZYL-Device-Id: ") + kHostID + "\r\nAuthorization: Bearer " + code + "\r\n";
  }

  std::vector<std::optional<std::uint64_t>> stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

  test::TlsPeers peers_;
  std::uint16_t controlPort_ = test::freeControlPort();
  std::shared_ptr<test::StateLog> log_ = std::make_shared<test::StateLog>();
  std::shared_ptr<ZYLReceiverService> service_;
  std::mutex mutex_;
  std::vector<std::optional<std::uint64_t>> stops_;
  bool stopAnswer_ = true;
};

TEST_F(ReceiverHttp, RawRequestTable) {
  start();
  // Another device is bound to this id already.
  test::trustDevice(*peers_.serverStore, std::string(64, 'e'), "host-2");
  const std::string oversized(65536, ' ');
  std::string hundredHeaders;
  for (int i = 0; i < 100; ++i) hundredHeaders += "X-Filler-" + std::to_string(i) + ": a\r\n";
  struct Case {
    const char* name;
    std::string raw;
    int status;  // 0: closed without a reply
    const char* error = nullptr;
  };
  const std::vector<Case> cases{
      {"method alone", "GET\r\n", 400, "invalid_request"},
      {"empty request line", "\r\n", 400, "invalid_request"},
      {"request line not UTF-8", "GET /v1/\xff HTTP/1.1\r\n\r\n", 0},
      {"two spaces after the method", "GET  /v1/info HTTP/1.1\r\n\r\n", 200},
      {"info without any header", request("GET", "/v1/info"), 200},
      {"body of 65,536 bytes", request("GET", "/v1/info", {}, oversized), 200},
      {"length 65,537", request("GET", "/v1/info", "Content-Length: 65537\r\n"), 400, "invalid_request"},
      {"length -1", request("GET", "/v1/info", "Content-Length: -1\r\n"), 400, "invalid_request"},
      // Not a number: no body, so the token below is never read and the stop is a plain one.
      {"length not a number",
       request("POST", "/v1/stop", authenticated() + "Content-Length: abc\r\n") + R"({"transportToken":"01"})", 202},
      {"blank before the colon is another header", request("GET", "/v1/info", "Content-Length : 65537\r\n"), 200},
      {"100 header lines", request("GET", "/v1/info", hundredHeaders), 200},
      {"101 header lines", request("GET", "/v1/info", hundredHeaders + "X-One-More: a\r\n"), 0},
      {"header line without a colon", request("GET", "/v1/info", "Broken\r\n"), 0},
      {"header not UTF-8", request("GET", "/v1/info", "X-Name: \xc3\r\n"), 0},
      {"no identity, right code", request("GET", "/v1/status", "Authorization: Bearer ABCD\r\n"), 403,
       "device_identity_required"},
      {"empty identity", request("GET", "/v1/status", "X-ZYL-Device-Id:  \r\nAuthorization: Bearer ABCD\r\n"), 403,
       "device_identity_required"},
      {"id bound to another key", request("GET", "/v1/status", "X-ZYL-Device-Id: host-2\r\n" + std::string(
                                                                   "Authorization: Bearer ABCD\r\n")),
       403, "pairing_required"},
      {"lower-case scheme", request("GET", "/v1/status", std::string("X-ZYL-Device-Id: host-1\r\n") +
                                                            "Authorization: bearer ABCD\r\n"),
       401, "pairing_required"},
      {"no authorization", request("GET", "/v1/status", "X-ZYL-Device-Id: host-1\r\n"), 401, "pairing_required"},
      {"wrong code", request("GET", "/v1/status", authenticated("ABCE")), 401, "pairing_required"},
      {"code with a letter more", request("GET", "/v1/status", authenticated("ABCDE")), 401, "pairing_required"},
      {"code in lower case", request("GET", "/v1/status", authenticated("abcd")), 200},
      {"PUT of info, unauthenticated", request("PUT", "/v1/info"), 403, "device_identity_required"},
      {"PUT of info", request("PUT", "/v1/info", authenticated()), 404, "not_found"},
      {"info with a query", request("GET", "/v1/info?x", authenticated()), 404, "not_found"},
      {"unknown path", request("GET", "/v1/audio-test", authenticated()), 404, "not_found"},
      {"host product without a session", request("POST", "/v1/zyl-cast", {}, R"({"product":"ZYL Stream Host"})"),
       403, "not_session_owner"},
      {"cast body not for this receiver", request("POST", "/v1/zyl-cast", authenticated(), R"({"product":1})"), 422,
       "valid_session_settings_required"},
  };
  for (const auto& c : cases) {
    const auto reply = exchange(c.raw);
    if (c.status == 0) {
      EXPECT_FALSE(reply) << c.name << ": " << reply->status;
      continue;
    }
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
    if (c.error) {
      EXPECT_EQ(reply->json(), (Json{{"error", c.error}})) << c.name;
    }
  }
}

TEST_F(ReceiverHttp, DocumentsOfTheAuthenticatedRoutes) {
  start();
  service_->updatePairing("abCD", true);
  const auto access = exchange(request("POST", "/v1/session/access", authenticated("ABCD")));
  ASSERT_TRUE(access);
  EXPECT_EQ(access->json(), (Json{{"accessCode", "abCD"}, {"deviceId", test::kReceiverID}}));

  ZYLIncomingStreamRequest current;
  current.clientID = "host-9";
  current.hostName = "Desk";
  service_->setSession(current);
  const auto status = exchange(request("GET", "/v1/status", authenticated()));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->json(), (Json{{"state", "ready"},
                                  {"message", "Ready to receive stream"},
                                  {"activeHost", "Desk"},
                                  {"activeClientId", "host-9"}}));

  const auto info = exchange(request("GET", "/v1/info"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->json(), (Json{{"product", "ZYL Stream TV"},
                                {"deviceId", test::kReceiverID},
                                {"device", "Living Room"},
                                {"port", controlPort_},
                                {"appVersion", "1.0"},
                                {"protocolVersion", 2},
                                {"cameraProtocol", 0},
                                {"cameraSupported", false},
                                {"requiresConnectionCode", true},
                                {"state", "ready"}}));
}

TEST_F(ReceiverHttp, StopTable) {
  start();
  ZYLIncomingStreamRequest ios;
  ios.clientID = kHostID;
  ios.hostPlatform = "ios";
  ios.transportToken = 123;
  ZYLIncomingStreamRequest other;
  other.clientID = "host-9";
  other.hostPlatform = "windows";
  other.transportToken = 9;
  using Token = std::optional<std::uint64_t>;
  struct Case {
    const char* name;
    std::optional<ZYLIncomingStreamRequest> session;
    std::string body;
    bool handlerAnswer;
    int status;
    std::vector<Token> stops;  // what reached the stop handler
  };
  const std::vector<Case> cases{
      {"plain stop, no session", std::nullopt, "", true, 202, {Token{}}},
      {"plain stop, handler refuses", std::nullopt, "", false, 202, {Token{}}},
      {"canonical token, no session", std::nullopt, R"({"clientId":"host-1","transportToken":"123"})", true, 202,
       {Token{123}}},
      {"handler refuses the token", std::nullopt, R"({"clientId":"host-1","transportToken":"123"})", false, 409,
       {Token{123}}},
      {"leading zero", std::nullopt, R"({"clientId":"host-1","transportToken":"0123"})", true, 409, {}},
      {"token 2^63", std::nullopt, R"({"clientId":"host-1","transportToken":"9223372036854775808"})", true, 409, {}},
      {"token 0", std::nullopt, R"({"clientId":"host-1","transportToken":"0"})", true, 409, {}},
      {"another client's token", std::nullopt, R"({"clientId":"host-2","transportToken":"123"})", true, 409, {}},
      {"extra key", std::nullopt, R"({"clientId":"host-1","transportToken":"123","x":1})", true, 409, {}},
      {"ios session, no token", ios, R"({"clientId":"host-1"})", true, 409, {}},
      {"ios session, its token", ios, R"({"clientId":"host-1","transportToken":"123"})", true, 202, {Token{123}}},
      {"ios session, other token", ios, R"({"clientId":"host-1","transportToken":"124"})", true, 409, {}},
      {"another client's session", other, R"({"clientId":"host-1"})", true, 409, {}},
      {"another client's session, no body", other, "", true, 409, {}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mutex_);
      stops_.clear();
      stopAnswer_ = c.handlerAnswer;
    }
    service_->setSession(c.session);
    const auto reply = exchange(request("POST", "/v1/stop", authenticated(), c.body));
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
    const Json expected = c.status == 202 ? Json{{"status", "stopping"}} : Json{{"error", "not_session_owner"}};
    EXPECT_EQ(reply->json(), expected) << c.name;
    EXPECT_EQ(stops(), c.stops) << c.name;
    // Only a plain stop forgets the session and says so.
    const bool plain = c.status == 202 && c.stops == std::vector<Token>{Token{}};
    EXPECT_EQ(service_->session().has_value(), !plain && c.session.has_value()) << c.name;
    if (plain) {
      EXPECT_EQ(service_->message(), "Streaming stopped") << c.name;
    }
    service_->publish(State::ready, "Ready to receive stream");
  }
}

TEST_F(ReceiverHttp, BoundDesktopSessionAnswersItsOwnHost) {
  start();
  const auto desktop = std::make_shared<FakeDesktopSession>();
  desktop->info = R"({"status":"ready","receiverId":"local-7"})";
  desktop->acknowledgement = R"({"status":"accepted","sessionId":"s-1"})";
  ASSERT_TRUE(service_->bindDesktopSession(desktop));

  const std::string hostBody = R"({"product":"ZYL Stream Host","sessionId":"s-1"})";
  auto reply = exchange(request("GET", "/v1/info"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, *desktop->info);
  // With a body the plain description answers.
  reply = exchange(request("GET", "/v1/info", {}, "{}"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->json().at("product"), "ZYL Stream TV");
  reply = exchange(request("POST", "/v1/zyl-cast", {}, hostBody));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, *desktop->acknowledgement);
  for (const char* path : {"/v1/stop", "/v1/zyl-cast"}) {
    reply = exchange(request("POST", path, {}, "{}"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 409) << path;
    EXPECT_EQ(reply->json(), (Json{{"error", "receiver_busy"}})) << path;
  }
  reply = exchange(request("GET", "/v1/status", authenticated()));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);

  desktop->info.reset();
  desktop->acknowledgement.reset();
  reply = exchange(request("GET", "/v1/info"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->json().at("product"), "ZYL Stream TV");
  reply = exchange(request("POST", "/v1/zyl-cast", {}, hostBody));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 403);
  EXPECT_EQ(reply->json(), (Json{{"error", "not_session_owner"}}));
}

ZYLIOSNativeProfile nativeProfile() {
  const ZYLDeviceCodecProfile p1080{1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true};
  return {ZYLVideoEncoderCodec::h264, p1080, p1080, "enc-1", "dec-1", {}};
}

TEST_F(ReceiverHttp, ThisProjectsClientsAgainstTheReceiver) {
  std::vector<ZYLIncomingStreamRequest> asked;
  test::ReceiverHandlers handlers;
  handlers.stream = [&asked](const ZYLIncomingStreamRequest& request) {
    asked.push_back(request);
    return ZYLIncomingStreamDecision::accepted();
  };
  handlers.media = ZYLReceiverMediaCapabilities(true, false, false, false, false, 1920, 1080, 60, 2, false, false);
  start(std::move(handlers));
  ZYLDiscoveredReceiver receiver;
  receiver.id = test::kReceiverID;
  receiver.address = "127.0.0.1";
  receiver.controlPort = controlPort_;

  const auto capabilities = ZYLControlClient::receiverCapabilities(receiver, "abcd", kHostID, "Phone", peers_.client,
                                                                    peers_.clientStore);
  EXPECT_TRUE(capabilities.h264Supported);
  EXPECT_TRUE(capabilities.supports1080p60);
  EXPECT_EQ(capabilities.displayWidth, 1920);
  EXPECT_EQ(capabilities.maximumRefreshRate, 60.0);

  ZYLControlClient::startReceiverCast(receiver, "ABCD", kHostID, "Phone", "127.0.0.1", 41000, 77, nativeProfile(),
                                      peers_.client, peers_.clientStore);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].clientID, kHostID);
  EXPECT_EQ(asked[0].transportToken, 77u);
  EXPECT_EQ(asked[0].nativeIOS, nativeProfile());
  EXPECT_EQ(service_->message(), "Connecting to Phone");

  ZYLControlClient::stopReceiver(receiver, "ABCD", kHostID, "Phone", peers_.client, peers_.clientStore, 77);
  EXPECT_EQ(stops(), (std::vector<std::optional<std::uint64_t>>{77}));

  // A wrong code surfaces as the client's own error.
  EXPECT_THROW(ZYLControlClient::httpRequest("127.0.0.1", static_cast<std::uint16_t>(controlPort_ + 1),
                                             test::kReceiverID, "WXYZ", kHostID, "Phone", "GET", "/v1/status",
                                             std::nullopt, peers_.client, peers_.clientStore),
               ZYLControlError);
}

// A UDP port on loopback nobody holds right now.
std::uint16_t freeUdpPort() {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(ReceiverDiscovery, OnlyTheReceiverProbeIsAnswered) {
  test::TlsPeers peers;
  const auto service =
      test::makeReceiver(peers, 28000, 0, {}, std::make_shared<test::StateLog>());
  const auto reply = service->discoveryResponse("ZYL_STREAM_DISCOVER_V1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->find('\n'), std::string::npos);
  const Json document = platform::parseJson(*reply);
  EXPECT_EQ(document.at("product"), "ZYL Stream TV");
  EXPECT_EQ(document.at("port"), 28000);
  EXPECT_EQ(document.at("state"), "starting");
  EXPECT_FALSE(document.contains("version"));
  EXPECT_FALSE(document.contains("localAccessVersion"));
  for (const char* other : {"ZYL_STREAM_DISCOVER_V1\n", "ZYL_STREAM_LOCAL_ACCESS_V2", "", "ZYL_STREAM_DISCOVER_V"})
    EXPECT_FALSE(service->discoveryResponse(other)) << other;
}

TEST(ReceiverDiscovery, TheScanFindsBothKindsOfReceiver) {
  for (const bool local : {false, true}) {
    test::TlsPeers peers;
    test::ReceiverHandlers handlers;
    if (local) handlers.launch = [](const std::shared_ptr<ZYLLocalIncomingStream>&) {};
    const std::uint16_t controlPort = test::freeControlPort();
    const std::uint16_t discoveryPort = freeUdpPort();
    const auto service =
        test::makeReceiver(peers, controlPort, discoveryPort, std::move(handlers), std::make_shared<test::StateLog>());
    service->start();

    ZYLDiscoveryScanOptions options;
    options.interfaces = [] { return std::optional(std::vector<ZYLInterfaceEntry>{}); };
    options.targets = std::vector<std::uint32_t>{htonl(INADDR_LOOPBACK)};
    // Every probe reaches the receiver; only its own is answered.
    options.receiverPort = options.localReceiverPort = options.hostPort = discoveryPort;
    const ZYLDiscoverySnapshot found = ZYLDiscoveryClient::scan(0.5, {}, options).get();
    service->stop();

    EXPECT_TRUE(found.hosts.empty());
    EXPECT_EQ(found.receivers, (std::vector<ZYLDiscoveredReceiver>{
                                   {test::kReceiverID, "Living Room", "127.0.0.1", controlPort, "ready", local}}))
        << local;
  }
}

TEST(ReceiverHttpCapabilities, MediaDocumentWithCodecEvidence) {
  test::TlsPeers peers;
  test::ReceiverHandlers handlers;
  handlers.media = ZYLReceiverMediaCapabilities(true, true, false, false, false, 3840, 2160, 120, 6, true, false);
  const auto service = test::makeReceiver(peers, 28000, 0, std::move(handlers), std::make_shared<test::StateLog>());
  ZYLReceiverStreamingSettings settings;
  settings.codec = "hevc";
  service->updateStreamingSettings(settings);

  ZYLDeviceCodecCapabilities::publish(std::nullopt);
  Json document = service->capabilities();
  EXPECT_EQ(document.at("device"), "Living Room");
  EXPECT_TRUE(document.at("sessionRefreshRate").is_number_float());
  EXPECT_EQ(document.at("sessionRefreshRate"), 120.0);
  EXPECT_EQ(document.at("codecReportFormatVersion"), 1);
  EXPECT_EQ(document.at("apiLevel"), 0);
  EXPECT_EQ(document.at("streamSettings"), settings.json());
  EXPECT_EQ(document.at("codecVerification"), Json::array());
  // The stored inventory always answers: before any run, its evidence is empty.
  ZYLIOSReceiverEvidence empty;
  empty.version = 1;
  empty.generation = ZYLDeviceCodecCapabilities::context() + "|0";
  empty.selectedCodec = settings.codec;
  EXPECT_EQ(document.at("nativeIOS"), empty.json());

  const ZYLDeviceCodecProfile decode = ZYLReceiverMediaCapabilities::probeProfile().decoderProfile();
  const ZYLDeviceCodecResult hevc{3, "Decode", "Supported", "ok", decode, {}, std::nullopt};
  const ZYLDeviceCodecResult rtp{2, "Decode", "Supported", "ok", decode, {}, true};
  const ZYLDeviceCodecResult encode{3, "Encode", "Unsupported", "no", ZYLReceiverMediaCapabilities::probeProfile(),
                                    {}, std::nullopt};
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"ctx|4", {hevc, rtp, encode}});
  document = service->capabilities();
  ZYLDeviceCodecCapabilities::publish(std::nullopt);

  const auto& rows = document.at("codecVerification");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"codec", 3},
                           {"operation", "Decode"},
                           {"support", "Supported"},
                           {"reason", "ok"},
                           {"summary", "Decode \u00B7 HEVC / H.265 \u00B7 FFmpeg \u00B7 1920 \u00D7 1080 \u00B7 "
                                       "60 FPS \u00B7 8-bit \u00B7 Supported"}}));
  const auto evidence = ZYLIOSReceiverEvidence::parse(document.at("nativeIOS"));
  ASSERT_TRUE(evidence);
  EXPECT_EQ(evidence->generation, "ctx|4");
  EXPECT_EQ(evidence->selectedCodec, "hevc");
  EXPECT_EQ(evidence->rows, std::vector<ZYLDeviceCodecResult>{hevc});
}

TEST(ReceiverHttpCapabilities, CodecSummaryLines) {
  const ZYLDeviceCodecProfile profile{1280, 720, 30, 10, 8'000'000, true, false, false, 0, true};
  struct Case {
    std::uint32_t codec;
    const char* operation;
    const char* support;
    const char* line;
  };
  const std::vector<Case> cases{
      {2, "Decode", "Supported",
       "Decode \u00B7 H.264 \u00B7 FFmpeg \u00B7 1280 \u00D7 720 \u00B7 30 FPS \u00B7 10-bit \u00B7 Supported"},
      {4, "Encode", "supported",
       "Encode \u00B7 AV1 \u00B7 FFmpeg \u00B7 1280 \u00D7 720 \u00B7 30 FPS \u00B7 10-bit \u00B7 Unsupported"},
      {5, "Decode", "Supported",
       "Decode \u00B7 Invalid codec \u00B7 FFmpeg \u00B7 1280 \u00D7 720 \u00B7 30 FPS \u00B7 10-bit \u00B7 "
       "Supported"},
  };
  for (const auto& c : cases)
    EXPECT_EQ((ZYLDeviceCodecResult{c.codec, c.operation, c.support, "", profile, {}, std::nullopt}.summary()), c.line);
}

}  // namespace
}  // namespace zyl::core
