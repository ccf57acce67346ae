#include "stream-core/local/local_pairing_requester.hpp"

#include <chrono>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/tests/local_pairing_peers.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Reply = test::ScriptedLocalPeer::Reply;

const ZYLLocalInputDevices kNone;
const ZYLLocalInputDevices kDesk{.mouse = true, .keyboard = true, .gamepad = true, .touchScreen = false};
const ZYLLocalInputDevices kMouseKeyboard{.mouse = true, .keyboard = true};
const ZYLLocalInputDevices kAll{true, true, true, true};

template <typename E>
E thrown(const std::function<void()>& run) {
  try {
    run();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "nothing of the expected type was thrown";
  throw std::logic_error("unreachable");
}

class LocalPairingRequester : public ::testing::Test {
 protected:
  test::TempKeychain keychain_;
  test::TempFolder identities_;
  test::LocalDevice player_{identities_.path(), "player"};
  test::LocalDevice host_{identities_.path(), "host"};
  platform::ScopedTestClock clock_;

  // The host's record of the pair, as its accepted replies carry it.
  Json hostRecord(ZYLLocalInputDevices inputs = kAll, ZYLLocalInputDevices available = kAll,
                  const std::string& revision = "fedcba9876543210fedcba9876543210") const {
    auto record = test::pairRecord(player_, ZYLLocalRole::host);
    record.inputDevices = inputs;
    record.availableInputs = available;
    record.revision = revision;
    return record.json();
  }

  // Answers "inspect" with "ready", every other command from the table
  // (default: the "*" entry).
  static test::ScriptedLocalPeer::Script byCommand(std::map<std::string, Reply> replies) {
    return [replies = std::move(replies)](const Json& request, std::size_t) {
      const std::string command = request.at("command");
      if (command == "inspect") return Reply{"ready"};
      const auto found = replies.find(command);
      return found != replies.end() ? found->second : replies.at("*");
    };
  }

  ZYLLocalTrustRecord pairWith(const test::ScriptedLocalPeer& peer, std::stop_token stop = {}) {
    return ZYLLocalPairing::pair("127.0.0.1", peer.port(), host_.id, "Host", "linux", player_.id, "Player",
                                 ZYLLocalRole::player, player_.identity, player_.store, std::move(stop));
  }

  ZYLLocalPairing::Outcome firstStreamWith(const test::ScriptedLocalPeer& peer, const std::string& os) {
    const auto host = test::discoveredHost(host_.id, "127.0.0.1", peer.port(), os);
    return ZYLLocalPairing::prepareFirstStream(host, player_.id, "Player", player_.identity, player_.store);
  }

  // A record of the host stored in the player's store, as an earlier pair left it.
  ZYLLocalTrustRecord storeHostRecord(ZYLLocalInputDevices inputs = kAll) {
    auto record = test::pairRecord(host_, ZYLLocalRole::player, player_.store->authorizationEpoch());
    record.inputDevices = inputs;
    record.availableInputs = kAll;
    record.autoJoin = false;
    player_.store->storeLocal(record, record.key, player_.store->localBinding(host_.id, ZYLLocalRole::player));
    return record;
  }

  std::optional<ZYLLocalTrustRecord> storedHostRecord() {
    return player_.store->localBinding(host_.id, ZYLLocalRole::player).record;
  }
};

// A pairing request runs the same loop; its cancel is checked where it is stopped.
TEST_F(LocalPairingRequester, PendingIsPolledUntilItExpiresThenCancelledOnce) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                               byCommand({{"*", {"pending"}}, {"cancelFirstStream", {"cancelled"}}}));
  const auto error = thrown<ZYLControlError>([&] { firstStreamWith(peer, "linux"); });
  EXPECT_EQ(error, ZYLControlError::rejected(0, "expired"));

  const auto requests = peer.requests();
  const auto arrivals = peer.arrivals();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[1]["command"], "requestFirstStream");
  EXPECT_EQ(requests.back()["command"], "cancelFirstStream");
  const std::size_t polls = requests.size() - 3;
  EXPECT_EQ(polls, 480u);  // 120 s at 0.25 s
  for (std::size_t i = 2; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["requestId"], requests[1]["requestId"]);
    EXPECT_EQ(requests[i]["nonce"], requests[1]["nonce"]);
    EXPECT_EQ(requests[i]["targetKey"], host_.identity.fingerprint());
    if (i + 1 < requests.size()) {
      EXPECT_EQ(requests[i]["command"], "pairingStatus");
      EXPECT_EQ(arrivals[i] - arrivals[i - 1], 250ms);
    }
  }
  EXPECT_FALSE(storedHostRecord());
}

