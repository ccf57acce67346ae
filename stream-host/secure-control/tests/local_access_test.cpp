// The local access handler over a real host store and a real player store,
// with a clock the tests move.
#include "stream-host/secure-control/local_access.hpp"

#include <gtest/gtest.h>

#include "stream-host/secure-control/tests/local_test_support.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using test::failureOf;
using test::hex32;
using test::key64;
using State = ZYLLocalPending::State;

const std::string kHostKey = key64('a');
const std::string kPlayerKey = key64('b');

// `envelope` with `extra`'s members added or replaced.
Json with(Json envelope, const Json& extra) {
  envelope.update(extra);
  return envelope;
}

// A request identifier or nonce from a small number.
std::string id32(unsigned number) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

class LocalAccess : public testing::Test {
 protected:
  LocalAccess() {
    host.install({.available = [] { return 7; },
                  .changed = [this] { ++hostChanges; },
                  .firstSource = [this] { return desktopSource; },
                  .allowFirst = [this](const ZYLLocalPending& entry,
                                       const ZYLLocalRecord& record) { allowed.emplace_back(entry, record); },
                  .cancelFirst = [this](const std::string& id) { cancelledFirst.push_back(id); }});
    player.install({.available = [] { return 7; }, .changed = [this] { ++playerChanges; }});
  }

  // An envelope from the player to the host.
  static Json toHost(const std::string& command, unsigned request, const Json& extra = Json::object()) {
    Json envelope = ZYLLocalAccess::envelope(command, id32(request), id32(request + 1000), "player-1", "player",
                                             "host-1", kHostKey);
    envelope.update(extra);
    return envelope;
  }
  static Json pairing(int inputs) {
    return {{"label", "Ruang tamu"}, {"platform", "linux"}, {"inputDevices", ZYLLocalInputFlags::json(inputs)}};
  }
  // An envelope from the host to the player.
  static Json toPlayer(const std::string& command, unsigned request, const Json& extra = Json::object()) {
    Json envelope = ZYLLocalAccess::envelope(command, id32(request), id32(request + 1000), "host-1", "host",
                                             "player-1", kPlayerKey);
    envelope.update(extra);
    return envelope;
  }
  static Json sourceGroup(int inputs) {
    return {{"sourceId", "display-1"},   {"sourceGeneration", "7"}, {"sourceName", "Layar"},
            {"sourceWidth", 1920},       {"sourceHeight", 1080},    {"inputDevices", ZYLLocalInputFlags::json(inputs)}};
  }

  // The reply's state, or the failure's word.
  std::string toHostState(const Json& envelope, const std::string& key = kPlayerKey,
                          const std::string& address = "10.0.0.7") {
    std::string state;
    const std::string failure = failureOf([&] { state = host.handle(envelope, key, address).at("state"); });
    return failure.empty() ? state : failure;
  }
  std::string toPlayerState(const Json& envelope, const std::string& key = kHostKey) {
    std::string state;
    const std::string failure = failureOf([&] { state = player.handle(envelope, key, "10.0.0.2").at("state"); });
    return failure.empty() ? state : failure;
  }

  // The player pairs with the host: request, the user accepts `granted`.
  ZYLLocalRecord pairPlayer(unsigned request, int inputs = 3, int granted = 3) {
    EXPECT_EQ(toHostState(toHost("requestPairing", request, pairing(inputs))), "pending");
    host.decide(id32(request), true, granted);
    return *hostStore->find(kPlayerKey);
  }

  // The player's record of the host, as if the host had paired with it.
  ZYLLocalRecord hostOnPlayer(bool autoJoin) {
    Json object = test::recordObject();
    object.update({{"id", "host-1"}, {"key", kHostKey}, {"peerRole", "host"}, {"localRole", "player"},
                   {"autoJoin", autoJoin}, {"epoch", playerStore->epoch()}});
    return playerStore->accept(ZYLLocalRecord::parse(object), playerStore->binding("host-1"));
  }
  Json pairOf(const ZYLLocalRecord& record) { return {{"pairId", record.pairId}, {"revision", record.revision}}; }

