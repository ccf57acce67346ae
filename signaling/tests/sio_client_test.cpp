/*
 * Runs the real client over TLS against a Node server in a child process. The client's listeners
 * write each thing that happens as a short text into one queue, and the tests take these texts out
 * in order, so an unexpected event shows up as a wrong next report. startServer must come first,
 * because it sets the origin the clients connect to; joined() then gives a client that is ready to
 * emit. An emit that returns false was not sent.
 */
#include "signaling/impl/sio_client.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>

#include "tests/support/test_authority.hpp"
#include "signaling/wss_tls.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet::signaling {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// What the client's listeners and handlers reported, in order.
class Reports {
 public:
  void add(std::string report) {
    // Reports may come from another thread than the one that waits in next(), so the queue is
    // touched only under the lock.
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
  }
  // The next report, or "" when none comes in time.
  std::string next(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so a report that came earlier is returned at once,
    // and a wake-up without a report goes on waiting.
    if (!changed_.wait_for(lock, limit, [&] { return !reports_.empty(); })) return "";
    auto report = std::move(reports_.front());
    reports_.pop_front();
    return report;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> reports_;
};

// A socket.io server in Node on 127.0.0.1, its certificate issued for
// "localhost" by a root the test process trusts.
class SioClientTest : public ::testing::Test {
 protected:
  // The environment already names these paths when this body runs, as the members are built first.
  // The folder "none" stays empty, which leaves roots.pem as the only source of trusted roots.
  SioClientTest() {
    root_.writePem(folder_.path() / "roots.pem");
    std::filesystem::create_directory(folder_.path() / "none");
  }

  // The issuer is a parameter so that a test can serve a certificate from a root outside
  // roots.pem. The default ping times are long enough to stay out of the way of the other tests.
  void startServer(const test::TestAuthority& issuer, int pingIntervalMs = 25'000, int pingTimeoutMs = 20'000) {
    const auto identity = issuer.issueServer({"localhost"});
    identity.writePem(folder_.path() / "server.pem", folder_.path() / "server.key");
    server_ = std::make_unique<test::ChildProcess>(
        "/usr/bin/env", std::vector<std::string>{"node", ZYL_SIGNALING_TEST_SERVER, (folder_.path() / "server.pem").string(),
                                                 (folder_.path() / "server.key").string(),
                                                 std::to_string(pingIntervalMs), std::to_string(pingTimeoutMs)});
    const auto line = server_->readLine(20s);
    ASSERT_TRUE(line && line->starts_with("listening ")) << line.value_or("(nothing)");
    origin_ = "https://localhost:" + line->substr(10);
  }

  std::unique_ptr<SioClient> client() {
    SioClient::Listeners listeners;
    // The listeners hold the fixture's pointer. The clients are local to the tests and so are gone
    // before the queue they write to.
    listeners.connection_opened = [this] { reports_.add("opened"); };
    listeners.namespace_opened = [this](const std::string& nsp) { reports_.add("namespace " + nsp); };
    listeners.namespace_error = [this](const Json& data) { reports_.add("namespace error " + data.dump()); };
    listeners.connection_failed = [this] { reports_.add("failed"); };
    listeners.connection_closed = [this] { reports_.add("closed"); };
    listeners.connection_refused = [this] { reports_.add("refused"); };
    auto client = std::make_unique<SioClient>(std::move(listeners), transport::accept_signaling_tls);
    client->on("signaling:message", [this](const Json& arguments) { reports_.add("message " + arguments.dump()); });
    // Only the name is reported, not the content. In the test of the oversized message this report
    // would mean that it got through.
    client->on("big", [this](const Json&) { reports_.add("big"); });
    return client;
  }

  // Connects with `token` and waits for the default namespace.
  std::unique_ptr<SioClient> joined(const std::string& token = "good-token") {
    auto connected = client();
    connected->connect(origin_, {{"token", token}});
    // Expectations, because an assertion cannot leave a function that returns a value.
    EXPECT_EQ(reports_.next(), "opened");
    EXPECT_EQ(reports_.next(), "namespace /");
    return connected;
  }

  // Emits and waits for the acknowledgement's values.
  Json request(SioClient& client, const std::string& event, const Json& value) {
    std::promise<Json> answered;
    auto values = answered.get_future();
    // The failure texts can never equal the arrays the tests expect, so a failed comparison shows
    // which step went wrong.
    if (!client.emit(event, value, [&answered](const Json& ack) { answered.set_value(ack); })) return "not sent";
    if (values.wait_for(10s) != std::future_status::ready) return "no answer";
    return values.get();
  }

