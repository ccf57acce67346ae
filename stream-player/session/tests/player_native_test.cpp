// The native stream callback against a scripted host: the test calls the
// player's listener back over mutual TLS with the host's identity, and the
// fake host process serves the engine port the receiver connects to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/desktop/tests/desktop_documents.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
namespace docs = test::desktop;

// Completes without waiting for anything. The steps that return it do their work in an ordinary
// lambda first, so that work happens at the call itself and not when the task is awaited.
platform::MainTask<> finished() { co_return; }

// The fake host's engine port: it prints "port N" once listening and one
// line per event after.
class EngineHost {
 public:
  // Blocks until the child has printed its port, so the object is ready for connections once
  // built. "port 48300" gives 48300 from the sixth character on. Lines before it are dropped and
  // are not seen by saw or count. When a read returns nothing within twenty seconds, the port
  // stays 0 and the test is marked failed.
  EngineHost(const std::filesystem::path& keychain, const std::string& player, std::vector<std::string> options)
      : process_(ZYL_FAKE_HOST, arguments(keychain, player, std::move(options))) {
    while (const auto line = process_.readLine(20s)) {
      if (line->starts_with("port ")) {
        port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
        return;
      }
    }
    ADD_FAILURE() << "the fake host did not listen";
  }
  // Whether a line starting with `prefix` came within `limit`.
  bool saw(const std::string& prefix, std::chrono::milliseconds limit = 0ms) {
    // Lines are kept in lines_, so an event that was read during an earlier call still counts
    // here, however small the limit is.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The loop body runs at least once: with the default limit of 0 ms the kept lines are checked
    // and one more line is given 10 ms to come.
    do {
      for (const auto& line : lines_)
        if (line.starts_with(prefix)) return true;
      if (const auto line = process_.readLine(10ms)) lines_.push_back(*line);
    } while (std::chrono::steady_clock::now() < deadline);
    // The last line read may have come just as the limit passed, after the search inside the loop,
    // so the kept lines are searched once more.
    for (const auto& line : lines_)
      if (line.starts_with(prefix)) return true;
    return false;
  }
  // The lines starting with `prefix` that came, reading for `limit`.
  std::size_t count(const std::string& prefix, std::chrono::milliseconds limit) {
    // Unlike saw, this reads for the whole limit even after a match, because a later line could
    // change the number. With 0 ms nothing is read and just the lines already kept are counted.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto line = process_.readLine(10ms)) lines_.push_back(*line);
    }
    return static_cast<std::size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
  }

  // Stays 0 until the child has named its port. lease() hands it to the session as the engine
  // port, which is where the receiver then connects.
  std::uint16_t port = 0;

 private:
  static std::vector<std::string> arguments(const std::filesystem::path& keychain, const std::string& player,
                                            std::vector<std::string> options) {
    // The keychain folder and the name "test.host" are the same ones the fixture's `host` identity
    // is made from, so the engine port and the callbacks speak for one host. A test's own options
    // follow the defaults.
    std::vector<std::string> all{"tls", keychain.string(), "test.host", player, "--seconds", "60"};
    all.insert(all.end(), options.begin(), options.end());
    return all;
  }

  test::ChildProcess process_;
  std::vector<std::string> lines_;
};

struct Reply {
  int status = 0;  // 0: the connection closed without a reply
  Json body;
};

// Bytes without an HTTP/1.1 status line or without the blank line after the head leave status 0,
// which is how a connection closed before any reply is told from a refusal.
Reply parseReply(const std::string& bytes) {
  Reply reply;
  const auto head = bytes.find("\r\n\r\n");
  if (bytes.rfind("HTTP/1.1 ", 0) != 0 || head == std::string::npos) return reply;
  // "HTTP/1.1 " is nine characters long, so the three digits from index 9 are the status:
  // "HTTP/1.1 409 ..." gives 409.
  reply.status = std::stoi(bytes.substr(9, 3));
  // Parsed without exceptions: a body that is not JSON becomes a discarded value, which then fails
  // the comparison in the test instead of throwing here.
  reply.body = Json::parse(bytes.substr(head + 4), nullptr, false);
  return reply;
}