  test::TempFolder folder;
  std::shared_ptr<ZYLLocalStore> hostStore =
      std::make_shared<ZYLLocalStore>("host-1", kHostKey, "host", folder.path() / "Desktop");
  std::shared_ptr<ZYLLocalStore> playerStore =
      std::make_shared<ZYLLocalStore>("player-1", kPlayerKey, "player", folder.path() / "Desktop");
  double now = 1000;
  ZYLLocalAccess host{hostStore, [this] { return now; }};
  ZYLLocalAccess player{playerStore, [this] { return now; }};
  std::string desktopSource = "generation-1";
  int hostChanges = 0;
  int playerChanges = 0;
  std::vector<std::pair<ZYLLocalPending, ZYLLocalRecord>> allowed;
  std::vector<std::string> cancelledFirst;
};

TEST_F(LocalAccess, AnswersOnlyEnvelopesAddressedToItsStore) {
  struct Case {
    const char* name;
    Json envelope;
    std::string key;
    const char* answer;
  };
  const Case cases[] = {
      {"inspect", toHost("inspect", 1), kPlayerKey, "ready"},
      {"inspect without target id", toHost("inspect", 1, {{"targetId", ""}}), kPlayerKey, "ready"},
      {"status without target id", toHost("pairingStatus", 1, {{"targetId", ""}}), kPlayerKey, "invalid_request"},
      {"another target id", toHost("inspect", 1, {{"targetId", "host-2"}}), kPlayerKey, "identity_changed"},
      {"another target key", toHost("inspect", 1, {{"targetKey", key64('c')}}), kPlayerKey, "identity_changed"},
      {"a host addressed as player",
       toHost("inspect", 1, {{"initiatorRole", "host"}, {"targetRole", "player"}}), kPlayerKey, "identity_changed"},
      {"upper-case peer key", toHost("inspect", 1), std::string(64, 'B'), "identity_changed"},
      {"short peer key", toHost("inspect", 1), key64('b').substr(1), "identity_changed"},
      {"another product", toHost("inspect", 1, {{"product", "Other"}}), kPlayerKey, "unsupported_local_contract"},
      {"unknown command", toHost("stream", 1), kPlayerKey, "unsupported_local_contract"},
      {"extra key", toHost("inspect", 1, {{"label", "x"}}), kPlayerKey, "invalid_request"},
      {"status of nothing", toHost("pairingStatus", 1), kPlayerKey, "not_found"},
      {"revoke without a pairing", toHost("revokePairing", 1, pairOf(test::record())), kPlayerKey, "pairing_required"},
  };
  for (const auto& c : cases) EXPECT_EQ(toHostState(c.envelope, c.key), c.answer) << c.name;

  const Json ready = host.handle(toHost("inspect", 1, {{"targetId", ""}}), kPlayerKey, "10.0.0.7");
  EXPECT_EQ(ready, (Json{{"product", "ZYLStreamLocalAccess"}, {"version", 4}, {"state", "ready"},
                         {"requestId", id32(1)}, {"nonce", id32(1001)}, {"initiatorId", "player-1"},
                         {"initiatorKey", kPlayerKey}, {"targetId", "host-1"}, {"targetKey", kHostKey},
                         {"targetRole", "host"}, {"targetPlatform", "linux"}}));
}

TEST_F(LocalAccess, OutgoingEnvelopesNameTheOtherRole) {
  EXPECT_EQ(ZYLLocalAccess::envelope("inspect", id32(1), id32(2), "host-1", "host", "", kPlayerKey),
            (Json{{"product", "ZYLStreamLocalAccess"}, {"version", 4}, {"command", "inspect"}, {"requestId", id32(1)},
                  {"nonce", id32(2)}, {"initiatorId", "host-1"}, {"initiatorRole", "host"}, {"targetId", ""},
                  {"targetRole", "player"}, {"targetKey", kPlayerKey}}));
  EXPECT_EQ(ZYLLocalAccess::envelope("inspect", id32(1), id32(2), "player-1", "player", "host-1", kHostKey)["targetRole"],
            "host");
}

