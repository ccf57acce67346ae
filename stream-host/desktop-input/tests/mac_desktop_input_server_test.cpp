// The desktop input server with real mutual TLS on loopback and pinned TLS
// over in-memory byte streams: a player identity and a host identity, each
// in a keychain of its own, against a desktop host service on fake parts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::host::input_test {
namespace {

using namespace std::chrono_literals;
using test::HostIdentity;

// A player's end of an input channel: frames out, one reply back, or
// nothing once the server closed the channel.
class Player {
 public:
  virtual ~Player() = default;
  virtual void send(const platform::Bytes& bytes) = 0;
  virtual platform::Bytes read(std::size_t count) = 0;

  std::optional<Reply> exchange(const platform::Bytes& request) {
    try {
      send(request);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return reply();
  }
  std::optional<Reply> reply() {
    try {
      const auto head = read(ExtensionWire::Header::kSize);
      const auto header = ExtensionWire::Header::decode(head);
      const auto payload = read(header.size);
      return Reply{header, ExtensionWire::object(std::string_view(reinterpret_cast<const char*>(payload.data()),
                                                                 payload.size()))};
    } catch (const std::exception&) {
      return std::nullopt;  // closed
    }
  }
};

class TLSPlayer : public Player {
 public:
  TLSPlayer(const HostIdentity& player, const HostIdentity& host, std::uint16_t port,
            const std::string& address = "127.0.0.1")
      : connection_(address, port, player.parameters(host.fingerprint())) {
    connection_.start(5s);
  }
  void send(const platform::Bytes& bytes) override { connection_.send(bytes, 5s); }
  platform::Bytes read(std::size_t count) override {
    return connection_.readDesktopFrameBytes(static_cast<std::int64_t>(count));
  }
  void cancel() { connection_.cancel(); }

 private:
  ZYLTLSConnection connection_;
};

class StreamPlayer : public Player {
 public:
  // The player's pinned client over its end of `streams`.
  StreamPlayer(test::smart::StreamPair& streams, const HostIdentity& player, const std::string& hostKey)
      : channel_(streams.stream(test::smart::StreamPair::client), MacDesktopInputServer::smartIdentity(player.identity()),
                 hostKey, false, "host", smart::ZYLSmartFence::make()) {}
  void start() { channel_.start(); }
  void send(const platform::Bytes& bytes) override { channel_.send(bytes); }
  platform::Bytes read(std::size_t count) override {
    return channel_.receiveExactly(static_cast<std::int64_t>(count), 5s);
  }

 private:
  smart::ZYLSmartTLSChannel channel_;
};

class DesktopInputServer : public InputFixture {
 protected:
  void SetUp() override {
    server_ = makeServer(host_);
    server_->start(0);
  }

  // A new server (its deadlines on the clock now installed) and a started
  // session for the player at 127.0.0.1.
  Json restartWithASession() {
    server_ = makeServer(host_);
    server_->start(0);
    return startedSession(peerAt(player_.fingerprint(), "127.0.0.1"));
  }

  std::unique_ptr<TLSPlayer> tlsPlayer(const std::string& address = "127.0.0.1") {
    return std::make_unique<TLSPlayer>(player_, host_, *server_->port(), address);
  }

  // A smart stream the server took in, or nothing when none was within 5 s.
  std::unique_ptr<test::smart::StreamPair> admittedStream(const std::string& key) {
    for (int attempt = 0; attempt < 250; ++attempt) {
      auto streams = std::make_unique<test::smart::StreamPair>();
      server_->acceptRTC(streams->stream(test::smart::StreamPair::server), key, "10.0.0.7");
      if (streams->stream(test::smart::StreamPair::server)->current()) return streams;
      std::this_thread::sleep_for(20ms);
    }
    return nullptr;
  }