// What a test's session asked for and how its fake host streams.
struct Settings {
  // When false, the record gets no media profile, and a stream the host starts has nothing it
  // could match.
  bool media = true;
  // Makes the record a sign-in session: the pair is created with 2 instead of 3, and an approved
  // lease carries its own set of scopes.
  bool signIn = false;
  std::vector<std::string> hostOptions;
};

class PlayerNativeCallback : public ::testing::Test {
 protected:

  // Disposes the sessions first and gives their tasks time on the queue before the manager shuts
  // down and is released. Tests with several rows call it after each row; the null check lets the
  // fixture's own call at the end find nothing to do.
  void TearDown() override {
    if (sessions) {
      for (const auto& id : sessions->ids()) sessions->dispose(*sessions->context(id));
      pump([] { return false; }, 200ms);
      sessions->shutdown();
      pump([] { return false; }, 200ms);
      sessions.reset();
    }
  }

  // A session waiting for the host's approval, its fake host listening.
  Record waiting(const Settings& settings = Settings()) {
    // The fake host comes first because each lease carries its port. A second call in one test
    // replaces the engine, the pair and the manager, so records of the earlier session belong to a
    // manager that was let go.
    engine = std::make_unique<EngineHost>(folder.path() / "host", player->fingerprint(), settings.hostOptions);
    pair = std::make_unique<test::PlayerPair>(settings.signIn ? 2 : 3, host.fingerprint());
    DesktopTarget target = pair->target();
    target.identity = player;
    target.store = core::ZYLTrustStore::create("com.zyl.test.native");

    sessions = DesktopSessions::create(0);
    sessions->listenAddress = "127.0.0.1";
    // The step is stored in the manager and outlives this call, while the argument may be a
    // temporary, so the settings are captured by value.
    sessions->steps.prepareMedia = [settings](Record record, auto, auto) {
      record->source = docs::source();
      if (settings.media) record->media = smart::DesktopMediaProfile(1280, 720, 30, 20, "normal", "h264");
      // What the fake host streams: 1280 × 720 at 30 fps.
      record->decoder = core::ZYLReceiverMediaCapabilities(true, false, false, false, false, 1280, 720, 30, 2, false,
                                                           true);
      record->availableExtras = 4;
      record->windowsSignIn = settings.signIn;
      return finished();
    };
    // Whatever the session asks of the host, the answer is a pending lease. Approval therefore
    // comes from grant() alone, at the moment a test chooses.
    sessions->steps.control = [this](Record record, Json, auto) -> platform::MainTask<Json> {
      co_return lease(*record, "pending");
    };
    // Observation ends at once, so no status poll can change the session behind the test's back.
    sessions->steps.observe = [](auto, auto) { return finished(); };
    sessions->ready = [this](const std::string& id, const std::string& name) { readies.emplace_back(id, name); };
    // Taking the approval reports the wait for the host; only other texts count.
    sessions->changed = [this](const std::string&, const std::string& text) {
      if (text != "Menunggu persetujuan Host") changes.push_back(text);
    };
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    Record record;
    // Both conditions matter to the callers: callbacks can be sent once the listener exists, and
    // the request id shows that the host's pending answer was taken. The texts reported so far
    // help to explain a timeout.
    EXPECT_TRUE(pump([&] {
      record = sessions->context("computer-1");
      return record && !record->requestID.empty() && sessions->localListener();
    })) << (changes.empty() ? "" : changes.back());
    // Whatever was reported while the session was set up is forgotten, so a test's expectations on
    // `changes` begin from empty.
    changes.clear();
    return record;
  }