TEST_F(LocalAccess, PairingWaitsForTheUserAndGrantsWhatWasSelected) {
  const Json request = toHost("requestPairing", 1, pairing(3));
  EXPECT_EQ(toHostState(request), "pending");
  EXPECT_EQ(hostChanges, 1);
  // A repeat is the same request; another nonce under its identifier is not.
  EXPECT_EQ(toHostState(request), "pending");
  EXPECT_EQ(host.pending().size(), 1u);
  Json conflicting = request;
  conflicting["nonce"] = id32(7);
  EXPECT_EQ(toHostState(conflicting), "request_conflict");
  EXPECT_EQ(toHostState(request, key64('c')), "request_conflict");

  // The user may grant at most what was selected: 11 adds the touch screen.
  EXPECT_EQ(failureOf([&] { host.decide(id32(1), true, 11); }), "scope_denied");
  EXPECT_EQ(failureOf([&] { host.decide(id32(2), true, 1); }), "request_ended");
  host.decide(id32(1), true, 1);
  EXPECT_TRUE(host.pending().empty());

  const Json accepted = host.handle(toHost("pairingStatus", 1), kPlayerKey, "10.0.0.7");
  EXPECT_EQ(accepted["state"], "accepted");
  const ZYLLocalRecord record = ZYLLocalRecord::parse(accepted["record"]);
  EXPECT_EQ(record, hostStore->find(kPlayerKey));
  EXPECT_EQ(record.id, "player-1");
  EXPECT_EQ(record.name, "Ruang tamu");
  EXPECT_EQ(record.address, "10.0.0.7");
  EXPECT_EQ(record.inputDevices, 1);
  EXPECT_EQ(record.availableInputs, 7);
  EXPECT_FALSE(record.autoJoin);
  EXPECT_FALSE(accepted.contains("inputDevices"));  // no consent for a pairing
  // Already decided.
  EXPECT_EQ(failureOf([&] { host.decide(id32(1), true, 1); }), "request_ended");

  // A device paired already is accepted at once, without the user.
  const int before = hostChanges;
  const Json again = host.handle(toHost("requestPairing", 2, pairing(3)), kPlayerKey, "10.0.0.7");
  EXPECT_EQ(again["state"], "accepted");
  EXPECT_EQ(ZYLLocalRecord::parse(again["record"]), record);
  EXPECT_EQ(hostChanges, before);
}

// Peer `number`: its own key, device identifier and address.
struct Peer {
  std::string key;
  std::string id;
  std::string address;
};
Peer peer(unsigned number) {
  return {key64(static_cast<char>('0' + number)), "player-" + std::to_string(10 + number),
          "10.0.1." + std::to_string(number)};
}

TEST_F(LocalAccess, EightPeersWaitAtOnceAndANinthIsToldTheTableIsBusy) {
  const auto fromPeer = [&](unsigned number, unsigned request) {
    const Peer who = peer(number);
    return toHostState(toHost("requestPairing", request, with(pairing(3), {{"initiatorId", who.id}})), who.key,
                       who.address);
  };
  for (unsigned number = 1; number <= 8; ++number) EXPECT_EQ(fromPeer(number, number), "pending") << number;
  const Peer ninth = peer(9);
  const Json busy =
      host.handle(toHost("requestPairing", 9, with(pairing(3), {{"initiatorId", ninth.id}})), ninth.key, ninth.address);
  EXPECT_EQ(busy["state"], "pairing_busy") << "an answer, not a closed connection";
  EXPECT_EQ(busy["requestId"], id32(9));
  EXPECT_EQ(busy["initiatorKey"], ninth.key);
  EXPECT_FALSE(busy.contains("record"));
  host.decide(id32(3), false, 0);
  EXPECT_EQ(fromPeer(9, 9), "pending") << "a decided request makes room";
}

TEST_F(LocalAccess, APeerHasOneWaitingRequestItsNewestAndItsAddressNoSecondKey) {
  // Eight requests of one key: each replaces the one before, and the user
  // sees one prompt.
  for (unsigned request = 1; request <= 8; ++request)
    EXPECT_EQ(toHostState(toHost("requestPairing", request, pairing(3))), "pending") << request;
  const auto waiting = host.pending();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].envelope.at("requestId"), id32(8));
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "not_found");

  // Another key at the same address waits its turn; from another address
  // it is taken.
  const Peer other = peer(1);
  const Json fromOther = toHost("requestPairing", 20, with(pairing(3), {{"initiatorId", other.id}}));
  EXPECT_EQ(toHostState(fromOther, other.key, "10.0.0.7"), "pairing_busy");
  EXPECT_EQ(toHostState(fromOther, other.key, other.address), "pending");
  EXPECT_EQ(host.pending().size(), 2u);

  // A first stream replacing a waiting one withdraws it.
  desktopSource = "generation-1";
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 30, pairing(3))), "pending");
  EXPECT_EQ(host.pending().size(), 2u);
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 31, pairing(3))), "pending");
  EXPECT_EQ(cancelledFirst, std::vector<std::string>{id32(30)});
}


