// The host dials a player: pairs with it and asks it to stream. The player
// is a real player-side local access handler over its own store, behind a
// TLS listener on loopback; it records every command it is sent, and the
// tests decide for its user through the handler. The host runs on a test
// clock, so two minutes of polling pass at once.
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <variant>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/engine/network/host_control_server.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host {

namespace host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

// What a dialogue run off the main thread ends with, as its callers run it:
// "" on success, else the error's word ("secure-control " first for the
// secure-control errors, whose words the store's errors share).
std::string outcome(std::function<void()> dialogue) {
  // The dialogue gets a thread of its own while the caller blocks in get(), so work queued for the
  // calling thread has to wait until the dialogue ends. get() rethrows here whatever the dialogue
  // threw, which is how the error's word reaches the test.
  auto done = std::async(std::launch::async, std::move(dialogue));
  try {
    done.get();
  } catch (const ZYLSecureControlError& error) {
    return std::string("secure-control ") + error.what();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

using Script = std::function<void(const Json& request, Json& reply)>;

// The player's side: its own store and local access handler behind a TLS
// listener on loopback, recording every envelope it is sent. `script` runs
// after each answer and may decide for the player's user or change the reply.
class TestPlayer {
 public:
  // `identity` is held by reference in the parameters callback, so it must outlive the player. The
  // fixture declares its identity before the player and therefore destroys it after.
  TestPlayer(const test::HostIdentity& identity, const std::filesystem::path& root)
      : store(std::make_shared<ZYLLocalStore>("player-1", identity.fingerprint(), "player", root)),
        server_([this](const Json& request, const std::string& key, const std::string& address,
                       const std::string&) { return answer(request, key, address); },
                [&identity] { return identity.parameters(); }, "127.0.0.1") {
    // The inputs on offer are installed before the listener starts, so no request can reach the
    // handler without them. 7 is also the mask that pairBothSides writes as the available inputs.
    access.install({.available = [] { return 7; }});
    // Port 0 lets the system pick a free port; port() reads back the one chosen, so it is only
    // valid once this has run.
    server_.start(0);
  }

  std::uint16_t port() const { return *server_.port(); }
  // Returns a copy taken under the lock, because the listener may append while a test reads.
  std::vector<Json> received() {
    std::lock_guard lock(lock_);
    return sent_;
  }
  std::vector<std::string> commands() {
    std::vector<std::string> words;
    for (const auto& envelope : received()) words.push_back(envelope.at("command"));
    return words;
  }
  // The first envelope of `command` received.
  Json first(const std::string& command) {
    for (const auto& envelope : received()) {
      if (envelope.at("command") == command) return envelope;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so an empty object is returned in
    // place of the missing envelope.
    ADD_FAILURE() << "no " << command;
    return Json::object();
  }

  const std::shared_ptr<ZYLLocalStore> store;
  // Another device keeps its own time: the host's test clock does not move
  // the player's decision window.
  ZYLLocalAccess access{store, [] {
                          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                              .count();
                        }};
  // No lock guards this, so it is set before the dialogue that will trigger it starts. When empty,
  // the handler's answers go out unchanged.
  Script script;

 private:
  Json answer(const Json& request, const std::string& key, const std::string& address) {
    {
      // The envelope is recorded before it is handled, so a command the handler refuses is still
      // counted. The lock covers the append alone and is not held while the handler or the script
      // runs.
      std::lock_guard lock(lock_);
      sent_.push_back(request);
    }
    Json reply = access.handle(request, key, address);
    // The script runs after the handler, so a request it wants to decide already exists. The reply
    // was built before that decision and still says "pending"; the host learns of the decision
    // from its next "pairingStatus".
    if (script) script(request, reply);
    return reply;
  }

  std::mutex lock_;
  std::vector<Json> sent_;
  HostControlServer server_;  // last: stopped before the rest goes
};

// Only the commands that open a request count. Inspections, status polls, commits and cancels do
// not, which lets the failure test find the request that a cancel belongs to.
bool isRequest(const Json& envelope) {
  const std::string command = envelope.at("command");
  return command == "requestPairing" || command == "requestFirstStream" || command == "requestStream";
}

// Runs `step` on the reply to the first envelope of `command`.
Script on(std::string command, std::function<void(Json& reply)> step) {
  // Copying a std::function copies its lambda, so the flag sits behind a shared pointer and all
  // copies use the same one. Without it the step would run again on every repeat, such as each
  // "pairingStatus" poll.
  return [command, step, done = std::make_shared<bool>(false)](const Json& request, Json& reply) {
    if (request.at("command") != command || *done) return;
    *done = true;
    step(reply);
  };
}

class HostServicePairing : public HostServiceFixture {
 protected:
  void SetUp() override { begin(); }
  void TearDown() override { end(); }

  // A started host with a store of its own, a player with a store of its
  // own, an open fence and the test clock.
  void begin() {
    // The counter gives each round new store folders. SetUp makes round 1, so a table's first
    // again() opens "Local-2" and "Player-2", and no pairing carries over from an earlier case.
    const std::string round = std::to_string(++rounds);
    auto settings = options();
    settings.identity = [this]() -> const ZYLDeviceIdentity& { return own; };
    settings.localStoreRoot = folder.path() / ("Local-" + round);
    settings.desktop.leases =
        lease_test::environment(folder.path() / "Desktop", lease_test::displays(), own.publicKeyHash());
    // The shift is read on every call, so storing a new dpiShift makes the display look changed to
    // a host that is already running. It is atomic because a script stores it while answering the
    // player's connection, as the host may be reading it.
    settings.system.geometry = [this](std::uint32_t display) {
      auto geometry = lease_test::record().geometry;
      geometry.display = display;
      geometry.dpi += dpiShift.load();
      return geometry;
    };
    // Clears the shift an earlier case may have left, so the new host starts from the unshifted
    // geometry.
    dpiShift = 0;
    service = HostService::create(settings);
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    // This is a second store object over the service's own folder, under the same host id and key.
    // Through it the tests see what the service saved and can plant or revoke records behind its
    // back. It needs the service's id, so the service is created first.
    hostStore = std::make_unique<ZYLLocalStore>(service->hostID(), own.publicKeyHash(), "host", *settings.localStoreRoot);
    playerSide = std::make_unique<TestPlayer>(player, folder.path() / ("Player-" + round));
    fence = smart::ZYLSmartFence::make();
    clock.emplace();
  }
  // The player goes first: once its listener has stopped, no script can touch the service, the
  // host's store or the fence. The main queue is drained after the service is released, so
  // leftover callbacks run now and not in the next case. The test clock is removed last.
  void end() {
    playerSide.reset();
    releaseService();
    mainQueue.runPending();
    clock.reset();
  }
  // Every case of a table starts from nothing.
  void again() {
    end();
    begin();
  }

  // The player's user accepts each request as it arrives, granting what was
  // asked, then `then` runs.
  Script acceptingAtOnce(Script then = {}) {
    // `then` is captured by value and runs for every command, not only for requests, so a script
    // made with on() can be chained to act on a later reply.
    return [this, then](const Json& request, Json& reply) {
      // A paired player that joins automatically answers without "pending", and then there is
      // nothing left to decide.
      if (isRequest(request) && reply.at("state") == "pending") {
        playerSide->access.decide(request.at("requestId").get<std::string>(), true,
                                  ZYLLocalInputFlags::mask(request.at("inputDevices")));
      }
      if (then) then(request, reply);
    };
  }

  // A pairing both sides already hold: the host's record about the player
  // (granting `inputs`, under `key`) and the player's about the host.
  ZYLLocalRecord pairBothSides(int inputs, bool autoJoin = true, const std::string& key = "") {
    // Both records carry the same pairId, while each has a revision of its own. The host's record
    // names the player's revision as its remoteRevision; the player's record leaves that field
    // empty.
    const std::string pairId = wire::nonce();
    const std::string playerRevision = wire::nonce();
    const Json seven = ZYLLocalInputFlags::json(7);
    auto& store = *playerSide->store;
    // The epoch and the binding come from the same store that accepts the record; the host's
    // record below is built from the host's store in the same way.
    store.accept(ZYLLocalRecord::parse(Json{{"version", 3},
                                            {"id", service->hostID()},
                                            {"key", own.publicKeyHash()},
                                            {"name", "Meja kerja"},
                                            {"address", "127.0.0.1"},
                                            {"platform", "linux"},
                                            {"peerRole", "host"},
                                            {"localRole", "player"},
                                            {"pairId", pairId},
                                            {"revision", playerRevision},
                                            {"inputDevices", ZYLLocalInputFlags::json(inputs)},
                                            {"autoJoin", autoJoin},
                                            {"revoked", false},
                                            {"remoteRevision", ""},
                                            {"availableInputs", seven},
                                            {"epoch", store.epoch()}}),
                 store.binding(service->hostID()));
    // `autoJoin` only affects the player's record, and the host's is always false. An empty `key`
    // means the player's real fingerprint; the refusal tests pass another to make the stored key
    // disagree with the one presented. The accepted record is returned, so a test can hand it to
    // the service as the one it expects.
    return hostStore->accept(ZYLLocalRecord::parse(Json{{"version", 3},
                                                        {"id", "player-1"},
                                                        {"key", key.empty() ? player.fingerprint() : key},
                                                        {"name", "Ruang tamu"},
                                                        {"address", "127.0.0.1"},
                                                        {"platform", "linux"},
                                                        {"peerRole", "player"},
                                                        {"localRole", "host"},
                                                        {"pairId", pairId},
                                                        {"revision", wire::nonce()},
                                                        {"inputDevices", ZYLLocalInputFlags::json(inputs)},
                                                        {"autoJoin", false},
                                                        {"revoked", false},
                                                        {"remoteRevision", playerRevision},
                                                        {"availableInputs", seven},
                                                        {"epoch", hostStore->epoch()}}),
                             hostStore->binding("player-1"));
  }

  std::string generation() const { return service->currentDesktopSource().generation(); }

  // The player's "requestSession" naming `intent`, sent over mutual TLS on
  // the host's control port: the host's reply, none when it refused.
  std::optional<Json> requestSession(const std::string& intent, int inputs) {
    // The lookup goes by the player's key. Without a record there is no pairId or revision to
    // send, so the result is the same as for a refusal.
    const auto record = hostStore->find(player.fingerprint());
    if (!record) return std::nullopt;
    Json payload = wire::envelope("requestSession", "player-1");
    payload.update({{"receiverName", "Laptop"},
                    {"clientRequestId", std::string(32, 'c')},
                    {"sourceId", "default"},
                    {"sourceGeneration", generation()},
                    {"scopes", {{"video", true}, {"audio", true}, {"input", true}}}});
    // The session request travels as the payload of a "desktop" envelope. The outer envelope
    // carries the pairing's id and revision, the inputs and the intent; the inner one describes
    // the receiver, the source and the scopes.
    Json envelope = ZYLLocalAccess::envelope("desktop", wire::nonce(), wire::nonce(), "player-1", "player",
                                             service->hostID(), own.publicKeyHash());
    envelope.update({{"pairId", record->pairId},
                     {"revision", record->revision},
                     {"payload", payload},
                     {"inputDevices", ZYLLocalInputFlags::json(inputs)},
                     {"streamIntent", intent}});
    ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(own.publicKeyHash()));
    connection.start(10s);
    // Messages are single lines of JSON, so the newline ends the request.
    connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
    // Only reading and parsing are covered: a closed connection, a timeout or an empty line counts
    // as a refusal. A failure to connect or send still throws and fails the test.
    try {
      const auto line = test::textOf(connection.readLine(65536, 10s));
      if (!line.empty()) return Json::parse(line);
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  // The host's own identity, the one its outgoing connections present.
  const ZYLDeviceIdentity& own = test::loadedHostIdentity();
  const test::HostIdentity player;
  int rounds = 0;
  std::atomic<int> dpiShift = 0;
  std::unique_ptr<ZYLLocalStore> hostStore;  // the host's store, opened beside the service's
  std::unique_ptr<TestPlayer> playerSide;
  std::shared_ptr<smart::ZYLSmartFence> fence;
  std::optional<platform::ScopedTestClock> clock;
};

TEST_F(HostServicePairing, PairingByAddressStoresThePlayerUnderTheKeyItPresented) {
  playerSide->script = acceptingAtOnce();
  std::optional<ZYLLocalRecord> stored;
  EXPECT_EQ(outcome([&] { stored = service->pairLocal("127.0.0.1", playerSide->port(), std::nullopt, std::nullopt, *fence); }),
            "");
  // The user accepts while "requestPairing" is being answered, but that reply still says
  // "pending", so exactly one poll follows to collect the decision.
  EXPECT_EQ(playerSide->commands(), (std::vector<std::string>{"inspect", "requestPairing", "pairingStatus"}));
  // The host was given only an address, so it inspects with an empty target. The request that
  // follows can name "player-1", the id learned from that answer.
  EXPECT_EQ(playerSide->first("inspect").at("targetId"), "");
  const Json request = playerSide->first("requestPairing");
  EXPECT_EQ(request.at("label"), HostService::wireHostName(discoveryHostName()));
  EXPECT_EQ(request.at("platform"), "linux");
  // Pairing alone asks for no inputs, hence mask 0.
  EXPECT_EQ(request.at("inputDevices"), ZYLLocalInputFlags::json(0));
  EXPECT_EQ(request.at("targetId"), "player-1");
  const Json poll = playerSide->first("pairingStatus");
  EXPECT_EQ(poll.at("requestId"), request.at("requestId"));
  EXPECT_EQ(poll.at("nonce"), request.at("nonce"));

  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->id, "player-1");
  EXPECT_EQ(stored->key, player.fingerprint());
  // With no earlier record to take a name from, the address serves as the name and the platform
  // stays "unknown".
  EXPECT_EQ(stored->name, "127.0.0.1");
  EXPECT_EQ(stored->platform, "unknown");
  // Read through the second store object, so this shows the record was saved and not merely
  // returned.
  EXPECT_EQ(hostStore->find(player.fingerprint()), stored);
  EXPECT_EQ(stored->pairId, playerSide->store->find(own.publicKeyHash())->pairId);
}

TEST_F(HostServicePairing, APairedPlayerGivenAFirstSourceIsOnlyAskedToPairAgain) {
  const ZYLLocalRecord record = pairBothSides(3);
  int firstStreams = 0;
  // A source, inputs 3 and a first-stream callback are all passed, yet the record decides the
  // path: a plain "requestPairing" with mask 0 and no source goes out, and the callback stays
  // unused. The player already holds the pairing, so no script has to accept and no poll is
  // needed.
  EXPECT_EQ(outcome([&] {
              service->pairLocal("127.0.0.1", playerSide->port(), record, std::nullopt, *fence,
                                 service->currentDesktopSource(), 3,
                                 [&](const std::string&, const std::string&, double) { ++firstStreams; });
            }),
            "");
  EXPECT_EQ(playerSide->commands(), (std::vector<std::string>{"inspect", "requestPairing"}));
  const Json request = playerSide->first("requestPairing");
  EXPECT_EQ(request.at("inputDevices"), ZYLLocalInputFlags::json(0));
  EXPECT_FALSE(request.contains("sourceGeneration"));
  EXPECT_EQ(firstStreams, 0);
}

// Both ways to a committed stream, then the player's session request naming
// the intent on the host's control port.
TEST_F(HostServicePairing, AStreamRequestIsCommittedAndItsIntentOpensThePlayersSession) {
  struct Case {
    const char* name;
    bool paired;
    std::vector<std::string> commands;
    const char* request;  // whose id and nonce the commit carries
  };
  // The paired player confirms the pairing and accepts the stream in its direct replies, so there
  // is no poll. The new player's first reply is "pending", which adds one "pairingStatus". For the
  // paired player the commit must carry the id of "requestStream", not that of the earlier
  // "requestPairing".
  const Case cases[] = {
      {"paired player accepting at once", true, {"inspect", "requestPairing", "requestStream", "commitStream"},
       "requestStream"},
      {"new player accepting the first stream", false,
       {"inspect", "requestFirstStream", "pairingStatus", "commitStream"}, "requestFirstStream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    std::optional<ZYLLocalRecord> record;
    // Must come after again(), which replaces both stores.
    if (c.paired) record = pairBothSides(3);
    playerSide->script = acceptingAtOnce();
    EXPECT_EQ(outcome([&] {
                service->requestLocalStream("127.0.0.1", playerSide->port(), record, std::nullopt, generation(), 3,
                                            *fence);
              }),
              "");
    EXPECT_EQ(playerSide->commands(), c.commands);
    const Json request = playerSide->first(c.request);
    const Json commit = playerSide->first("commitStream");
    EXPECT_EQ(commit.at("requestId"), request.at("requestId"));
    EXPECT_EQ(commit.at("nonce"), request.at("nonce"));
    EXPECT_EQ(request.at("inputDevices"), ZYLLocalInputFlags::json(3));
    EXPECT_EQ(request.at("sourceId"), "default");
    EXPECT_EQ(request.at("sourceGeneration"), generation());
    EXPECT_EQ(request.at("sourceName"), "Display 1");
    EXPECT_EQ(request.at("sourceWidth"), 2560);
    EXPECT_EQ(request.at("sourceHeight"), 1440);

    // The request's id doubles as the intent's id, so the player can name the intent without being
    // sent anything more.
    const std::string intent = request.at("requestId");
    ASSERT_TRUE(service->localIntent(intent).has_value());
    EXPECT_EQ(service->localIntent(intent)->inputs, 3);
    const auto reply = requestSession(intent, 3);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("state"), "authorized");
    // Once the session is authorized, the intent is tied to the clientRequestId that
    // requestSession sent, 32 times 'c'.
    EXPECT_EQ(service->localIntent(intent)->client, std::string(32, 'c'));
  }
}

// Once a request went out, every way the dialogue fails withdraws it at the
// player under the request's own id and nonce, and leaves no intent.
TEST_F(HostServicePairing, FailuresAfterTheRequestWentOutCancelIt) {
  enum class Dialogue { pair, stream };
  struct Case {
    const char* name;
    bool paired;
    bool autoJoin;  // the player's record accepts streams without asking
    Dialogue dialogue;
    // A factory, called after again(), so that each case gets a fresh run-once flag. The lambdas
    // reach the fence, service and stores through `this` and so act on the current round's
    // objects.
    std::function<Script()> script;
    std::string code;
    // A request sent as "requestFirstStream" is withdrawn by "cancelFirstStream"; both
    // "requestPairing" and "requestStream" are withdrawn by "cancelPairing".
    std::string cancel;
  };
  // In the first case nobody decides, so the host polls until its time runs out. The display case
  // sets autoJoin to false so that "requestStream" has to wait for the user, and the geometry
  // changes during that wait.
  const Case cases[] = {
      {"pending past 120 s", false, true, Dialogue::stream, [] { return Script(); }, "pending", "cancelFirstStream"},
      {"fence closed while waiting", false, true, Dialogue::pair,
       [this] { return on("pairingStatus", [this](Json&) { fence->close(); }); }, "request_ended", "cancelPairing"},
      {"fewer inputs granted", false, true, Dialogue::stream,
       [this] {
         // The host asks for mask 3 and the user grants it, but the poll's reply is rewritten to
         // grant 1. The host must refuse the smaller grant rather than stream with it.
         return acceptingAtOnce(
             on("pairingStatus", [](Json& reply) { reply["inputDevices"] = ZYLLocalInputFlags::json(1); }));
       },
       "scope_denied", "cancelFirstStream"},
      {"display changed while waiting", true, false, Dialogue::stream,
       [this] { return on("requestStream", [this](Json&) { dpiShift = 48; }); }, "request_ended", "cancelPairing"},
      {"quit begun while waiting", false, true, Dialogue::pair,
       [this] { return on("pairingStatus", [this](Json&) { service->freezeForQuit(std::nullopt, {}); }); },
       "request_ended", "cancelPairing"},
      {"commit refused", true, true, Dialogue::stream,
       [] { return on("commitStream", [](Json& reply) { reply["state"] = "expired"; }); }, "request_ended",
       "cancelPairing"},
      {"pairing revoked here while the player committed", true, true, Dialogue::stream,
       [this] {
         // The player has already handled the commit when this revokes the host's record, so a
         // commit accepted by the player is not enough: the host still has to end the request.
         return on("commitStream", [this](Json&) {
           hostStore->policy(*hostStore->find(player.fingerprint()), false, 0, true);
         });
       },
       "request_ended", "cancelPairing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    std::optional<ZYLLocalRecord> record;
    if (c.paired) record = pairBothSides(3, c.autoJoin);
    playerSide->script = c.script();
    // Read after again(), which installs a new test clock, so start and end are measured on the
    // same clock.
    const double start = platform::uptimeSeconds();
    EXPECT_EQ(outcome([&] {
                if (c.dialogue == Dialogue::pair) {
                  service->pairLocal("127.0.0.1", playerSide->port(), record, std::nullopt, *fence);
                } else {
                  service->requestLocalStream("127.0.0.1", playerSide->port(), record, std::nullopt, std::nullopt, 3,
                                              *fence);
                }
              }),
              c.code);

    const auto envelopes = playerSide->received();
    ASSERT_FALSE(envelopes.empty());
    // The cancel has to be the very last envelope; a poll or commit sent after it would fail here.
    const Json& cancel = envelopes.back();
    EXPECT_EQ(cancel.at("command"), c.cancel);
    // Searches from the end because a paired stream dialogue sends "requestPairing" and then
    // "requestStream", and the cancel must match the later one.
    const auto request = std::find_if(envelopes.rbegin(), envelopes.rend(), isRequest);
    ASSERT_NE(request, envelopes.rend());
    EXPECT_EQ(cancel.at("requestId"), request->at("requestId"));
    EXPECT_EQ(cancel.at("nonce"), request->at("nonce"));
    EXPECT_EQ(service->localIntent(request->at("requestId")), std::nullopt);
    if (c.code == "pending") {
      EXPECT_GE(platform::uptimeSeconds() - start, 120);
    }
  }
}

// Checks that fail before any request is sent: nothing to withdraw.
TEST_F(HostServicePairing, RefusalsBeforeAnyRequestSendNoneOfIt) {
  struct Case {
    const char* name;
    std::function<void()> dialogue;  // run off the main thread
    const char* code;
    std::vector<std::string> commands;
  };
  // The expected record is supplied by a function, since it can only be made once again() has
  // opened the case's stores. It runs inside the dialogue, just before the call.
  const auto pairWith = [this](std::function<std::optional<ZYLLocalRecord>()> expected,
                               std::optional<std::string> expectedID = std::nullopt) {
    return [this, expected, expectedID] {
      service->pairLocal("127.0.0.1", playerSide->port(), expected(), expectedID, *fence);
    };
  };
  // The planted record grants mask 1. Asking for 1 therefore passes the input check and leaves the
  // unknown source to fail, while asking for 3 goes beyond the grant.
  const auto streamWith = [this](std::optional<std::string> source, int inputs) {
    return [this, source, inputs] {
      service->requestLocalStream("127.0.0.1", playerSide->port(), pairBothSides(1), std::nullopt, source, inputs,
                                  *fence);
    };
  };
  // An empty command list means the host gave up before the player received anything; {"inspect"}
  // marks the checks that need the player's answer first.
  const Case cases[] = {
      {"a record under the player's id with another key",
       pairWith([this] {
         // The record is planted but not passed as expected, so the host cannot connect the
         // address with it until "inspect" returns the id "player-1". The pin case below passes
         // the same kind of record, and there the host stops before any command arrives.
         pairBothSides(3, true, std::string(64, 'c'));
         return std::nullopt;
       }),
       "secure-control identity_changed", {"inspect"}},
      {"the expected record at another address",
       pairWith([this] {
         auto record = pairBothSides(3);
         record.address = "127.0.0.2";
         return record;
       }),
       "trust_changed", {}},
      {"the expected record changed since",
       pairWith([this] {
         auto record = pairBothSides(3);
         record.name = "Dapur";
         return record;
       }),
       "trust_changed", {}},
      {"the player paired here while it was inspected",
       [this] {
         // The script is set inside the dialogue because again() has just replaced the player. It
         // plants the pairing while "inspect" is being answered, after the host began without a
         // record and before it could send a request.
         playerSide->script = on("inspect", [this](Json&) { pairBothSides(3); });
         service->pairLocal("127.0.0.1", playerSide->port(), std::nullopt, std::nullopt, *fence);
       },
       "trust_changed", {"inspect"}},
      {"the player presents a key other than the pin",
       pairWith([this] { return pairBothSides(3, true, std::string(64, 'c')); }), "secure-control identity_changed",
       {}},
      {"the source the user saw is gone", streamWith(std::string(32, 'f'), 1), "source_changed", {}},
      {"inputs the record does not grant", streamWith(std::nullopt, 3), "scope_denied", {}},
      {"inputs the host does not offer", streamWith(std::nullopt, 8), "scope_denied", {}},
      {"local access not prepared",
       [this] {
         // This host comes from the plain options and is neither armed nor started, unlike the
         // fixture's own service.
         const auto idle = HostService::create(options());
         idle->pairLocal("127.0.0.1", playerSide->port(), std::nullopt, std::nullopt, *fence);
       },
       "local_not_ready", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    EXPECT_EQ(outcome(c.dialogue), c.code);
    EXPECT_EQ(playerSide->commands(), c.commands);
  }
}

TEST_F(HostServicePairing, TheBackgroundFormsCompleteOnTheMainQueue) {
  playerSide->script = acceptingAtOnce();
  std::optional<std::variant<ZYLLocalRecord, std::exception_ptr>> paired;
  // Results arrive through the main queue, so this test pumps the queue instead of blocking in
  // outcome(). The fence is passed as a shared pointer, since the call returns before the dialogue
  // has finished.
  service->pairLocal("127.0.0.1", playerSide->port(), std::nullopt, std::nullopt, fence,
                     [&](std::variant<ZYLLocalRecord, std::exception_ptr> result) {
                       EXPECT_TRUE(platform::MainQueue::isCurrent());
                       paired = std::move(result);
                     });
  ASSERT_TRUE(pumpUntil([&] { return paired.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<ZYLLocalRecord>(*paired));
  EXPECT_EQ(std::get<ZYLLocalRecord>(*paired).key, player.fingerprint());

  // Two levels are needed: an empty optional means the callback has not run yet, while a null
  // exception pointer inside it would mean success.
  std::optional<std::exception_ptr> streamed;
  // Closed before the stream request begins, so the request must end with an error, and that error
  // too has to arrive on the main queue.
  fence->close();
  service->requestLocalStream("127.0.0.1", playerSide->port(), std::get<ZYLLocalRecord>(*paired), std::nullopt,
                              std::nullopt, 0, fence, [&](std::exception_ptr error) {
                                EXPECT_TRUE(platform::MainQueue::isCurrent());
                                streamed = error;
                              });
  ASSERT_TRUE(pumpUntil([&] { return streamed.has_value(); }));
  // Rethrowing inside outcome() turns the stored exception into the same words the blocking tests
  // compare.
  EXPECT_EQ(outcome([&] { std::rethrow_exception(*streamed); }), "request_ended");
}

}  // namespace
}  // namespace host_service_test
}  // namespace zyl::host