  // Builds the host's document for this very record: the client request id is the record's own and
  // the port is the fake host's, so the session recognises the document and its receiver finds the
  // engine.
  Json lease(const DesktopSessions::Context& record, const char* status) const {
    Json document = docs::lease(status, std::string(status) != "pending");
    document["hostId"] = "host-1";
    document["clientRequestId"] = record.clientID;
    document["enginePort"] = engine->port;
    // A sign-in session gets scopes of its own in place of those in the common document. A pending
    // lease is left as it is, since it grants nothing yet.
    if (record.windowsSignIn && std::string(status) != "pending") document["grantedScopes"] = docs::scopes(true, false, true);
    return document;
  }
  Json callback(const DesktopSessions::Context& record) const {
    Json document = lease(record, "approved");
    document["hostAddress"] = "192.168.1.10";
    document["hostPlatform"] = "linux";
    return document;
  }
  // Hands the approval straight to the session without any connection. A callback that is being
  // held can go on from here.
  void grant(const Record& record) { sessions->acceptStatus(*record, lease(*record, "approved")); }

  // One request on its own connection to the player's listener, as `as`.
  std::future<Reply> send(const core::ZYLDeviceIdentity& as, const std::string& head, const std::string& body = "") {
    // Read on the test's thread before the worker starts, so the worker touches no session state.
    // The listener must already exist, which waiting() has made sure of.
    const std::uint16_t port = *sessions->localListener()->port();
    // Runs on a thread of its own because the test's thread has to keep the main queue moving
    // while the call waits for its answer. The identity is captured by reference and must outlive
    // the future; the fixture's members do.
    return std::async(std::launch::async, [&as, port, head, body] {
      auto connection = core::ZYLSecureConnection::connect(
          "127.0.0.1", port, as, core::ZYLTrustStore::create("com.zyl.test.native.host"),
          core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s);
      std::string request = head + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      // An empty body sends no Content-Length at all, which is what the row with the empty POST
      // relies on.
      if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      request += "\r\n" + body;
      connection->send(platform::asBytes(request));
      std::string all;
      try {
        // The loop has no exit but an exception, which is how the end of the connection shows.
        // Whatever arrived before it is still parsed.
        for (;;) {
          const auto part = connection->receiveAvailable(65'536);
          all.append(part.begin(), part.end());
        }
      } catch (const std::exception&) {
      }
      return parseReply(all);
    });
  }
  // Pumps the queue instead of blocking on the future, since a held callback can be answered only
  // while the session's work runs. After the limit the check fails, but get() still waits for the
  // worker to return.
  Reply wait(std::future<Reply>& reply, std::chrono::milliseconds limit = 30s) {
    EXPECT_TRUE(pump([&] { return reply.wait_for(0ms) == std::future_status::ready; }, limit));
    return reply.get();
  }
  Reply call(const core::ZYLDeviceIdentity& as, const std::string& head, const std::string& body = "") {
    auto reply = send(as, head, body);
    return wait(reply);
  }
  Reply post(const Json& document, const core::ZYLDeviceIdentity* as = nullptr) {
    return call(as ? *as : host, "POST /v1/zyl-cast", document.dump());
  }

  // Runs the main queue until `done` holds or the time is up, and says which it was. With a
  // condition that is always false it simply lets the session work for that long.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds within = 30s) {
    return test::pumpUntil(queue, done, within);
  }
  // Nothing of a refused callback reached the session.
  void expectUntouched(const Record& record) {
    EXPECT_TRUE(record->acceptsCallbacks);
    EXPECT_FALSE(record->active);
    EXPECT_EQ(record->receiver, nullptr);
    EXPECT_EQ(record->mailbox, nullptr);
    // The text after << is evaluated only when the check fails, so front() is not reached while
    // the list is empty. The same holds for the other checks written this way.
    EXPECT_TRUE(changes.empty()) << changes.front();
    EXPECT_EQ(sessions->context("computer-1"), record);
  }
  void expectAcknowledged(const Reply& reply) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, (Json{{"product", "ZYL Stream Receiver"},
                                {"protocolVersion", 3},
                                {"desktopVersion", 3},
                                {"status", "accepted"},
                                {"sessionId", docs::kSessionId},
                                {"authorizationGeneration", docs::kGeneration}}));
  }
  void expectRefused(const Reply& reply) {
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, PlayerListener::errorBody());
  }

  // Declared first because the members after it build their paths in it, and so destroyed last,
  // after the keychains and processes that use the folder.
  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  platform::TestMainQueue queue;
  core::ZYLDeviceIdentity host{"test.host", platform::Keychain(folder.path() / "host")};
  core::ZYLDeviceIdentity stranger{"test.stranger", platform::Keychain(folder.path() / "stranger")};
  std::shared_ptr<core::ZYLDeviceIdentity> player =
      std::make_shared<core::ZYLDeviceIdentity>("test.player", platform::Keychain(folder.path() / "player"));
  std::unique_ptr<EngineHost> engine;
  std::unique_ptr<test::PlayerPair> pair;
  // Declared after the queue, the engine and the pair, so it is destroyed before them. TearDown
  // has normally released it by then.
  std::shared_ptr<DesktopSessions> sessions;
  std::vector<std::pair<std::string, std::string>> readies;
  std::vector<std::string> changes;
};

