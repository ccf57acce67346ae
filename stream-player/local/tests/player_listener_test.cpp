// The player's listener on loopback: its admission, the limit of eight
// served requests, the first-line deadline, the IPv4 rule, and the one 409
// reply for every failure.
#include "stream-player/local/player_listener.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "stream-player/local/tests/received_until_closed.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Connection = std::shared_ptr<core::ZYLSecureConnection>;

// The whole reply byte for byte, so a comparison with it also shows that the client learns nothing
// about which failure it met.
std::string errorReply() { return DesktopHTTP::replyBytes(409, PlayerListener::errorBody()); }

class PlayerListenerTest : public ::testing::Test {
 protected:
  // Port 0 leaves the choice of a free port to the system, and connect() reads the chosen one from
  // the listener. The list keeps the listener for TearDown, which waits for its connections to
  // end.
  std::shared_ptr<PlayerListener> listen(PlayerListener::Exchange exchange, const std::string& address = "127.0.0.1") {
    auto listener = PlayerListener::create(0, peers.server, peers.serverStore, std::move(exchange), address);
    listener->start();
    listeners.push_back(listener);
    return listener;
  }
  // Nothing of a test may outlive it on the main queue.
  void TearDown() override {
    // The clients close first, which lets the listeners' counts fall to zero. The 50 further
    // passes, at least a millisecond apart, run work queued after a count had dropped, while the
    // fixture's members still exist.
    for (const auto& client : clients) client->close();
    runUntil([&] {
      for (const auto& listener : listeners)
        if (listener->incoming() != 0) return false;
      return true;
    });
    for (int quiet = 0; quiet < 50; ++quiet) {
      queue.runPending();
      std::this_thread::sleep_for(1ms);
    }
  }
  // Every test's exchange: a line is answered with what it carried and
  // who sent it; an HTTP request with its method and path.
  PlayerListener::Exchange echo() {
    PlayerListener::Exchange exchange;
    // Both handlers capture nothing and take their arguments by value: a coroutine's frame keeps
    // its parameters, but not the captures of the lambda it came from.
    exchange.line = [](Json envelope, std::string key, std::string address) -> platform::MainTask<Json> {
      co_return Json{{"echo", envelope}, {"key", key}, {"address", address}};
    };
    exchange.http = [](DesktopHTTP::Request request, Connection) -> platform::MainTask<PlayerListener::HttpReply> {
      co_return PlayerListener::HttpReply{200, Json{{"method", request.method}, {"path", request.path}}};
    };
    return exchange;
  }
  Connection connect(const PlayerListener& listener, const std::string& address = "127.0.0.1") {
    auto client = core::ZYLSecureConnection::connect(address, *listener.port(), peers.client, peers.clientStore,
                                                     core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s);
    clients.push_back(client);
    return client;
  }
  // The limit is real time, so a test clock that stands still cannot hold it up. A failed
  // ASSERT_LT leaves this helper, not the test that called it. The last pass runs what the awaited
  // change has queued.
  void runUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      queue.runPending();
      std::this_thread::sleep_for(1ms);
    }
    queue.runPending();
  }
  // What the peer receives until the listener closes the connection,
  // while the main queue runs.
  std::string answer(const Connection& client) {
    // The future is polled with a zero wait because this thread also runs the main queue; blocking
    // in get() at once would stop the work the answer depends on.
    auto received = test::receivedUntilClosed(client);
    runUntil([&] { return received.wait_for(0ms) == std::future_status::ready; });
    return received.get();
  }
  std::string exchange(const Connection& client, const std::string& bytes) {
    client->send(platform::asBytes(bytes));
    return answer(client);
  }

  platform::TestMainQueue queue;
  test::TlsPeers peers;
  std::vector<std::shared_ptr<PlayerListener>> listeners;
  std::vector<Connection> clients;
};

TEST_F(PlayerListenerTest, ServesOneLineOrOneRequestPerConnection) {
  auto listener = listen(echo());
  const std::string line = exchange(connect(*listener), R"({"command":"inspect"})" "\n");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // The line sent carries neither a key nor an address, so both values in the answer come from the
  // connection.
  EXPECT_EQ(platform::parseJson(line.substr(0, line.size() - 1)),
            (Json{{"echo", {{"command", "inspect"}}}, {"key", peers.client.fingerprint()}, {"address", "127.0.0.1"}}));

  EXPECT_EQ(exchange(connect(*listener), "GET /v1/info HTTP/1.1\r\n\r\n"),
            DesktopHTTP::replyBytes(200, Json{{"method", "GET"}, {"path", "/v1/info"}}));
  runUntil([&] { return listener->incoming() == 0; });
}