TEST_F(LocalPairingRequester, StoresTheAcceptedPairAsThisDeviceSeesIt) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                               byCommand({{"requestPairing", {"pending"}},
                                          {"pairingStatus", {"accepted", hostRecord(kMouseKeyboard, kAll)}}}));
  const auto record = pairWith(peer);
  EXPECT_EQ(peer.commands(), (std::vector<std::string>{"inspect", "requestPairing", "pairingStatus"}));
  const auto request = peer.requests()[1];
  EXPECT_EQ(request["label"], "Player");
  EXPECT_EQ(request["platform"], "linux");
  EXPECT_EQ(request["inputDevices"], kDesk.json());

  EXPECT_EQ(record.id, host_.id);
  EXPECT_EQ(record.key, host_.identity.fingerprint());
  EXPECT_EQ(record.name, "Host");
  EXPECT_EQ(record.address, "127.0.0.1");
  EXPECT_EQ(record.platform, "linux");
  EXPECT_EQ(record.localRole, ZYLLocalRole::player);
  EXPECT_EQ(record.pairID, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(record.remoteRevision, "fedcba9876543210fedcba9876543210");
  EXPECT_TRUE(std::regex_match(record.revision, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(record.inputDevices, kMouseKeyboard);
  EXPECT_EQ(record.availableInputs, kAll);
  EXPECT_TRUE(record.autoJoin);
  EXPECT_EQ(record.epoch, "initial");
  EXPECT_EQ(storedHostRecord(), record);
}

TEST_F(LocalPairingRequester, RevisionStaysWhileTheInputsStay) {
  storeHostRecord(kMouseKeyboard);
  struct Case {
    ZYLLocalInputDevices replied;
    bool sameRevision;
  };
  for (const Case& c : {Case{kMouseKeyboard, true}, Case{kDesk, false}}) {
    const std::string before = storedHostRecord()->revision;
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, byCommand({{"*", {"accepted", hostRecord(c.replied)}}}));
    const auto record = pairWith(peer);
    EXPECT_EQ(record.inputDevices, c.replied);
    EXPECT_EQ(record.revision == before, c.sameRevision);
    EXPECT_TRUE(std::regex_match(record.revision, std::regex("[0-9a-f]{32}")));
    EXPECT_FALSE(record.autoJoin);  // kept from the stored record
  }
}

TEST_F(LocalPairingRequester, KnownHostIsAskedToPairNotForAFirstStream) {
  storeHostRecord();
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, byCommand({{"*", {"accepted", hostRecord()}}}));
  const auto outcome = firstStreamWith(peer, "linux");
  EXPECT_EQ(peer.commands(), (std::vector<std::string>{"inspect", "requestPairing"}));
  EXPECT_FALSE(outcome.consent);
}

TEST_F(LocalPairingRequester, FirstStreamInputsFollowTheHostsSystem) {
  struct Case {
    std::string os;
    ZYLLocalInputDevices requested;
    ZYLLocalInputDevices stored;
  };
  for (const Case& c : {Case{"windows", kDesk, kMouseKeyboard}, Case{"macos", kNone, kNone},
                        Case{"linux", kNone, kNone}}) {
    player_.store->revokeAll();
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                                 byCommand({{"*", {"accepted", hostRecord(kMouseKeyboard, kAll), kNone.json()}}}));
    const auto outcome = firstStreamWith(peer, c.os);
    const auto request = peer.requests().at(1);
    EXPECT_EQ(request["command"], "requestFirstStream") << c.os;
    EXPECT_EQ(request["inputDevices"], c.requested.json()) << c.os;
    EXPECT_EQ(outcome.record.inputDevices, c.stored) << c.os;
    ASSERT_TRUE(outcome.consent) << c.os;
    EXPECT_EQ(outcome.consent->id, request["requestId"]);
    EXPECT_EQ(outcome.consent->nonce, request["nonce"]);
    EXPECT_EQ(outcome.consent->inputs, kNone);
  }
}

TEST_F(LocalPairingRequester, StaleOutcomesStoreNothingAndCancel) {
  // A revoked pair accepted again.
  {
    const auto stored = storeHostRecord();
    player_.store->revokeLocal(stored);
    const auto revoked = storedHostRecord();
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                                 byCommand({{"*", {"accepted", hostRecord()}}, {"cancelPairing", {"cancelled"}}}));
    EXPECT_EQ(thrown<ZYLSecurityError>([&] { pairWith(peer); }), ZYLSecurityError::staleAuthorization());
    EXPECT_EQ(peer.commands().back(), "cancelPairing");
    EXPECT_EQ(storedHostRecord(), revoked);
  }
  player_.store->revokeAll();
  // A record stored for the host by someone else while the user decides.
  {
    std::optional<ZYLLocalTrustRecord> meanwhile;
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [&](const Json& request, std::size_t) {
      const std::string command = request.at("command");
      if (command == "inspect") return Reply{"ready"};
      if (command == "requestPairing") return Reply{"pending"};
      if (command == "cancelPairing") return Reply{"cancelled"};
      meanwhile = storeHostRecord();
      return Reply{"accepted", hostRecord()};
    });
    EXPECT_EQ(thrown<ZYLSecurityError>([&] { pairWith(peer); }), ZYLSecurityError::staleAuthorization());
    EXPECT_EQ(peer.commands().back(), "cancelPairing");
    EXPECT_EQ(storedHostRecord(), meanwhile);
  }
}