TEST_F(PlayerNativeCallback, TwoCallbacksMakeOneReceiverWhoseFramesReachTheSession) {
  Record record = waiting();
  grant(record);
  const Reply info = call(host, "GET /v1/info");
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.body, (Json{{"product", "ZYL Stream Receiver"},
                             {"protocolVersion", 3},
                             {"desktopVersion", 3},
                             {"status", "ready"},
                             {"receiverId", "player-1"}}));

  // Both calls are under way before either reply is awaited, so the second arrives while the first
  // may still be starting the receiver. Both must be acknowledged, and one entry in `readies`
  // shows that the session became ready once.
  auto first = send(host, "POST /v1/zyl-cast", callback(*record).dump());
  auto second = send(host, "POST /v1/zyl-cast", callback(*record).dump());
  expectAcknowledged(wait(first));
  expectAcknowledged(wait(second));
  EXPECT_TRUE(record->active);
  EXPECT_EQ(readies, (std::vector<std::pair<std::string, std::string>>{{"computer-1", "Layar 1"}}));
  EXPECT_TRUE(engine->saw("ready", 5s));

  ASSERT_TRUE(pump([&] { return record->presentation->frame.current() != nullptr; }))
      << "no frame reached the presentation";
  EXPECT_TRUE(record->lastFrame.has_value());
  ASSERT_TRUE(pump([&] { return !record->presentation->mediaSummary.current()->empty(); }));
  EXPECT_NE(record->presentation->mediaSummary.current()->find("1280"), std::string::npos)
      << *record->presentation->mediaSummary.current();
  EXPECT_TRUE(changes.empty()) << changes.front();
}

TEST_F(PlayerNativeCallback, ACallbackIsHeldUntilTheGrantOrTheSessionsDeadline) {
  Record record = waiting();
  auto held = send(host, "POST /v1/zyl-cast", callback(*record).dump());
  // One second of running queue gives the session every chance to answer too early; the future
  // must still be pending after it.
  pump([] { return false; }, 1s);
  EXPECT_EQ(held.wait_for(0ms), std::future_status::timeout) << "answered before the grant";
  grant(record);
  expectAcknowledged(wait(held));
  EXPECT_TRUE(record->active);

  // Without a grant the wait ends at the session's deadline (here before
  // the connection's ten seconds, so the host still hears the refusal).
  record = waiting();
  // The deadline is set just before the clock is read, so the measured wait can come out slightly
  // under two seconds; the check below allows for that with 1900 ms.
  record->deadline = platform::monotonicNow() + 2s;
  const auto asked = std::chrono::steady_clock::now();
  expectRefused(post(callback(*record)));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 1900ms);
  expectUntouched(record);
}