TEST_F(PlayerListenerTest, EveryFailureGetsTheOneConflictReply) {
  auto listener = listen(echo());
  PlayerListener::Exchange refusing = echo();
  // The co_return is not reached, but it makes the lambda a coroutine, so the error comes out of
  // the task and not out of the call.
  refusing.line = [](Json, std::string, std::string) -> platform::MainTask<Json> {
    throw std::runtime_error("refused");
    co_return Json();
  };
  auto strict = listen(refusing);
  PlayerListener::Exchange lineless = echo();
  lineless.line = nullptr;
  auto early = listen(lineless);

  // The same method and path get a 200 under HTTP/1.1; the version alone makes this a failure.
  EXPECT_EQ(exchange(connect(*listener), "GET /v1/info HTTP/1.0\r\n\r\n"), errorReply());
  EXPECT_EQ(exchange(connect(*listener), "{not json\n"), errorReply());
  EXPECT_EQ(exchange(connect(*strict), R"({"command":"inspect"})" "\n"), errorReply());
  // A local access line before its handler exists is answered over HTTP.
  EXPECT_EQ(exchange(connect(*early), R"({"command":"inspect"})" "\n"), errorReply());
  // A first line that does not fit.
  EXPECT_EQ(exchange(connect(*listener), std::string(16'384, 'G') + "\n"), errorReply());
}

TEST_F(PlayerListenerTest, AnIPv6PeerIsRefused) {
  auto listener = listen(echo(), "::1");
  EXPECT_EQ(exchange(connect(*listener, "::1"), "GET /v1/info HTTP/1.1\r\n\r\n"), errorReply());
}

TEST_F(PlayerListenerTest, PeersOfOneAddressWaitingForTheirLineHoldFourPlacesAndAHostStillGetsIn) {
  auto listener = listen(echo());
  const std::size_t share = PlayerListener::kAdmission.placesPerAddress;
  std::vector<Connection> idle;
  // With a share of 4 the count goes 1, 2, 3, 4 and then stays at 4 for the fifth to eighth peer.
  for (std::size_t i = 0; i < 2 * share; ++i) {
    idle.push_back(connect(*listener));
    runUntil([&] { return listener->incoming() == std::min(idle.size(), share); });
  }
  // Each newer idle peer took the place of the oldest; a host that sends
  // its request at once takes the next.
  EXPECT_EQ(exchange(connect(*listener), "GET /v1/info HTTP/1.1\r\n\r\n"),
            DesktopHTTP::replyBytes(200, Json{{"method", "GET"}, {"path", "/v1/info"}}));
  // With a share of 4, peers 0 to 3 gave way to peers 4 to 7 and the host took the place of peer
  // 4, so five answers are empty. The host is gone after its reply, which leaves peers 5, 6 and 7:
  // share - 1.
  for (std::size_t i = 0; i <= share; ++i) EXPECT_EQ(answer(idle[i]), "") << "idle peer " << i;
  EXPECT_EQ(listener->incoming(), share - 1);
}

TEST_F(PlayerListenerTest, ANinthRequestIsClosedWhileEightAreServed) {
  platform::ScopedTestClock clock;
  PlayerListener::Exchange slow = echo();
  // The sleep runs on the test clock, so a request stays in service until the test advances the
  // clock by five seconds.
  slow.line = [](Json envelope, std::string, std::string) -> platform::MainTask<Json> {
    co_await platform::task::sleepFor(5s);
    co_return envelope;
  };
  auto listener = listen(slow);
  std::vector<Connection> served;
  for (std::size_t i = 0; i < PlayerListener::kServedLimit; ++i) {
    served.push_back(connect(*listener));
    served.back()->send(platform::asBytes(R"({"command":"inspect"})" "\n"));
    runUntil([&] { return listener->requested() == served.size(); });
  }
  EXPECT_EQ(exchange(connect(*listener), R"({"command":"inspect"})" "\n"), "") << "closed without a reply";
  EXPECT_EQ(listener->requested(), PlayerListener::kServedLimit);

  clock.advance(5s);
  for (const auto& connection : served) EXPECT_EQ(answer(connection), R"({"command":"inspect"})" "\n");
  const Connection later = connect(*listener);
  later->send(platform::asBytes(R"({"command":"inspect"})" "\n"));
  // The request must be counted before the clock moves: a sleep that began after the advance would
  // wait for five seconds that do not come.
  runUntil([&] { return listener->requested() == 1; });
  clock.advance(5s);
  EXPECT_EQ(answer(later), R"({"command":"inspect"})" "\n") << "a place is free again";
}

TEST_F(PlayerListenerTest, APeerThatSendsNoLineIsClosedWhenItsFirstLineIsDueLongBeforeTheWatchdog) {
  platform::ScopedTestClock clock;
  auto listener = listen(echo());
  const Connection silent = connect(*listener);
  runUntil([&] { return listener->incoming() == 1; });
  // Its read starts on another thread; the clock moves in small steps
  // until the listener lets go of it.
  platform::Nanoseconds moved{};
  while (listener->incoming() != 0) {
    // Staying two seconds short of the watchdog shows that the first-line deadline closed the
    // connection; the check on `moved` after the loop shows that it did not close early.
    ASSERT_LT(moved, PlayerListener::kWatchdogTime - 2s) << "still open, nearly at the watchdog";
    clock.advance(250ms);
    moved += 250ms;
    for (int i = 0; i < 100 && listener->incoming() != 0; ++i) {
      queue.runPending();
      std::this_thread::sleep_for(2ms);
    }
  }
  EXPECT_GE(moved, PlayerListener::kFirstLineTime);
  EXPECT_EQ(answer(silent), "");
}

}  // namespace
}  // namespace zyl::player
