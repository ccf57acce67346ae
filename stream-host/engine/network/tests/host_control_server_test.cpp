// The host control server with real mutual TLS: a player identity and a
// host identity, each in a keychain of its own.
#include <future>
#include <mutex>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-host/engine/network/host_control_server.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using test::HostIdentity;

// One request as the handler received it, kept so that a test can check what the server passed on
// beside the JSON.
struct Call {
  platform::Json request;
  std::string fingerprint;
  std::string peer;
  std::string local;
};

// Each test gets a listening server whose handler records its calls, and players that connect over
// TLS with a certificate fingerprint the handler can be checked against. The server's callbacks
// use mutex_, calls_ and host_, so server_ is declared last: members are destroyed in reverse
// order, and the server goes while those still exist.
class ControlServer : public testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<HostControlServer>(
        [this](const platform::Json& request, const std::string& fingerprint, const std::string& peer,
               const std::string& local) {
          std::lock_guard lock(mutex_);
          calls_.push_back({request, fingerprint, peer, local});
          // The call is recorded before this throw, so a failing request still counts in calls().
          if (request.contains("fail")) throw std::runtime_error("handler failed");
          return platform::Json{{"version", 4}, {"state", "accepted"}, {"echo", request.value("command", "")}};
        },
        [this] { return host_.parameters(); }, "127.0.0.1");
    // Port 0 lets the system pick a free port; the tests read the real one from port().
    server_->start(0);
  }

  // Sends one line and returns the answer line, or nothing when the server
  // closed the connection without one.
  std::optional<std::string> exchange(const std::string& line) {
    // Every exchange opens a connection of its own, so a refusal that closes one cannot affect the
    // next.
    ZYLTLSConnection player("127.0.0.1", *server_->port(), player_.parameters(host_.fingerprint()));
    player.start(5s);
    std::string text = line + "\n";
    player.send(test::bytesOf(text), 10s);
    try {
      return test::textOf(player.readLine(4096, 10s));
    } catch (const ZYLSecureControlError&) {
      // A refused line may show up as a TLS-level error or as a plain socket error, depending on
      // how the close reaches the player; both count as no answer.
      return std::nullopt;  // closed
    } catch (const std::system_error&) {
      return std::nullopt;  // reset
    }
  }

  std::vector<Call> calls() {
    // Returns a copy made under the lock the handler takes, so a test can inspect it while the
    // server is still running.
    std::lock_guard lock(mutex_);
    return calls_;
  }

  HostIdentity player_;
  HostIdentity host_;
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::unique_ptr<HostControlServer> server_;
};

// A local access request of exactly `size` bytes.
std::string requestOfSize(std::size_t size) {
  std::string text = R"({"product":"ZYLStreamLocalAccess","command":"inspect","pad":""})";
  // The padding goes in before the last two characters, the closing quote and brace, so it lands
  // inside "pad". The bare text is 63 characters: a size of 100 adds 37 of them. A size below 63
  // would make the unsigned subtraction wrap.
  text.insert(text.size() - 2, std::string(size - text.size(), 'x'));
  return text;
}

TEST_F(ControlServer, HandsTheRequestToTheLocalHandlerAndAnswersOneSortedLine) {
  const auto answer = exchange(R"({"product":"ZYLStreamLocalAccess","command":"inspect","version":4})");
  ASSERT_TRUE(answer);
  // The handler lists version, state and echo in that order; the answer has the keys sorted.
  EXPECT_EQ(*answer, R"({"echo":"inspect","state":"accepted","version":4})");
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].request["command"], "inspect");
  EXPECT_EQ(seen[0].fingerprint, player_.fingerprint());
  EXPECT_EQ(seen[0].peer, "127.0.0.1");
  EXPECT_EQ(seen[0].local, "127.0.0.1");
}

TEST_F(ControlServer, ClosesWithoutAnAnswerOnEveryRefusal) {
  struct Case {
    const char* what;
    std::string line;
    bool reachesHandler;
  };
  const Case cases[] = {
      {"another product", R"({"product":"ZYL Stream Receiver","command":"inspect"})", false},
      {"no product", R"({"command":"inspect"})", false},
      {"not JSON", "inspect please", false},
      {"not an object", R"(["ZYLStreamLocalAccess"])", false},
      {"a throwing handler", R"({"product":"ZYLStreamLocalAccess","fail":true})", true},
  };
  // Counts the calls expected so far. It stays 0 through the four malformed or foreign requests
  // and becomes 1 at the throwing handler, which tells a refusal before the handler from one after
  // it.
  std::size_t handled = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(exchange(c.line), std::nullopt) << c.what;
    if (c.reachesHandler) ++handled;
    EXPECT_EQ(calls().size(), handled) << c.what;
  }
}

TEST_F(ControlServer, TakesALineOfTwoMebibytesButNotOneByteMore) {
  // The limit counts the line without its line feed, which exchange() adds on top. The single
  // recorded call at the end shows that the longer line never reached the handler.
  const auto limit = HostControlServer::kLineLimit;
  EXPECT_TRUE(exchange(requestOfSize(limit)));
  EXPECT_EQ(exchange(requestOfSize(limit + 1)), std::nullopt);
  EXPECT_EQ(calls().size(), 1U);
}

TEST_F(ControlServer, APeerIdlingAfterItsHandshakeNeverHoldsUpAnotherPlayersLine) {
  // The clock stands still: the idle peer's line is never due, so only a
  // server that reads lines side by side can answer the player.
  platform::ScopedTestClock clock;
  ZYLTLSConnection idle("127.0.0.1", *server_->port(), player_.parameters(host_.fingerprint()));
  idle.start(5s);
  const auto answer = exchange(R"({"product":"ZYLStreamLocalAccess","command":"inspect","version":4})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"({"echo":"inspect","state":"accepted","version":4})");
  idle.cancel();
  // The clock is local to this test body, while server_ belongs to the fixture and would otherwise
  // outlive it.
  server_.reset();  // before the clock goes
}

TEST_F(ControlServer, StartsOnceAndRefusesATakenPort) {
  // Copied now because stop() empties port(), and the last check still has to connect to the old
  // number.
  const auto port = *server_->port();
  server_->start(0);
  EXPECT_EQ(server_->port(), port) << "a second start keeps the one listener";

  HostControlServer second([](const platform::Json&, const std::string&, const std::string&, const std::string&) {
    return platform::Json::object();
  }, [this] { return host_.parameters(); }, "127.0.0.1");
  // The first server still holds this port. The failed start must also leave the second one
  // reporting no port.
  EXPECT_THROW(second.start(port), std::system_error);
  EXPECT_EQ(second.port(), std::nullopt);

  server_->stop();
  EXPECT_EQ(server_->port(), std::nullopt);
  ZYLTLSConnection player("127.0.0.1", port, player_.parameters());
  EXPECT_ANY_THROW(player.start(3s)) << "nothing listens after stop";
}

}  // namespace
}  // namespace zyl::host