TEST_F(PlayerNativeCallback, RefusedCallsLeaveTheSessionUntouched) {
  Record record = waiting();
  grant(record);
  Json pending = callback(*record);
  pending["status"] = "pending";
  Json otherClient = callback(*record);
  otherClient["clientRequestId"] = test::hex32('9');
  struct Row {
    const char* name;
    std::function<Reply()> call;
  };
  // All rows share one approved session. This works because each refusal must leave the record as
  // it was, and expectUntouched checks that after every row, so a row that did harm is named by
  // its own trace.
  const std::vector<Row> rows{
      // The ids match; the certificate is not the one pinned for the session.
      {"a foreign client certificate", [&] { return post(callback(*record), &stranger); }},
      {"status pending", [&] { return post(pending); }},
      {"another client request id", [&] { return post(otherClient); }},
      {"GET /v1/info with a body", [&] { return call(host, "GET /v1/info", "{}"); }},
      {"GET /v1/zyl-cast", [&] { return call(host, "GET /v1/zyl-cast"); }},
      {"POST /v1/info", [&] { return call(host, "POST /v1/info", callback(*record).dump()); }},
      {"an empty POST", [&] { return call(host, "POST /v1/zyl-cast"); }},
      {"while the player quits",
       [&] {
         // Quitting holds just for this one call and is taken back before the record is checked.
         sessions->quitting = true;
         const Reply reply = post(callback(*record));
         sessions->quitting = false;
         return reply;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    expectRefused(row.call());
    expectUntouched(record);
  }
  // After all the rows the fake host has still reported no receiver.
  EXPECT_FALSE(engine->saw("ready"));
}

// The callbacks here are genuine and match the session, so the refusal comes from the stream. In
// contrast to the rows above, that uses the session up: it takes no further callbacks and reports
// one text.
TEST_F(PlayerNativeCallback, StreamsTheSessionCannotShowAreRefusedAndFailIt) {
  struct Row {
    const char* name;
    Settings settings;
  };
  const std::vector<Row> rows{
      {"no media: every stream", {false, false, {}}},
      {"codec byte 3 for h264", {true, false, {"--codec", "3"}}},
      // The hello of its 1280 × 720 picture at 30 fps, one field one step
      // short of the session's display (more than the display is refused
      // by the receiver's own limits).
      {"one pixel narrower", {true, false, {"--hello", "5a594c32" "04ff" "02d0" "001e" "0202"}}},
      {"one line shorter", {true, false, {"--hello", "5a594c32" "0500" "02cf" "001e" "0202"}}},
      {"one frame a second fewer", {true, false, {"--fps", "29"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Record record = waiting(row.settings);
    grant(record);
    expectRefused(post(callback(*record)));
    EXPECT_FALSE(record->active);
    EXPECT_FALSE(record->acceptsCallbacks);
    EXPECT_EQ(changes, std::vector<std::string>{"Status belum diketahui"});
    EXPECT_TRUE(readies.empty());
    // Ends this row's session before the next one is opened; the lists are cleared afterwards,
    // because ending it may report as well.
    TearDown();
    changes.clear();
    readies.clear();
  }
}

// The user pressed stop while the host's call waited for the approval:
// the approval that ends the wait starts nothing.
TEST_F(PlayerNativeCallback, ACallbackForASessionThatBeganToStopMakesNoReceiver) {
  Record record = waiting();
  auto held = send(host, "POST /v1/zyl-cast", callback(*record).dump());
  grant(record);
  // No queue turn lies between the grant and this flag, so the held call finds the approval and
  // the stop together when wait() runs the queue.
  record->stopping = true;
  expectRefused(wait(held));
  EXPECT_EQ(record->receiver, nullptr);
  EXPECT_EQ(record->mailbox, nullptr);
  EXPECT_FALSE(record->active);
  EXPECT_TRUE(changes.empty()) << changes.front();
  EXPECT_FALSE(engine->saw("capability")) << "the receiver connected to the host";
}

// Another process of the player's user withdraws the pairing with the host
// while it streams: this process hears no change notice, so only the
// receiver's input permission, which asks the store, stops the input.
TEST_F(PlayerNativeCallback, InputStopsOnceThePairingIsWithdrawnElsewhere) {
  Record record = waiting();
  grant(record);
  expectAcknowledged(post(callback(*record)));
  ASSERT_TRUE(pump([&] { return record->presentation->frame.current() != nullptr; })) << "no frame";
  const auto press = [&] { record->receiver->sendInput(1, 1, 30, 0, 0, 0); };
  press();
  ASSERT_TRUE(engine->saw("feedback 4", 5s)) << "input never reached the host";

  // A separate process revokes the record in the same store folder. A change made inside this
  // process could be announced to the session, and the test would then not show that the
  // permission asks the store.
  auto [status, output] = test::runToEnd(ZYL_LOCAL_STORE_PEER, {(pair->folder.path() / "Desktop").string(), "player-1",
                                                               test::key64('b'), "player", "revoke", pair->hostKey});
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(output.starts_with("ok ")) << output;
  // Taken after the first press has arrived, without reading further. The two presses after the
  // withdrawal must leave this number unchanged for two whole seconds.
  const std::size_t before = engine->count("feedback 4", 0ms);
  press();
  press();
  EXPECT_EQ(engine->count("feedback 4", 2s), before) << "input still reached the host";
}

TEST_F(PlayerNativeCallback, OnlyASignInSessionOutlivesTheStreamsEnd) {
  struct Row {
    const char* name;
    bool signIn;
    std::vector<std::string> changes;
  };
  const std::vector<Row> rows{
      {"sign-in screen", true, {}},
      {"desktop", false, {"Koneksi terputus"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The host closes the stream's control connection a second in; the
    // receiver reads it for game controller output, so it notices at once.
    Record record = waiting({true, row.signIn, {"--gamepad", "--close-after", "1"}});
    grant(record);
    expectAcknowledged(post(callback(*record)));
    ASSERT_TRUE(record->active);
    ASSERT_TRUE(engine->saw("closed-control", 10s));
    // The result is left unchecked on purpose of the table: the desktop row ends early with its
    // text, while the sign-in row uses the full five seconds to show that nothing is reported.
    pump([&] { return !changes.empty(); }, 5s);
    EXPECT_EQ(changes, row.changes);
    EXPECT_EQ(record->acceptsCallbacks, row.signIn);
    TearDown();
    changes.clear();
    readies.clear();
  }
}

// The connection is measured from its opening and the start from the grant: 3 s held plus 7.3 s of
// delay is 10.3 s, past the connection's ten, while 7.3 s alone stays under the start's eight.
TEST_F(PlayerNativeCallback, TheWatchdogClosingDuringASlowStartFailsTheSession) {
  // Held three seconds for the grant, then a start the host keeps waiting
  // past the connection's ten seconds (but within the start's eight).
  Record record = waiting({true, false, {"--hello-delay", "7.3"}});
  // The local variable hides the fixture's method of the same name already in its own initialiser,
  // hence the explicit this.
  auto callback = send(host, "POST /v1/zyl-cast", this->callback(*record).dump());
  pump([] { return false; }, 3s);
  grant(record);
  const Reply reply = wait(callback);
  EXPECT_EQ(reply.status, 0) << "the connection was closed before any reply";
  EXPECT_TRUE(pump([&] { return !changes.empty(); }, 10s));
  // The receiver did get its stream, so the failure of the session comes from the lost connection
  // and not from the start.
  EXPECT_TRUE(engine->saw("ready", 5s)) << "the start itself succeeded";
  EXPECT_FALSE(record->active);
  EXPECT_EQ(changes, std::vector<std::string>{"Status belum diketahui"});
  EXPECT_TRUE(readies.empty());
}

}  // namespace
}  // namespace zyl::player
