/*
 * Runs the player's pairing attempt on a test main queue against a scripted host on loopback, then
 * checks the phase, the detail text, the callbacks and the exact lines the host received. A test
 * builds a connection with `make`, starts it with `connect` and pumps the queue through `finish`
 * or `runUntil` until the attempt stops running. The usual path is an inspect, then one request,
 * then status polls that repeat the request's id and nonce. A withdrawal can reach the host after
 * the attempt has ended, so tests that count lines first wait for it and then let the queue
 * settle.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/peer/tests/support/scripted_host.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Phase = PlayerPeerConnection::Phase;
using test::ScriptedHost;
template <class T = void>
using Task = platform::MainTask<T>;
using Draft = std::optional<int>;

// A draft that is settled at once. The number is a set of input flags: 3 goes out as
// `ZYLLocalInputFlags::json(3)` in the first stream request.
Task<Draft> answerWith(Draft answer) { co_return answer; }
// A draft that stays open until the shot is resolved. The shot is taken by value, so the suspended
// coroutine keeps its own copy.
Task<Draft> waitFor(platform::OneShot<Draft> shot) { co_return co_await shot; }

std::string command(const Json& envelope) { return envelope.value("command", ""); }
// Polls count as requests here, while inspect and the two cancel commands do not.
bool isRequest(const Json& envelope) {
  return command(envelope) == "requestPairing" || command(envelope) == "requestFirstStream" ||
         command(envelope) == "pairingStatus";
}

// Answers inspect with "ready" and every request and poll with `state`.
ScriptedHost::Script answering(const std::string& state, std::function<void(Json&, const Json&, const std::string&)>
                                                             extra = {}) {
  // The state and the extra are captured by value because the script outlives this call.
  // Withdrawals get `state` as well, since inspect is the sole exception.
  return [state, extra](const Json& envelope, std::size_t, const std::string& playerKey) -> std::optional<std::string> {
    Json reply = ScriptedHost::reply(envelope, command(envelope) == "inspect" ? "ready" : state, playerKey);
    // Runs after the state is set, so an extra can read it and add fields to match, such as a
    // record for an accepted reply.
    if (extra && command(envelope) != "inspect") extra(reply, envelope, playerKey);
    return ScriptedHost::line(reply);
  };
}

// Gives each test its own folder, key folder and defaults, so no pairing leaks from one test to
// the next. The callbacks capture `this` and append to the vectors, so an attempt should have
// ended before the fixture goes away. Tests that compare `statuses` in a loop clear it for each
// row.
class PlayerPeerTest : public ::testing::Test {
 protected:
  // Connections made within one test share the defaults and the Desktop folder, so a later one
  // finds the record an earlier one stored.
  std::shared_ptr<PlayerPeerConnection> make(std::uint16_t port, const std::string& address = "127.0.0.1") {
    PlayerComputer computer;
    computer.id = "computer-1";
    computer.name = "Studio";
    computer.address = address;
    computer.platform = "linux";
    computer.controlPort = port;
    return PlayerPeerConnection::create(
        computer, defaults, std::string(PlayerPeerConnection::kPlayerNamespace), folder.path() / "Desktop",
        [this](const std::string& text) { statuses.push_back(text); },
        [this](const std::string& id) { pairedWith.push_back(id); });
  }

  // Without a draft the player sends `requestPairing`; with one, and no record held for the host,
  // it sends `requestFirstStream`.
  void connect(const std::shared_ptr<PlayerPeerConnection>& peer, PlayerPeerConnection::FirstDraft draft = {}) {
    peer->connect(std::move(draft), [this](const DesktopTarget& target) { completed.push_back(target); });
  }

  // Runs the main queue until `done`, moving a test clock along when given.
  void runUntil(const std::function<bool()>& done, platform::ScopedTestClock* clock = nullptr) {
    // The limit is real time even when a test clock is passed, so a stuck attempt ends the wait.
    // The assertion leaves just this function, and the caller goes on to its own checks.
    const auto limit = std::chrono::steady_clock::now() + 40s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      queue.runPending();
      // Each pass moves the test clock 50 ms for about 1 ms of real time, so a long deadline
      // passes quickly.
      if (clock) clock->advance(50ms);
      std::this_thread::sleep_for(1ms);
    }
    // One more pass delivers what was queued while `done` was turning true.
    queue.runPending();
  }
  // Covers the attempt itself, not a withdrawal still on its way to the host; tests wait for that
  // separately.
  void finish(const std::shared_ptr<PlayerPeerConnection>& peer) {
    runUntil([&] { return !peer->running(); });
  }
  // Lets stray withdrawals arrive before counting them.
  void settle() {
    // An exact count needs this pause: waiting for the first withdrawal would not show a second
    // one arriving just after it.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until) {
      queue.runPending();
      std::this_thread::sleep_for(2ms);
    }
  }

  // The player's own store, opened as the connection opens it.
  std::shared_ptr<host::ZYLLocalStore> playerStore() {
    // Uses the same device id, key namespace and folder as `make`, so records written here are the
    // ones the connection reads. It may run before `make`, because the id is stored on first use
    // and stays the same.
    const core::ZYLDeviceIdentity identity(PlayerPeerConnection::kPlayerNamespace);
    return std::make_shared<host::ZYLLocalStore>(PlayerPeerConnection::localDeviceID(defaults), identity.fingerprint(),
                                                 "player", folder.path() / "Desktop");
  }

  // Declared first because the members below take paths from it while they are constructed; it is
  // also destroyed last.
  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  platform::TestMainQueue queue;
  platform::UserDefaults defaults{"com.zyl.test.player", folder.path() / "defaults"};
  std::vector<std::string> statuses;
  std::vector<std::string> pairedWith;
  std::vector<DesktopTarget> completed;
};

TEST_F(PlayerPeerTest, LocalDeviceIDIsAStoredUpperCaseUUID) {
  const std::string id = PlayerPeerConnection::localDeviceID(defaults);
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
  EXPECT_EQ(PlayerPeerConnection::localDeviceID(defaults), id);
  EXPECT_EQ(defaults.string("player.deviceID"), id);
}

TEST_F(PlayerPeerTest, PairingAcceptedAfterPendingStoresTheRecord) {
  ScriptedHost host([](const Json& envelope, std::size_t index, const std::string& key) {
    // Inspect gets "ready", the request gets "pending" and the first poll gets "accepted", which
    // makes the three lines checked below.
    const std::string state = command(envelope) == "pairingStatus" ? "accepted" : "pending";
    auto script = answering(state, [](Json& reply, const Json& request, const std::string& playerKey) {
      // The extra also runs for the pending reply, which must go out without a record.
      if (reply.value("state", "") == "accepted") reply["record"] = ScriptedHost::record(request, playerKey);
    });
    return script(envelope, index, key);
  });
  auto peer = make(host.port());
  connect(peer, [](const std::string&) { return answerWith(3); });  // a held binding skips the draft? none here
  // Nothing has pumped the queue yet, so `connect` itself must set the phase before it returns.
  EXPECT_EQ(*peer->phase().current(), Phase::inspecting);
  finish(peer);

  ASSERT_EQ(*peer->phase().current(), Phase::complete) << *peer->detail().current();
  EXPECT_EQ(statuses, (std::vector<std::string>{"Waiting", "Waiting for Host", ""}));
  EXPECT_EQ(pairedWith, std::vector<std::string>{"host-1"});
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_TRUE(*peer->paired().current());
  EXPECT_EQ(*peer->fingerprint().current(), host.hostKey());
  const DesktopTarget& target = completed[0];
  EXPECT_EQ(target.hostID, "host-1");
  EXPECT_EQ(target.fingerprint, host.hostKey());
  EXPECT_EQ(target.computer.verifiedDeviceID, "host-1");
  EXPECT_NO_THROW(target.check());
  ASSERT_TRUE(target.firstConsent);
  const auto lines = host.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(command(lines[0]), "inspect");
  EXPECT_EQ(lines[0].at("targetKey"), host.hostKey());
  EXPECT_EQ(command(lines[1]), "requestFirstStream");
  EXPECT_EQ(lines[1].at("platform"), "linux");
  EXPECT_EQ(lines[1].at("inputDevices"), host::ZYLLocalInputFlags::json(3));
  EXPECT_FALSE(lines[1].at("label").get<std::string>().empty());
  EXPECT_EQ(command(lines[2]), "pairingStatus");
  // The poll names the request by the same id and nonce and leaves out the descriptive fields,
  // which were sent once.
  EXPECT_EQ(lines[2].at("requestId"), lines[1].at("requestId"));
  EXPECT_EQ(lines[2].at("nonce"), lines[1].at("nonce"));
  EXPECT_FALSE(lines[2].contains("label") || lines[2].contains("platform") || lines[2].contains("inputDevices"));
  EXPECT_EQ(target.firstConsent->id, lines[1].at("requestId"));
  EXPECT_EQ(target.firstConsent->nonce, lines[1].at("nonce"));
  // The draft asked for 3, but the accepted reply adds no `inputDevices` of its own. Expecting 0
  // shows that the consent is not copied from the request.
  EXPECT_EQ(target.firstConsent->inputs, 0);
  EXPECT_EQ(host.linesWith("cancelFirstStream"), 0u);

  // A paired connection goes on showing session statuses; a second attempt
  // with the record held asks for a pairing without the draft.
  peer->desktopStatus("Tersambung");
  EXPECT_EQ(statuses.back(), "Tersambung");
}

TEST_F(PlayerPeerTest, HeldBindingAsksForPairingWithoutTheDraft) {
  ScriptedHost host(answering("accepted", [](Json& reply, const Json& request, const std::string& playerKey) {
    reply["record"] = ScriptedHost::record(request, playerKey);
    if (command(request) == "requestFirstStream") reply["inputDevices"] = host::ZYLLocalInputFlags::json(1);
  }));
  // Round 0 holds no record, so the draft runs, a first stream is requested and the target carries
  // a consent. The record stored then makes round 1 send `requestPairing`, with no draft and no
  // consent.
  for (int round = 0; round < 2; ++round) {
    auto peer = make(host.port());
    bool drafted = false;
    connect(peer, [&drafted](const std::string&) {
      drafted = true;
      return answerWith(1);
    });
    finish(peer);
    ASSERT_EQ(*peer->phase().current(), Phase::complete) << *peer->detail().current();
    EXPECT_EQ(drafted, round == 0);
    EXPECT_EQ(completed.back().firstConsent.has_value(), round == 0);
  }
  EXPECT_EQ(host.linesWith("requestPairing"), 1u);
}

TEST_F(PlayerPeerTest, FirstStreamGrantWithinTheRequest) {
  ScriptedHost host(answering("accepted", [](Json& reply, const Json& request, const std::string& playerKey) {
    // The grant of 1 lies within the requested 3 (3 & 1 is 1), so it is accepted and the consent
    // holds 1, not 3.
    reply["record"] = ScriptedHost::record(request, playerKey, 1);
    reply["inputDevices"] = host::ZYLLocalInputFlags::json(1);
  }));
  auto peer = make(host.port());
  connect(peer, [](const std::string&) { return answerWith(3); });
  finish(peer);
  ASSERT_EQ(*peer->phase().current(), Phase::complete) << *peer->detail().current();
  ASSERT_TRUE(completed.at(0).firstConsent);
  EXPECT_EQ(completed[0].firstConsent->inputs, 1);
  const auto lines = host.lines();
  EXPECT_EQ(completed[0].firstConsent->id, lines.at(1).at("requestId"));
  EXPECT_EQ(completed[0].firstConsent->nonce, lines.at(1).at("nonce"));
}

struct EndRow {
  std::string state;
  std::string detail;
};

TEST_F(PlayerPeerTest, EveryUnsuccessfulAnswerFailsAndWithdrawsOnce) {
  // "accepted" belongs with the failures because this script adds no record to it, and an
  // acceptance without one breaks the contract.
  const std::vector<EndRow> rows{{"declined", "Permintaan ditolak"}, {"expired", "Permintaan kedaluwarsa"},
                                 {"revoked", "Akses berakhir"},     {"cancelled", "Batal"},
                                 {"weird", "invalid_contract"},     {"", "invalid_contract"},
                                 {"accepted", "invalid_contract"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.state);
    statuses.clear();
    ScriptedHost host(answering(row.state));
    auto peer = make(host.port());
    connect(peer);
    finish(peer);
    // The withdrawal may arrive after the attempt has stopped, so it is awaited first; `settle`
    // then gives a duplicate time to show up.
    runUntil([&] { return host.linesWith("cancelPairing") >= 1; });
    settle();
    EXPECT_EQ(*peer->phase().current(), Phase::failed);
    EXPECT_EQ(*peer->detail().current(), row.detail);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Waiting", row.detail}));
    EXPECT_TRUE(completed.empty());
    const auto lines = host.lines();
    // Inspect, `requestPairing` and `cancelPairing`: a final answer to the request itself leaves
    // nothing to poll. The withdrawal must carry the request's id and nonce.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(host.linesWith("cancelPairing"), 1u);
    EXPECT_EQ(lines[2].at("requestId"), lines[1].at("requestId"));
    EXPECT_EQ(lines[2].at("nonce"), lines[1].at("nonce"));
  }
}

TEST_F(PlayerPeerTest, PendingBeyondTheDeadlineFailsAndWithdraws) {
  // Puts the waits between polls and the deadline on a clock that `runUntil` moves, so the test
  // need not sit through them in real time.
  platform::ScopedTestClock clock;
  ScriptedHost host(answering("pending"));
  auto peer = make(host.port());
  connect(peer);
  runUntil([&] { return !peer->running(); }, &clock);
  runUntil([&] { return host.linesWith("cancelPairing") >= 1; });
  settle();
  EXPECT_EQ(*peer->phase().current(), Phase::failed);
  EXPECT_EQ(*peer->detail().current(), "pending");
  // Many polls show that the player kept asking until the deadline and did not give up on an early
  // pending answer.
  EXPECT_GT(host.linesWith("pairingStatus"), 10u);
  EXPECT_EQ(host.linesWith("cancelPairing"), 1u);
}

TEST_F(PlayerPeerTest, GrantBeyondTheRequestIsScopeDenied) {
  ScriptedHost host(answering("accepted", [](Json& reply, const Json& request, const std::string& playerKey) {
    // Flag 4 shares no bit with the requested 3 (3 & 4 is 0), so the grant goes outside the
    // request.
    reply["record"] = ScriptedHost::record(request, playerKey, 4);
    reply["inputDevices"] = host::ZYLLocalInputFlags::json(4);
  }));
  auto peer = make(host.port());
  connect(peer, [](const std::string&) { return answerWith(3); });
  finish(peer);
  // The withdrawal matches the request that was sent: `cancelFirstStream` here, `cancelPairing`
  // for a plain pairing.
  runUntil([&] { return host.linesWith("cancelFirstStream") >= 1; });
  EXPECT_EQ(*peer->phase().current(), Phase::failed);
  // The engine's reply check refuses a grant outside the request before the
  // player's own scope check can.
  EXPECT_EQ(*peer->detail().current(), "invalid_contract");
  settle();
  EXPECT_EQ(host.linesWith("cancelFirstStream"), 1u);
  EXPECT_TRUE(completed.empty());
}

TEST_F(PlayerPeerTest, AnotherCertificateAfterInspectNeverGetsTheRequest) {
  ScriptedHost host(answering("pending"));
  // The inspect is connection 1, so the next step meets another identity on the same port.
  host.swapCertificateAfter(1);
  auto peer = make(host.port());
  connect(peer);
  finish(peer);
  settle();
  EXPECT_EQ(*peer->phase().current(), Phase::failed);
  EXPECT_EQ(*peer->detail().current(), "Identitas Host berubah");
  // One line in all means that neither the request nor a withdrawal was sent to the changed
  // identity.
  ASSERT_EQ(host.lines().size(), 1u);
  EXPECT_EQ(command(host.lines()[0]), "inspect");
}

TEST_F(PlayerPeerTest, AnotherStoredKeyForTheHostFailsAfterInspect) {
  ScriptedHost host(answering("pending"));
  auto store = playerStore();
  // `record` reads just the initiator's id from the envelope, so this one field is enough.
  Json remote = ScriptedHost::record(Json{{"initiatorId", store->id()}}, store->key());
  // Files "host-1" under a key other than the one the scripted host presents. The inspect reply
  // names the same id, which brings the mismatch to light before any request.
  store->remember(host::ZYLLocalRecord::parse(remote), "host-1", std::string(64, 'a'), "Studio", "127.0.0.1", "linux",
                  store->binding("host-1"));
  auto peer = make(host.port());
  connect(peer);
  finish(peer);
  settle();
  EXPECT_EQ(*peer->detail().current(), "Identitas Host berubah");
  EXPECT_EQ(host.lines().size(), 1u);
}

TEST_F(PlayerPeerTest, BindingChangedWhileTheUserDecidesSendsNoRequest) {
  ScriptedHost host(answering("pending"));
  auto store = playerStore();
  auto peer = make(host.port());
  // The draft runs between inspect and request, so storing a record here changes the binding in
  // the middle of the attempt. It uses the host's real key, so the changed binding ends the
  // attempt and not a key mismatch.
  connect(peer, [&store](const std::string& hostKey) {
    Json remote = ScriptedHost::record(Json{{"initiatorId", store->id()}}, store->key());
    store->remember(host::ZYLLocalRecord::parse(remote), "host-1", hostKey, "Studio", "127.0.0.1", "linux",
                    store->binding("host-1"));
    return answerWith(3);
  });
  finish(peer);
  settle();
  EXPECT_EQ(*peer->detail().current(), "Permintaan kedaluwarsa");
  EXPECT_EQ(host.lines().size(), 1u);
}

TEST_F(PlayerPeerTest, AddressesThatAreNotDottedIPv4FailBeforeAnyConnection) {
  ScriptedHost host(answering("pending"));
  // A name, an IPv6 address, three parts instead of four, and a part above 255 are each refused.
  // The port belongs to a live host, so an attempt to connect would show up.
  for (const std::string address : {"host.local", "::1", "10.0.0", "256.0.0.1", ""}) {
    SCOPED_TRACE(address);
    auto peer = make(host.port(), address);
    connect(peer);
    finish(peer);
    EXPECT_EQ(*peer->phase().current(), Phase::failed);
    EXPECT_EQ(*peer->detail().current(), "invalid_local_address");
  }
  settle();
  // The host counts a connection before it reads a line, so even one that sent nothing would be
  // seen.
  EXPECT_EQ(host.connections(), 0u);
}

// The stages at which the user may cancel: between two polls, with a request unanswered, and
// before any request exists.
enum class CancelAt { sleep, pendingRead, draft };

TEST_F(PlayerPeerTest, CancelEndsIdleSilentlyAndWithdrawsWhenAsked) {
  for (const auto at : {CancelAt::sleep, CancelAt::pendingRead, CancelAt::draft}) {
    SCOPED_TRACE(static_cast<int>(at));
    statuses.clear();
    // The sleep is long on a test clock that stands still.
    platform::ScopedTestClock clock;
    ScriptedHost host([at](const Json& envelope, std::size_t index, const std::string& key) -> std::optional<std::string> {
      // The cancel command is not a request to `isRequest`, so the withdrawal still gets its
      // reply.
      if (at == CancelAt::pendingRead && isRequest(envelope)) return std::nullopt;
      return answering("pending")(envelope, index, key);
    });
    // Never resolved, so in the draft row the attempt can end through `cancel` alone.
    platform::OneShot<Draft> never;
    auto peer = make(host.port());
    connect(peer, [never, at](const std::string&) { return at == CancelAt::draft ? waitFor(never) : answerWith(3); });
    // Each wait brings the attempt to its stage: a second status means a pending answer came in,
    // the host's line count shows the request arrived, and a known fingerprint means inspect is
    // done.
    switch (at) {
      case CancelAt::sleep:
        runUntil([&] { return statuses.size() == 2; });
        break;
      case CancelAt::pendingRead:
        runUntil([&] { return host.linesWith("requestFirstStream") == 1; });
        break;
      case CancelAt::draft:
        runUntil([&] { return !peer->fingerprint().current()->empty(); });
        break;
    }
    // Taken before the cancel, so the later comparison proves that cancelling reports no status.
    const auto before = statuses;
    peer->cancel();
    // Checked before the queue runs again: `cancel` sets the phase itself. The second check below
    // makes sure the ending attempt does not turn it into a failure.
    EXPECT_EQ(*peer->phase().current(), Phase::idle);
    finish(peer);
    // During the draft no request has gone out, so there is nothing to withdraw.
    if (at != CancelAt::draft) runUntil([&] { return host.linesWith("cancelFirstStream") == 1; });
    settle();
    EXPECT_EQ(*peer->phase().current(), Phase::idle);
    EXPECT_EQ(statuses, before);
    EXPECT_EQ(host.linesWith("cancelFirstStream"), at == CancelAt::draft ? 0u : 1u);
  }
}

}  // namespace
}  // namespace zyl::player

namespace zyl::player {
namespace {

// Inspect replies that break the line limits or the reply time.
TEST_F(PlayerPeerTest, SlowOrOversizedInspectRepliesFailTheStep) {
  struct Row {
    std::string name;
    std::function<std::optional<std::string>()> answer;
    std::string detail;
  };
  // 16,384 characters and the newline make 16,385 bytes, and that row ends as "disconnected". The
  // other reply is well within the size but leaves after 10.5 s of real time, so the player has
  // already timed out.
  const std::vector<Row> rows{
      {"16,385 bytes", [] { return std::string(16384, 'x') + "\n"; }, "disconnected"},
      {"after 10 s",
       [] {
         std::this_thread::sleep_for(10500ms);
         return std::string("{}\n");
       },
       "timeout"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedHost host([&row](const Json&, std::size_t, const std::string&) { return row.answer(); });
    auto peer = make(host.port());
    connect(peer);
    finish(peer);
    EXPECT_EQ(*peer->phase().current(), Phase::failed);
    EXPECT_EQ(*peer->detail().current(), row.detail);
    // The failure comes before any request, so no withdrawal follows the inspect.
    EXPECT_EQ(host.lines().size(), 1u);
  }
}

TEST_F(PlayerPeerTest, SlowTcpPeerWithoutTlsTimesOutTheConnect) {
  asio::io_context context;
  // Port 0 lets the system choose a free port, which is read back for `make`.
  asio::ip::tcp::acceptor acceptor(context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Keeps the accepted socket open and silent, so the player meets a missing handshake and not a
  // closed connection.
  asio::ip::tcp::socket held(context);
  std::thread accepting([&] {
    // The overload with an error code keeps a failed accept from throwing out of the thread, which
    // would end the process.
    std::error_code ignored;
    acceptor.accept(held, ignored);
  });
  auto peer = make(acceptor.local_endpoint().port());
  connect(peer);
  finish(peer);
  EXPECT_EQ(*peer->phase().current(), Phase::failed);
  EXPECT_EQ(*peer->detail().current(), "timeout");
  // The accept has returned once the player connected, so the join does not block.
  accepting.join();
}

}  // namespace
}  // namespace zyl::player