TEST_F(LocalPairingRequester, StoppedWhileWaitingCancelsAndStoresNothing) {
  std::stop_source stop;
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [&](const Json& request, std::size_t) {
    const std::string command = request.at("command");
    if (command == "inspect") return Reply{"ready"};
    if (command == "cancelPairing") return Reply{"cancelled"};
    stop.request_stop();
    return Reply{"pending"};
  });
  EXPECT_THROW(pairWith(peer, stop.get_token()), CancellationError);
  EXPECT_EQ(peer.commands(), (std::vector<std::string>{"inspect", "requestPairing", "cancelPairing"}));
  EXPECT_FALSE(storedHostRecord());
}

TEST_F(LocalPairingRequester, FailuresBeforeTheRequestSendNoCancel) {
  struct Case {
    const char* name;
    std::string address;
    std::string inspectState;
    std::string localName;
    std::size_t linesSeen;
    bool stale;  // else invalidRequest
  };
  for (const Case& c : {Case{"host name", "localhost", "ready", "Player", 0, false},
                        Case{"inspect declined", "127.0.0.1", "declined", "Player", 1, true},
                        Case{"local name with a line feed", "127.0.0.1", "ready", "Play\ner", 1, false}}) {
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                                 [&](const Json&, std::size_t) { return Reply{c.inspectState}; });
    const auto run = [&] {
      ZYLLocalPairing::pair(c.address, peer.port(), host_.id, "Host", "linux", player_.id, c.localName,
                            ZYLLocalRole::player, player_.identity, player_.store);
    };
    if (c.stale) {
      EXPECT_EQ(thrown<ZYLSecurityError>(run), ZYLSecurityError::staleAuthorization()) << c.name;
    } else {
      EXPECT_EQ(thrown<ZYLControlError>(run), ZYLControlError::invalidRequest()) << c.name;
    }
    EXPECT_EQ(peer.requests().size(), c.linesSeen) << c.name;
  }
}

class LocalPairingRequesterIncoming : public LocalPairingRequester {
 protected:
  std::shared_ptr<ZYLLocalIncomingStream> incoming(const test::ScriptedLocalPeer& peer,
                                                   const ZYLLocalTrustRecord& record) {
    const auto host = test::discoveredHost(host_.id, "127.0.0.1", peer.port(), "android");
    return std::make_shared<ZYLLocalIncomingStream>(host, record, ZYLLocalFirstStream{std::string(32, '1'), std::string(32, '2'), {}},
                                                    ZYLLocalStreamSource{});
  }
};

TEST_F(LocalPairingRequesterIncoming, RecordWithTheHostsRevisionNeedsNoRequest) {
  auto record = test::pairRecord(host_, ZYLLocalRole::player, player_.store->authorizationEpoch());
  record.remoteRevision = std::string(32, 'e');
  player_.store->storeLocal(record, record.key, player_.store->localBinding(host_.id, ZYLLocalRole::player));
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [](const Json&, std::size_t) { return Reply{"ready"}; });
  EXPECT_EQ(incoming(peer, record)->prepare(player_.id, "Player", player_.identity, player_.store), record);
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(LocalPairingRequesterIncoming, PrepareFetchesTheHostsConfirmationOnce) {
  const auto stored = storeHostRecord(kNone);
  auto confirmed = hostRecord(kNone, kAll, std::string(32, 'c'));
  confirmed["pairId"] = stored.pairID;
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host,
                               [&](const Json&, std::size_t) { return Reply{"accepted", confirmed}; });
  const auto record = incoming(peer, stored)->prepare(player_.id, "Player", player_.identity, player_.store);
  EXPECT_EQ(peer.commands(), std::vector<std::string>{"pairingStatus"});
  EXPECT_EQ(peer.requests()[0]["requestId"], std::string(32, '1'));
  EXPECT_EQ(peer.requests()[0]["nonce"], std::string(32, '2'));
  EXPECT_EQ(record.remoteRevision, std::string(32, 'c'));
  EXPECT_EQ(record.revision, stored.revision);
  EXPECT_EQ(storedHostRecord(), record);
}

TEST_F(LocalPairingRequesterIncoming, ClosingTheStreamDuringPrepareCancelsWithoutStoring) {
  const auto stored = storeHostRecord(kNone);
  std::shared_ptr<ZYLLocalIncomingStream> stream;
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [&](const Json&, std::size_t) {
    stream->close();
    return Reply{"accepted", hostRecord(kNone)};
  });
  stream = incoming(peer, stored);
  EXPECT_THROW(stream->prepare(player_.id, "Player", player_.identity, player_.store), CancellationError);
  EXPECT_EQ(peer.commands(), std::vector<std::string>{"pairingStatus"});  // no cancel
  EXPECT_EQ(storedHostRecord(), stored);
  // Once closed, nothing is sent at all.
  EXPECT_THROW(stream->prepare(player_.id, "Player", player_.identity, player_.store), ZYLSecurityError);
  EXPECT_EQ(peer.requests().size(), 1u);
}

}  // namespace
}  // namespace zyl::core