// What one key may do again and again: ask, then cancel, each time with a
// new identifier. Its one entry is replaced each time, on the host and on
// the player alike, and a new peer is still taken.
TEST_F(LocalAccess, ARequestAndCancelCycleOfOneKeyLeavesRoomForANewPeer) {
  constexpr unsigned kCycles = 600;  // more than the table holds
  for (unsigned request = 1; request <= kCycles; ++request) {
    ASSERT_EQ(toHostState(toHost("requestPairing", request, pairing(3))), "pending") << request;
    ASSERT_EQ(toHostState(toHost("cancelPairing", request)), "cancelled") << request;
  }
  const Peer fresh = peer(1);
  EXPECT_EQ(toHostState(toHost("requestPairing", 9000, with(pairing(3), {{"initiatorId", fresh.id}})), fresh.key,
                        fresh.address),
            "pending");

  const auto firstStream = [](unsigned request) {
    Json envelope = toPlayer("requestFirstStream", request, pairing(3));
    envelope.update(sourceGroup(3));
    return envelope;
  };
  for (unsigned request = 1; request <= kCycles; ++request) {
    ASSERT_EQ(toPlayerState(firstStream(request)), "pending") << request;
    ASSERT_EQ(toPlayerState(toPlayer("cancelFirstStream", request)), "cancelled") << request;
  }
  const Json fromNewHost = with(firstStream(9000), {{"initiatorId", "host-9"}});
  std::string state;
  const std::string failure =
      failureOf([&] { state = player.handle(fromNewHost, key64('e'), "10.0.0.9").at("state"); });
  EXPECT_EQ(failure.empty() ? state : failure, "pending");
}

// A key per request: one address fills only its share of the table, and
// dozens of addresses push out only each other's finished entries.
TEST_F(LocalAccess, FreshKeysFromOneAddressOrManyNeverFillTheTableForOthers) {
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "pending");
  host.decide(id32(1), false, 0);
  unsigned request = 10;
  const auto cycle = [&](const std::string& address) {
    char key[65];
    std::snprintf(key, sizeof key, "%064x", request);
    const Json ask = toHost("requestPairing", request, pairing(3));
    const bool asked = toHostState(ask, key, address) == "pending";
    const bool cancelled = toHostState(toHost("cancelPairing", request), key, address) == "cancelled";
    ++request;
    return asked && cancelled;
  };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle("10.0.3.1")) << i;
  for (int round = 0; round < 12; ++round)
    for (int address = 1; address <= 40; ++address) ASSERT_TRUE(cycle("10.0.4." + std::to_string(address)));

  const Peer fresh = peer(1);
  EXPECT_EQ(toHostState(toHost("requestPairing", 9000, with(pairing(3), {{"initiatorId", fresh.id}})), fresh.key,
                        fresh.address),
            "pending");
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "declined") << "a peer's own answer outlasts the flood";
}

TEST_F(LocalAccess, AReplacedRequestIsAnsweredWithHowItEndedNotTakenAgain) {
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "pending");
  host.decide(id32(1), false, 0);
  EXPECT_EQ(toHostState(toHost("requestPairing", 2, pairing(3))), "pending") << "in place of the declined one";
  EXPECT_EQ(toHostState(toHost("requestPairing", 3, pairing(3))), "pending") << "in place of the waiting one";
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "declined");
  EXPECT_EQ(toHostState(toHost("requestPairing", 2, pairing(3))), "cancelled");
  EXPECT_EQ(toHostState(toHost("requestPairing", 2, pairing(3)), key64('c'), "10.0.0.8"), "request_conflict");
  EXPECT_EQ(toHostState(toHost("pairingStatus", 2)), "not_found");
  const auto waiting = host.pending();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].requestId(), id32(3));

  // A few are remembered per key, and none past the four minutes of the
  // request they were: then the identifier is new again.
  for (unsigned request = 4; request < 4 + ZYLLocalAccess::kRememberedPerKey; ++request)
    EXPECT_EQ(toHostState(toHost("requestPairing", request, pairing(3))), "pending");
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "pending");
  EXPECT_EQ(toHostState(toHost("requestPairing", 5, pairing(3))), "cancelled");
  now += 240;
  EXPECT_EQ(toHostState(toHost("requestPairing", 5, pairing(3))), "pending");
}