  // Declared first because the environment members below take their paths from it; being destroyed
  // in reverse order, they and the server are gone before the folder.
  test::TempFolder folder_;
  test::TestAuthority root_{"Test Root"};
  test::ScopedEnvironment certFile_{"SSL_CERT_FILE", (folder_.path() / "roots.pem").string()};
  test::ScopedEnvironment certDir_{"SSL_CERT_DIR", (folder_.path() / "none").string()};
  std::unique_ptr<test::ChildProcess> server_;
  std::string origin_;
  Reports reports_;
};

TEST_F(SioClientTest, JoinsWithTheTokenAndCarriesAcknowledgedRequestsAndServerEvents) {
  startServer(root_);
  auto connected = joined();
  // The acknowledgement arrives as an array of its values, even when there is just one; the
  // "two-values" script gives an array of two.
  EXPECT_EQ(request(*connected, "echo", {{"roomId", "r"}, {"n", 7}}),
            Json::array({{{"success", true}, {"data", {{"roomId", "r"}, {"n", 7}}}}}));
  EXPECT_EQ(request(*connected, "script", "two-values"), Json::array({"first", "second"}));
  EXPECT_EQ(request(*connected, "script", "event"), Json::array({{{"success", true}}}));
  EXPECT_EQ(reports_.next(), R"(message [{"sequence":1,"text":"hello"}])");
}

TEST_F(SioClientTest, ARefusedTokenIsANamespaceError) {
  startServer(root_);
  auto refused = client();
  refused->connect(origin_, {{"token", "stolen"}});
  // The connection itself opens before the token is judged, so the refusal comes as the second
  // report.
  EXPECT_EQ(reports_.next(), "opened");
  EXPECT_EQ(reports_.next(), R"(namespace error {"message":"token refused"})");
  EXPECT_FALSE(refused->emit("echo", 1, [](const Json&) {})) << "no namespace, nothing sent";
}

// The server's disconnect closes the connection; an oversized message is
// refused as it comes, the connection dropped without a close handshake.
TEST_F(SioClientTest, TheServersDisconnectClosesTheConnectionAndAnOversizedMessageDropsIt) {
  startServer(root_);
  const std::pair<const char*, const char*> cases[] = {{"disconnect", "closed"}, {"big", "refused"}};
  for (const auto& [what, report] : cases) {
    // Each case needs its own connection, as the one before has been ended; the server stays the
    // same.
    auto connected = joined();
    connected->emit("script", what, [](const Json&) {});
    EXPECT_EQ(reports_.next(), report) << what;
    EXPECT_FALSE(connected->emit("echo", 1, [](const Json&) {})) << what;
  }
}

TEST_F(SioClientTest, AServerThatStopsPingingIsClosedAfterItsIntervalAndTimeout) {
  startServer(root_, 300, 200);
  auto connected = joined();
  // A stopped process keeps its socket open, so no close reaches the client and only the missing
  // pings can tell it that the server is gone.
  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  // Pings come every 300 ms; the client gives up 500 ms after the last one.
  EXPECT_EQ(reports_.next(5s), "closed");
  ::kill(server_->pid(), SIGCONT);
}

TEST_F(SioClientTest, AServerThatStopsReadingIsGivenUpOnceAMebibyteWaitsUnsent) {
  startServer(root_);
  auto connected = joined();
  // The answer is awaited first, so the server is known to have the request to stop reading before
  // the flood begins.
  ASSERT_EQ(request(*connected, "script", "stall"), Json::array({{{"success", true}}}));
  // The kernel takes a few mebibytes first, how many depends on the machine;
  // 128 texts of half a mebibyte are far more.
  const std::string half(512 * 1024, 'x');
  // Counts the texts that were taken. The loop ends at the first refused emit; its bound of 128
  // texts, 64 MiB in all, only keeps it from running on if none is refused.
  int sent = 0;
  while (sent < 128 && connected->emit("echo", half, [](const Json&) {})) ++sent;
  EXPECT_EQ(reports_.next(), "closed") << sent << " texts sent";
  EXPECT_FALSE(connected->emit("echo", 1, [](const Json&) {}));
}

TEST_F(SioClientTest, AtMost128AcknowledgementsAreAwaitedAtOnce) {
  startServer(root_);
  auto connected = joined();
  // The "silent" script never acknowledges, so no place becomes free during the loop and the 129th
  // request is the first refused.
  for (int sent = 0; sent < 128; ++sent) ASSERT_TRUE(connected->emit("script", "silent", [](const Json&) {})) << sent;
  EXPECT_FALSE(connected->emit("script", "silent", [](const Json&) {}));
}

TEST_F(SioClientTest, NoConnectionIsMadeWithoutAVerifiedSecureServer) {
  // The certificate still names "localhost", so its unknown issuer is the only thing wrong with
  // it. "failed" as the first report also shows that the connection never counted as opened.
  const test::TestAuthority stranger("Unknown Root");
  startServer(stranger);
  auto untrusted = client();
  untrusted->connect(origin_, {{"token", "good-token"}});
  EXPECT_EQ(reports_.next(), "failed");

  auto plain = client();
  // Dropping the 5 characters of "https" keeps "://localhost:" and the port, so only the scheme
  // changes.
  plain->connect("http" + origin_.substr(5), {{"token", "good-token"}});
  EXPECT_EQ(reports_.next(), "failed");

  auto elsewhere = client();
  // The same server and port, taken from behind the last colon, but named by address instead of by
  // host name.
  elsewhere->connect("https://127.0.0.1:" + origin_.substr(origin_.rfind(':') + 1), {{"token", "good-token"}});
  EXPECT_EQ(reports_.next(), "failed") << "only the build's host gets a TLS context";
}

}  // namespace
}  // namespace zyl::internet::signaling
