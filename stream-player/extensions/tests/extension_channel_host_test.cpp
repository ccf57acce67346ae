// The extension channel against the host's own input server, over loopback
// mutual TLS with real identities and over pinned TLS on an in-memory
// byte-stream pair, down to the events the host injects.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/keychain.hpp"
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "stream-player/extensions/tests/support/outcome.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using host::MacDesktopInputServer;
using platform::Json;
using test::outcomeOf;
using test::smart::StreamPair;

Json action(const std::string& op, char id) {
  Json object{{"op", op}, {"actionId", std::string(32, id)}};
  if (op == "capture") object["owner"] = "user";
  return object;
}

Json keys(int count) {
  Json events = Json::array();
  for (int i = 0; i < count; ++i) events.push_back(Json{{"kind", "key"}, {"code", 30}, {"down", i % 2 == 0}});
  return Json{{"op", "input"}, {"events", events}};
}

class ExtensionChannelHost : public host::input_test::InputFixture {
 protected:
  void SetUp() override {
    server_ = makeServer(host_);
    server_->start(0);
  }

  // A target for the host at `address`, its session approved and started.
  DesktopTarget startedTarget(const std::string& address) {
    session_ = startedSession(peerAt(player_->fingerprint(), address));
    DesktopTarget target;
    target.computer.address = "127.0.0.1";
    target.fingerprint = host_.fingerprint();
    target.identity = player_;
    target.localID = host::input_test::kPlayer;
    target.internetAuthority = [] {};
    return target;
  }
  ExtensionChannel::Names names() const {
    return {session_["sessionId"], session_["authorizationGeneration"], geometry.generation()};
  }

  // Binding, a state poll, capture, then actions and a batch of keys.
  void expectTheWholeFlow(ExtensionChannel& channel) {
    EXPECT_EQ(channel.sequence(), 1u);
    const auto state = channel.requestBlocking(Json{{"op", "state"}}, 1);
    EXPECT_EQ(channel.sequence(), 2u);
    EXPECT_EQ(state.json["status"], "ok");

    const auto captured = channel.requestBlocking(action("capture", '1'), 1);
    EXPECT_EQ(std::to_string(channel.ownerEpoch()), captured.json["ownerEpoch"]);
    const auto applied = channel.requestBlocking(keys(2), 3);
    EXPECT_EQ(applied.json["status"], "applied");
    EXPECT_EQ(injectedEvents().size(), 2u);

    // Queued together: the capture works only when it comes after the resume.
    std::vector<std::future<std::string>> outcomes;
    for (const auto& object : {action("release", '2'), action("pause", '3'), action("resume", '4'),
                               action("capture", '5')}) {
      auto answer = std::make_shared<std::promise<std::string>>();
      outcomes.push_back(answer->get_future());
      channel.enqueue(object, 1, [answer](ExtensionChannel::Outcome outcome) {
        answer->set_value(outcomeOf([&] {
          if (outcome.error) std::rethrow_exception(outcome.error);
        }));
      });
    }
    for (auto& outcome : outcomes) EXPECT_EQ(outcome.get(), "ok");
    channel.requestBlocking(keys(1), 3);
    EXPECT_EQ(injectedEvents().size(), 3u);
  }

  test::TempFolder folder_;
  std::shared_ptr<core::ZYLDeviceIdentity> player_ =
      std::make_shared<core::ZYLDeviceIdentity>("player", platform::Keychain(folder_.path()));
  test::HostIdentity host_;
  std::unique_ptr<MacDesktopInputServer> server_;
  Json session_;
};

TEST_F(ExtensionChannelHost, CarriesASessionOverMutualTLS) {
  const auto target = startedTarget("127.0.0.1");
  const auto channel = ExtensionChannel::open(target, *server_->port(), names(), nullptr);
  expectTheWholeFlow(*channel);
}

TEST_F(ExtensionChannelHost, CarriesASessionOverASmartStream) {
  const auto target = startedTarget("10.0.0.7");
  StreamPair streams;
  server_->acceptRTC(streams.stream(StreamPair::server), player_->fingerprint(), "10.0.0.7");
  const auto channel = ExtensionChannel::open(target, names(), [&](const std::string& kind) {
    EXPECT_EQ(kind, "extension");
    return streams.stream(StreamPair::client);
  });
  expectTheWholeFlow(*channel);
}

TEST_F(ExtensionChannelHost, RefusesAHostWithAnotherCertificate) {
  auto target = startedTarget("127.0.0.1");
  target.fingerprint = std::string(64, 'e');
  EXPECT_EQ(outcomeOf([&] { ExtensionChannel::open(target, *server_->port(), names(), nullptr); }), "targetChanged");

  // The host ends its side as soon as the player's alert reaches it, and a
  // stream the far end closed never runs its own end: the delay keeps the
  // alert on the way until the player has closed its stream.
  StreamPair streams(test::smart::Wire{.delay = std::chrono::milliseconds(250)});
  server_->acceptRTC(streams.stream(StreamPair::server), player_->fingerprint(), "10.0.0.7");
  EXPECT_EQ(outcomeOf([&] {
              ExtensionChannel::open(target, names(), [&](const std::string&) {
                return streams.stream(StreamPair::client);
              });
            }),
            "tls_peer_identity");
  EXPECT_GE(streams.ends(StreamPair::client), 1);
}

TEST_F(ExtensionChannelHost, ABindingForAnotherSourceIsRefused) {
  const auto target = startedTarget("127.0.0.1");
  auto wrong = names();
  wrong.source = "another-source";
  EXPECT_EQ(outcomeOf([&] { ExtensionChannel::open(target, *server_->port(), wrong, nullptr); }), "unavailable");
}

}  // namespace
}  // namespace zyl::player