TEST_F(LocalAccess, RequestsExpireAfterTwoMinutesAndLeaveAfterFour) {
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "pending");
  now += 119;
  EXPECT_EQ(host.pending().size(), 1u);
  now += 1;
  EXPECT_TRUE(host.pending().empty());
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "expired");
  EXPECT_EQ(failureOf([&] { host.decide(id32(1), true, 3); }), "request_ended");
  now += 119;
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "expired");
  now += 1;
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "not_found");
}

TEST_F(LocalAccess, EqualDeadlinesAreListedByIdentifier) {
  const auto fromPeer = [&](unsigned request) {
    const Peer who = peer(request);
    toHostState(toHost("requestPairing", request, with(pairing(3), {{"initiatorId", who.id}})), who.key, who.address);
  };
  for (unsigned request : {5u, 2u, 9u}) fromPeer(request);
  now += 1;
  fromPeer(1);
  std::vector<std::string> order;
  for (const auto& entry : host.pending()) order.push_back(entry.requestId());
  EXPECT_EQ(order, (std::vector<std::string>{id32(2), id32(5), id32(9), id32(1)}));
}

TEST_F(LocalAccess, ARequestEndsWhenItsDeviceIsPairedAgainMeanwhile) {
  EXPECT_EQ(toHostState(toHost("requestPairing", 1, pairing(3))), "pending");
  // Meanwhile the same device pairs under another key.
  const ZYLLocalRecord other = test::record({{"key", key64('c')}, {"epoch", hostStore->epoch()}});
  hostStore->accept(other, "");
  EXPECT_EQ(failureOf([&] { host.decide(id32(1), true, 3); }), "request_ended");
  EXPECT_TRUE(host.pending().empty());
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "revoked");
}

TEST_F(LocalAccess, CancellingAnAcceptedPairingRevokesWhatItCreated) {
  const ZYLLocalRecord record = pairPlayer(1);
  EXPECT_EQ(toHostState(toHost("cancelPairing", 1)), "cancelled");
  EXPECT_EQ(hostStore->find(kPlayerKey), std::nullopt);
  EXPECT_FALSE(hostStore->current(record, 0));
  // Another initiator or nonce, or another key, finds nothing.
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1, {{"nonce", id32(5)}})), "not_found");
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1), key64('c')), "not_found");
}

TEST_F(LocalAccess, FirstStreamFromAPairedPlayerKeepsItsRecord) {
  const ZYLLocalRecord record = pairPlayer(1);
  const Json request = toHost("requestFirstStream", 2, pairing(3));
  EXPECT_EQ(toHostState(request), "pending");
  EXPECT_EQ(host.pending()[0].sourceGeneration, "generation-1");
  host.decide(id32(2), true, 1);
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_EQ(allowed[0].second, record);
  EXPECT_FALSE(allowed[0].first.created);
  EXPECT_EQ(allowed[0].first.binding, record.revision);

  const Json accepted = host.handle(toHost("pairingStatus", 2), kPlayerKey, "10.0.0.7");
  EXPECT_EQ(accepted["state"], "accepted");
  EXPECT_EQ(ZYLLocalRecord::parse(accepted["record"]), record);
  EXPECT_EQ(accepted["inputDevices"], ZYLLocalInputFlags::json(1));
  EXPECT_EQ(toHostState(toHost("cancelPairing", 2)), "not_found");
  EXPECT_EQ(hostStore->find(kPlayerKey), record);

  // The record is renewed: the accepted first stream no longer stands.
  hostStore->policy(record, false, 1, false);
  EXPECT_EQ(toHostState(toHost("pairingStatus", 2)), "revoked");
}