  // Binds, captures and sends one batch on `player`.
  void expectBindCaptureAndBatch(Player& player, const Json& session) {
    const auto bound = player.exchange(frame(1, 1, binding(session)));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->header.kind, 2);
    EXPECT_EQ(bound->header.sequence, 1u);
    const auto captured = player.exchange(frame(1, 2, capture()));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->object["status"], "completed");
    const auto applied = player.exchange(frame(3, 3, batch(captured->object["ownerEpoch"])));
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->header.kind, 4);
    EXPECT_EQ(applied->header.sequence, 3u);
    EXPECT_EQ(applied->object["status"], "applied");
  }

  HostIdentity player_;
  HostIdentity host_;
  std::unique_ptr<MacDesktopInputServer> server_;
};

TEST_F(DesktopInputServer, ServesAChannelOverMutualTLS) {
  EXPECT_TRUE(server_->listening());
  const Json session = startedSession(peerAt(player_.fingerprint(), "127.0.0.1"));
  auto player = tlsPlayer();
  expectBindCaptureAndBatch(*player, session);
  EXPECT_EQ(injectedEvents().size(), 2u);
}

TEST_F(DesktopInputServer, ServesAnIPv6PeerByItsTextualAddress) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "::1"));
  auto player = tlsPlayer("::1");
  EXPECT_TRUE(player->exchange(frame(1, 1, binding(session))));
}

TEST_F(DesktopInputServer, ServesAChannelOverASmartStreamPinnedToThePlayer) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "10.0.0.7"));
  auto streams = admittedStream(player_.fingerprint());
  ASSERT_TRUE(streams);
  StreamPlayer player(*streams, player_, host_.fingerprint());
  player.start();
  expectBindCaptureAndBatch(player, session);
  EXPECT_EQ(injectedEvents().size(), 2u);
}

TEST_F(DesktopInputServer, AStreamPinnedToAnotherKeyIsClosedAndItsPermitReturned) {
  // More refused streams than permits: each gives its permit back.
  for (std::size_t i = 0; i <= MacDesktopInputServer::kPermits; ++i) {
    auto streams = admittedStream(std::string(64, 'c'));
    ASSERT_TRUE(streams);
    StreamPlayer player(*streams, player_, host_.fingerprint());
    // The player may finish its side of the handshake before the host
    // refuses its key; the channel is closed either way.
    EXPECT_THROW(
        {
          player.start();
          player.send(frame(1, 1, Json{{"op", "state"}}));
          player.read(ExtensionWire::Header::kSize);
        },
        smart::ZYLSmartError);
  }
  std::vector<std::unique_ptr<test::smart::StreamPair>> held;
  for (std::size_t i = 0; i < MacDesktopInputServer::kPermits; ++i) {
    held.push_back(admittedStream(player_.fingerprint()));
    ASSERT_TRUE(held.back()) << i;
  }
}

TEST_F(DesktopInputServer, StrangersWaitingToBindTakeNoPermitAndNoPlaceOfAnApprovedSessionsStream) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "10.0.0.7"));
  // Every place of the port's unbound connections, from four networks,
  // each with a ClientHello begun: more than there are permits.
  std::vector<platform::UniqueFd> stalled;
  for (const char* source : {"127.0.1.2", "127.0.2.3", "127.0.3.4", "127.0.4.5"}) {
    for (std::size_t i = 0; i < MacDesktopInputServer::kAdmission.placesPerAddress; ++i) {
      stalled.push_back(::zyl::test::dialLoopbackFrom(source, *server_->port()));
      ASSERT_EQ(::send(stalled.back().get(), "\x16", 1, MSG_NOSIGNAL), 1);
    }
  }
  ASSERT_GT(stalled.size(), MacDesktopInputServer::kPermits);
  auto streams = admittedStream(player_.fingerprint());
  ASSERT_TRUE(streams);
  StreamPlayer player(*streams, player_, host_.fingerprint());
  player.start();
  expectBindCaptureAndBatch(player, session);
}

