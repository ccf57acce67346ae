// Camera invitations on a test clock: the request, status and cancel
// requests, the owner's answers, expiry and the bound on the table.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');

// A connection as the camera requests see it: who the peer is.
class PeerOnly final : public ZYLHTTPConnection {
 public:
  PeerOnly(std::string key, std::string host) : key_(std::move(key)), host_(std::move(host)) {}
  platform::Bytes receiveLine(std::int64_t, Duration) override { throw ZYLSecureTransportError::disconnected(); }
  platform::Bytes receiveExactly(std::int64_t, Duration) override { throw ZYLSecureTransportError::disconnected(); }
  void send(platform::ByteView) override { throw ZYLSecureTransportError::disconnected(); }
  const std::string& peerFingerprint() const override { return key_; }
  const std::string& remoteHost() const override { return host_; }
  const std::string& remoteEndpointAddress() const override { return host_; }

 private:
  std::string key_;
  std::string host_;
};

std::string token(char digit) { return std::string(32, digit); }

class ReceiverCamera : public ::testing::Test {
 protected:
  ReceiverCamera() {
    test::ReceiverHandlers handlers;
    handlers.media.cameraSupported = true;
    handlers.cameraRequest = [this](const ZYLCameraInvitation& invitation) { prompts.push_back(invitation); };
    handlers.cameraCancel = [this](const ZYLCameraInvitation& invitation) { withdrawals.push_back(invitation); };
    service = test::makeReceiver(peers, 28000, 0, std::move(handlers), std::make_shared<test::StateLog>());
  }

  ZYLControlReply post(const std::string& path, const Json& body, const std::string& key = kKeyA) {
    const PeerOnly peer(key, key == kKeyA ? "192.0.2.1" : "192.0.2.2");
    return service->handleCameraRequest("/v1/camera/" + path, platform::asBytes(body.dump()), peer);
  }
  ZYLControlReply request(const std::string& tokenText, const std::string& key = kKeyA) {
    return post("request", Json{{"token", tokenText}, {"fingerprint", key}}, key);
  }
  std::string status(const std::string& tokenText, const std::string& key = kKeyA) {
    return post("status", Json{{"token", tokenText}, {"fingerprint", key}}, key).body.at("status");
  }

  static ZYLControlReply answered(const std::string& status) {
    return {200, Json{{"status", status}, {"actionRequired", status == "pending" ? "approval" : ""}}};
  }

  test::TlsPeers peers;
  platform::ScopedTestClock clock;
  std::vector<ZYLCameraInvitation> prompts;
  std::vector<ZYLCameraInvitation> withdrawals;
  std::shared_ptr<ZYLReceiverService> service;
};

TEST_F(ReceiverCamera, TwoHostsTakeTurnsAndRepeatsAnswerTheStoredStatus) {
  EXPECT_EQ(request(token('1')), answered("pending"));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].hostName, "ZYL Stream Host");
  EXPECT_EQ(prompts[0].hostAddress, "192.0.2.1");
  EXPECT_EQ(prompts[0].expiresAt, clock.now() + 60s);

  EXPECT_EQ(request(token('2'), kKeyB), answered("busy"));
  EXPECT_EQ(prompts.size(), 1u);
  // A repeat while pending prompts again.
  EXPECT_EQ(request(token('1')), answered("pending"));
  EXPECT_EQ(prompts.size(), 2u);

  clock.advance(60s);
  EXPECT_EQ(request(token('2'), kKeyB), answered("pending"));
  EXPECT_EQ(status(token('1')), "expired");
  EXPECT_TRUE(withdrawals.empty()) << "the sweep withdraws nothing";

  service->resolveCameraInvitation(token('2'), true);
  EXPECT_EQ(request(token('2'), kKeyB), answered("accepted"));
  EXPECT_EQ(prompts.size(), 3u) << "an accepted invitation prompts no more";
  // The same token from another host is its own: unknown to it.
  EXPECT_EQ(status(token('2')), "unknown");
}