TEST_F(LocalAccess, FirstStreamChecksOnAHost) {
  // From a device paired under another key.
  hostStore->accept(test::record({{"key", key64('c')}, {"epoch", hostStore->epoch()}}), "");
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 1, pairing(3))), "identity_changed");

  // The shared desktop changed before the user decided.
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 2, pairing(3)), key64('c')), "pending");
  desktopSource = "generation-2";
  EXPECT_EQ(failureOf([&] { host.decide(id32(2), true, 3); }), "stale_source");

  // An owner that cannot start first streams.
  ZYLLocalAccess bare(hostStore, [this] { return now; });
  const Json unpaired = with(toHost("requestFirstStream", 3, pairing(3)), {{"initiatorId", "player-9"}});
  EXPECT_EQ(failureOf([&] { bare.handle(unpaired, key64('d'), "10.0.0.9"); }), "unsupported_local_contract");
}

TEST_F(LocalAccess, ACancellationBeforeItsRequestCancelsIt) {
  EXPECT_EQ(toHostState(toHost("cancelFirstStream", 1)), "cancelled");
  EXPECT_TRUE(cancelledFirst.empty());
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 1, pairing(3))), "cancelled");
  EXPECT_TRUE(host.pending().empty());
  // A mark answers again; another nonce under its identifier conflicts.
  EXPECT_EQ(toHostState(toHost("cancelFirstStream", 1)), "cancelled");
  EXPECT_EQ(cancelledFirst, std::vector<std::string>{id32(1)});
  EXPECT_EQ(toHostState(with(toHost("requestFirstStream", 1, pairing(3)), {{"nonce", id32(9)}})),
            "request_conflict");
  // A peer has one mark: its newer one replaces the older, which still
  // answers its late request.
  for (unsigned request = 2; request <= 9; ++request)
    EXPECT_EQ(toHostState(toHost("cancelFirstStream", request)), "cancelled");
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 2, pairing(3))), "cancelled");
  // Eight peers' marks at once, and a ninth peer's is told the table is busy.
  for (unsigned number = 1; number <= 7; ++number) {
    const Peer who = peer(number);
    EXPECT_EQ(toHostState(with(toHost("cancelFirstStream", 100 + number), {{"initiatorId", who.id}}), who.key,
                          who.address),
              "cancelled");
  }
  const Peer ninth = peer(8);
  EXPECT_EQ(toHostState(with(toHost("cancelFirstStream", 200), {{"initiatorId", ninth.id}}), ninth.key, ninth.address),
            "pairing_busy");
}

TEST_F(LocalAccess, AStreamRequestGoesToAPlayerOnly) {
  const ZYLLocalRecord record = pairPlayer(1);
  EXPECT_EQ(toHostState(with(toHost("requestStream", 2, pairOf(record)), sourceGroup(1))), "request_ended");

  // A player whose record of the host joins by itself accepts at once.
  const ZYLLocalRecord ofHost = hostOnPlayer(true);
  Json request = toPlayer("requestStream", 3, pairOf(ofHost));
  request.update(sourceGroup(3));
  const Json accepted = player.handle(request, kHostKey, "10.0.0.2");
  EXPECT_EQ(accepted["state"], "accepted");
  EXPECT_EQ(ZYLLocalRecord::parse(accepted["record"]), ofHost);
  EXPECT_EQ(toPlayerState(toPlayer("commitStream", 3)), "committed");
  EXPECT_EQ(toPlayerState(toPlayer("commitStream", 3)), "committed");
  ASSERT_EQ(player.committed().size(), 1u);
  EXPECT_TRUE(player.committed().empty());

  // Without auto-join it waits, and the user must grant exactly what was asked.
  playerStore->policy(ofHost, false, ofHost.inputDevices, false);
  Json waiting = toPlayer("requestStream", 4, pairOf(ofHost));
  waiting.update(sourceGroup(3));
  EXPECT_EQ(toPlayerState(waiting), "pending");
  EXPECT_EQ(toPlayerState(toPlayer("commitStream", 4)), "request_ended");
  EXPECT_EQ(failureOf([&] { player.decide(id32(4), true, 1); }), "scope_denied");
  player.decide(id32(4), true, 3);
  EXPECT_EQ(toPlayerState(toPlayer("pairingStatus", 4)), "accepted");

  // Asking beyond the pairing needs a new pairing.
  Json wide = toPlayer("requestStream", 5, pairOf(ofHost));
  wide.update(sourceGroup(8));
  EXPECT_EQ(toPlayerState(wide), "pairing_required");
}