TEST_F(DesktopInputServer, AConnectionMustBindWithinOneDeadlineFromItsAcceptHoweverSlowlyItsFrameComes) {
  server_.reset();
  platform::ScopedTestClock clock;
  const Json session = restartWithASession();
  auto slow = tlsPlayer();
  const auto request = frame(1, 1, binding(session));
  // The header late but within its read's 6 s, so the payload's read has
  // 6 s of its own left when the deadline from the accept passes.
  clock.advance(MacDesktopInputServer::kStepTime - 1s);
  slow->send(platform::Bytes(request.begin(), request.begin() + ExtensionWire::Header::kSize + 1));
  clock.advance(2s);
  EXPECT_FALSE(slow->reply()) << "closed by its deadline, no reply";
  // A player that binds at once is served.
  EXPECT_TRUE(tlsPlayer()->exchange(request));
  server_.reset();  // before the clock goes
}

TEST_F(DesktopInputServer, StopLeavesABoundChannelRunning) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "127.0.0.1"));
  auto player = tlsPlayer();
  ASSERT_TRUE(player->exchange(frame(1, 1, binding(session))));
  const auto port = *server_->port();

  server_->stop();
  EXPECT_FALSE(server_->listening());
  EXPECT_FALSE(server_->port());
  const auto captured = player->exchange(frame(1, 2, capture()));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->object["status"], "completed");
  EXPECT_ANY_THROW(TLSPlayer(player_, host_, port));
}

TEST_F(DesktopInputServer, ATakenPortFailsTheStartAndLeavesItNotListening) {
  test::LoopbackAcceptor taken("127.0.0.1");
  auto server = makeServer(host_, "127.0.0.1");
  EXPECT_THROW(server->start(taken.port()), std::system_error);
  EXPECT_FALSE(server->listening());
  EXPECT_FALSE(server->port());
}

TEST_F(DesktopInputServer, SilenceAfterAReplyEndsTheChannelAndReleasesTheInput) {
  // Restart the server under a test clock, so the read deadline can pass.
  server_.reset();
  platform::ScopedTestClock clock;
  const Json session = restartWithASession();
  auto first = tlsPlayer();
  ASSERT_TRUE(first->exchange(frame(1, 1, binding(session))));

  // While the first owns the input, a second binding is refused.
  EXPECT_FALSE(tlsPlayer()->exchange(frame(1, 1, binding(session))));

  clock.advance(MacDesktopInputServer::kStepTime);
  EXPECT_FALSE(first->reply());  // closed by the server, no reply
  const auto second = tlsPlayer()->exchange(frame(1, 1, binding(session)));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->object["status"], "ok");
  server_.reset();  // before the clock goes
}

TEST_F(DesktopInputServer, DestructionClosesRunningChannels) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "127.0.0.1"));
  auto player = tlsPlayer();
  ASSERT_TRUE(player->exchange(frame(1, 1, binding(session))));
  server_.reset();
  EXPECT_FALSE(player->reply());
}

TEST_F(DesktopInputServer, StopAndDestructionFromInsideAChannel) {
  const Json session = startedSession(peerAt(player_.fingerprint(), "127.0.0.1"));
  std::atomic<bool> dropped = false;
  onInject = [&] {
    if (dropped.exchange(true)) return;
    server_->stop();
    server_.reset();  // on the channel's own thread: it is not waited for
  };
  auto player = tlsPlayer();
  ASSERT_TRUE(player->exchange(frame(1, 1, binding(session))));
  const auto captured = player->exchange(frame(1, 2, capture()));
  ASSERT_TRUE(captured);
  EXPECT_FALSE(player->exchange(frame(3, 3, batch(captured->object["ownerEpoch"]))));
  EXPECT_TRUE(dropped);
  // The channel's thread lets go of the service when it is done.
  for (int i = 0; i < 500 && service.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(service.use_count(), 1);
}

using DesktopInputServerPort = DesktopInputServer;

TEST_F(DesktopInputServerPort, ListensOnTheInputPort) {
  server_->stop();
  auto server = makeServer(host_);
  server->start(ExtensionWire::port);
  EXPECT_TRUE(server->listening());
  EXPECT_EQ(server->port(), ExtensionWire::port);
  server->stop();
  EXPECT_FALSE(server->listening());
}

}  // namespace
}  // namespace zyl::host::input_test