TEST_F(ReceiverCamera, ExpiryCancelAndTheOwnersAnswers) {
  ASSERT_EQ(request(token('1')), answered("pending"));
  clock.advance(61s);
  service->resolveCameraInvitation(token('1'), true);
  EXPECT_EQ(status(token('1')), "expired");
  EXPECT_TRUE(withdrawals.empty());

  ASSERT_EQ(request(token('2')), answered("pending"));
  clock.advance(61s);
  EXPECT_EQ(status(token('2')), "expired");
  EXPECT_EQ(status(token('2')), "expired");
  ASSERT_EQ(withdrawals.size(), 1u) << "withdrawn once";
  EXPECT_EQ(withdrawals[0].token, token('2'));

  EXPECT_EQ(post("cancel", Json{{"token", token('9')}, {"fingerprint", kKeyA}}),
            (ZYLControlReply{200, Json{{"status", "cancelled"}}}));
  EXPECT_EQ(withdrawals.size(), 1u);

  ASSERT_EQ(request(token('3')), answered("pending"));
  service->resolveCameraInvitation(token('3'), true);
  EXPECT_EQ(post("cancel", Json{{"token", token('3')}, {"fingerprint", kKeyA}}).body.at("status"), "cancelled");
  EXPECT_EQ(status(token('3')), "cancelled");
  EXPECT_EQ(withdrawals.size(), 2u);

  ASSERT_EQ(request(token('4')), answered("pending"));
  service->resolveCameraInvitation(token('4'), false);
  EXPECT_EQ(status(token('4')), "denied");
  service->finishCameraInvitation(token('4'), true);
  EXPECT_EQ(status(token('4')), "error");
}

TEST_F(ReceiverCamera, BodiesAndNames) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    ZYLControlReply reply;
  };
  const ZYLControlReply invalid{400, Json{{"error", "invalid_camera_request"}}};
  const std::string good = Json{{"token", token('a')}, {"fingerprint", kKeyA}}.dump();
  const std::vector<Case> cases{
      {"upper-case token", "request", Json{{"token", std::string(32, 'A')}, {"fingerprint", kKeyA}}.dump(), invalid},
      {"short token", "request", Json{{"token", std::string(31, 'a')}, {"fingerprint", kKeyA}}.dump(), invalid},
      {"another device's key", "request", Json{{"token", token('a')}, {"fingerprint", kKeyB}}.dump(), invalid},
      {"no key", "status", Json{{"token", token('a')}}.dump(), invalid},
      {"not JSON", "request", "{", invalid},
      {"not an object", "request", "[]", invalid},
      {"unknown path", "photo", good, {404, Json{{"error", "not_found"}}}},
      {"unknown path, bad body", "photo", "{", invalid},
  };
  for (const auto& c : cases) {
    const PeerOnly peer(kKeyA, "192.0.2.1");
    EXPECT_EQ(service->handleCameraRequest("/v1/camera/" + c.path, platform::asBytes(c.body), peer), c.reply)
        << c.name;
  }

  // Names lose control and format characters, then are cut to 120 characters.
  const std::string name = "\xe2\x80\xae" + std::string("Desk\n") + std::string(200, 'x');
  ASSERT_EQ(post("request", Json{{"token", token('b')}, {"fingerprint", kKeyA}, {"name", name}}), answered("pending"));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].hostName, "Desk" + std::string(116, 'x'));

  service->updateMediaCapabilities(ZYLReceiverMediaCapabilities{});
  const PeerOnly peer(kKeyA, "192.0.2.1");
  for (const char* path : {"request", "photo"})
    EXPECT_EQ(service->handleCameraRequest(std::string("/v1/camera/") + path, platform::asBytes("{"), peer),
              (ZYLControlReply{422, Json{{"error", "camera_unavailable"}}}))
        << path;
}

TEST_F(ReceiverCamera, AFullTableDropsItsOldestAnsweredEntry) {
  const auto tokenOf = [](std::size_t i) {
    std::string text = token('0');
    const std::string digits = std::to_string(i);
    text.replace(32 - digits.size(), digits.size(), digits);
    return text;
  };
  for (std::size_t i = 0; i < ZYLReceiverService::kMaximumCameraInvitations; ++i) {
    ASSERT_EQ(request(tokenOf(i)), answered("pending")) << i;
    service->resolveCameraInvitation(tokenOf(i), i % 2 == 0);
  }
  ASSERT_EQ(request(tokenOf(100)), answered("pending"));
  EXPECT_EQ(status(tokenOf(0)), "unknown") << "the oldest went";
  EXPECT_EQ(status(tokenOf(1)), "denied");
  EXPECT_EQ(status(tokenOf(100)), "pending");
}

}  // namespace
}  // namespace zyl::core