TEST_F(LocalAccess, AHostsFirstStreamToAPlayerMustBeGrantableAsAsked) {
  Json exact = toPlayer("requestFirstStream", 1, pairing(3));
  exact.update(sourceGroup(3));
  EXPECT_EQ(toPlayerState(exact), "pending");
  EXPECT_EQ(failureOf([&] { player.decide(id32(1), true, 1); }), "scope_denied");
  player.decide(id32(1), true, 3);
  const Json accepted = player.handle(toPlayer("pairingStatus", 1), kHostKey, "10.0.0.2");
  EXPECT_EQ(accepted["state"], "accepted");
  EXPECT_EQ(accepted["inputDevices"], ZYLLocalInputFlags::json(3));
  const ZYLLocalRecord record = ZYLLocalRecord::parse(accepted["record"]);
  EXPECT_TRUE(record.autoJoin);
  EXPECT_EQ(record.peerRole, "host");

  Json touch = toPlayer("requestFirstStream", 2, pairing(9));
  touch.update(sourceGroup(9));
  EXPECT_EQ(toPlayerState(touch), "scope_denied");
}

TEST_F(LocalAccess, StoppingCancelsWhatIsNotDeliveredAndRefusesNewRequests) {
  pairPlayer(1);
  EXPECT_EQ(toHostState(toHost("requestFirstStream", 2, pairing(3))), "pending");
  host.decide(id32(2), true, 3);
  EXPECT_EQ(toHostState(toHost("requestPairing", 3, pairing(3)), key64('c')), "pending");

  host.acceptRequests(false);
  EXPECT_EQ(cancelledFirst, std::vector<std::string>{id32(2)});
  EXPECT_EQ(toHostState(toHost("pairingStatus", 2)), "cancelled");
  EXPECT_EQ(toHostState(toHost("pairingStatus", 3), key64('c')), "cancelled");
  EXPECT_EQ(toHostState(toHost("requestPairing", 4, pairing(3)), key64('d')), "request_ended");
  EXPECT_EQ(toHostState(toHost("inspect", 5)), "ready");
  // The pairing made stands; its request gave way to the first stream.
  EXPECT_TRUE(hostStore->find(kPlayerKey).has_value());
  EXPECT_EQ(toHostState(toHost("pairingStatus", 1)), "not_found");

  host.acceptRequests(true);
  EXPECT_EQ(toHostState(toHost("pairingStatus", 2)), "cancelled");
}

TEST_F(LocalAccess, RevokingOnThePeersRequest) {
  const ZYLLocalRecord record = pairPlayer(1);
  EXPECT_EQ(toHostState(toHost("revokePairing", 2, {{"pairId", hex32('9')}, {"revision", record.revision}})),
            "pairing_required");
  EXPECT_EQ(toHostState(toHost("revokePairing", 2, pairOf(record))), "revoked");
  EXPECT_EQ(hostStore->find(kPlayerKey), std::nullopt);
  EXPECT_EQ(toHostState(toHost("revokePairing", 3, pairOf(record))), "pairing_required");
}

TEST_F(LocalAccess, AnotherPairIdOrRevisionIsNoPairing) {
  const ZYLLocalRecord record = pairPlayer(1);
  const ZYLLocalRecord ofHost = hostOnPlayer(true);
  int desktopCalls = 0;
  const ZYLLocalAccess::DesktopHandler handler = [&](const Json&, const ZYLLocalRecord&, const std::string&, int) {
    ++desktopCalls;
    return ZYLLocalAccess::DesktopAnswer{Json::object(), std::nullopt};
  };
  const auto other = [](const ZYLLocalRecord& held, const char* member) {
    Json pair{{"pairId", held.pairId}, {"revision", held.revision}};
    pair[member] = pair[member].get<std::string>() == hex32('9') ? hex32('8') : hex32('9');
    return pair;
  };
  unsigned request = 10;
  for (const char* member : {"pairId", "revision"}) {
    SCOPED_TRACE(member);
    Json desktop = toHost("desktop", ++request, other(record, member));
    desktop.update({{"payload", {{"receiverId", "player-1"}}}, {"inputDevices", ZYLLocalInputFlags::json(3)},
                    {"streamIntent", ""}});
    EXPECT_EQ(failureOf([&] { host.handle(desktop, kPlayerKey, "10.0.0.7", handler); }), "pairing_required");
    EXPECT_EQ(desktopCalls, 0);

    EXPECT_EQ(toHostState(toHost("revokePairing", ++request, other(record, member))), "pairing_required");
    EXPECT_EQ(hostStore->find(kPlayerKey), record);

    // Auto-join would accept this one at once.
    Json stream = toPlayer("requestStream", ++request, other(ofHost, member));
    stream.update(sourceGroup(3));
    EXPECT_EQ(toPlayerState(stream), "pairing_required");
    EXPECT_TRUE(player.committed().empty());
  }
}

TEST_F(LocalAccess, DesktopMessagesAreAnsweredForTheCurrentPairing) {
  const ZYLLocalRecord record = pairPlayer(1);
  const auto desktop = [&](const Json& payload) {
    Json envelope = toHost("desktop", 2, pairOf(record));
    envelope.update({{"payload", payload}, {"inputDevices", ZYLLocalInputFlags::json(3)}, {"streamIntent", ""}});
    return envelope;
  };
  std::vector<std::pair<Json, int>> calls;
  std::optional<int> grant;
  const ZYLLocalAccess::DesktopHandler handler = [&](const Json& payload, const ZYLLocalRecord& held,
                                                     const std::string& intent, int inputs) {
    EXPECT_EQ(held, record);
    EXPECT_EQ(intent, "");
    calls.emplace_back(payload, inputs);
    return ZYLLocalAccess::DesktopAnswer{{{"command", "sessionStatus"}}, grant};
  };

  // A large payload is fine for a desktop message.
  const Json large{{"receiverId", "player-1"}, {"blob", std::string(20'000, 'x')}};
  const Json answer = host.handle(desktop(large), kPlayerKey, "10.0.0.7", handler);
  EXPECT_EQ(answer["state"], "authorized");
  EXPECT_EQ(answer["payload"], (Json{{"command", "sessionStatus"}}));
  EXPECT_EQ(answer["inputDevices"], ZYLLocalInputFlags::json(3));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::pair(large, 3));

  grant = 1;
  EXPECT_EQ(host.handle(desktop(large), kPlayerKey, "10.0.0.7", handler)["inputDevices"], ZYLLocalInputFlags::json(1));
  grant = 4;
  EXPECT_EQ(failureOf([&] { host.handle(desktop(large), kPlayerKey, "10.0.0.7", handler); }), "trust_changed");
  grant.reset();

  struct Case {
    const char* name;
    Json payload;
    bool withHandler;
    const char* word;
  };
  const Case cases[] = {
      {"no handler", large, false, "invalid_contract"},
      {"no receiver", {{"command", "x"}}, true, "invalid_contract"},
      {"another receiver", {{"receiverId", "player-2"}}, true, "invalid_contract"},
      {"receiver as number", {{"receiverId", 1}}, true, "invalid_contract"},
      {"over 1,056,768 bytes", {{"receiverId", "player-1"}, {"blob", std::string(1'060'000, 'x')}}, true,
       "identity_changed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf([&] {
                host.handle(desktop(c.payload), kPlayerKey, "10.0.0.7",
                            c.withHandler ? handler : ZYLLocalAccess::DesktopHandler());
              }),
              c.word)
        << c.name;

  // The pairing changes while the callback runs.
  const ZYLLocalAccess::DesktopHandler renewing = [&](const Json&, const ZYLLocalRecord& held, const std::string&,
                                                      int) {
    hostStore->policy(held, false, 1, false);
    return ZYLLocalAccess::DesktopAnswer{Json::object(), std::nullopt};
  };
  EXPECT_EQ(failureOf([&] { host.handle(desktop(large), kPlayerKey, "10.0.0.7", renewing); }), "trust_changed");
  EXPECT_EQ(failureOf([&] { host.handle(desktop(large), kPlayerKey, "10.0.0.7", handler); }), "pairing_required");
}

}  // namespace
}  // namespace zyl::host
