/*
 * Exercises ZYLLocalPairingReceiver by passing request lines straight to handle(), with the key
 * and address a connection would have supplied. A request ends up pending with a review, is
 * accepted at once from a stored pair, or is refused with an exception. Tests answer a review
 * through decide() and then poll with pairingStatus to see the outcome. The callbacks append to
 * reviews_, dismissed_ and launched_, and a test clock moves the deadlines without waiting.
 * makeReceiver() has to run before request(), which takes the receiver's role from it.
 */
#include "stream-core/local/local_pairing_receiver.hpp"

#include <pthread.h>

#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/tests/local_pairing_peers.hpp"
#include "stream-core/protocol/local_wire.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

const std::string kReceiverKey(64, 'a');
const std::string kPeerKey(64, 'b');
const std::string kAddress = "192.168.1.20";
const ZYLLocalInputDevices kDesk{.mouse = true, .keyboard = true, .gamepad = true, .touchScreen = false};

// Builds an identifier of the required form from one digit: '1' gives 32 ones. The digit must be 0
// to 9 or a to f in lower case, or the message check refuses the request.
std::string hexId(char digit) { return std::string(32, digit); }

// Runs `work` on a thread with a 1 MiB stack and returns what it returned.
template <typename F>
auto onSmallStack(F work) {
  using Result = decltype(work());
  // Lives in this function's frame while the thread writes to it. That holds because the function
  // joins the thread before it returns.
  struct Job {
    F work;
    std::optional<Result> result;
  } job{std::move(work), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 1 << 20 is 1048576 bytes, set explicitly so that the test does not depend on the platform's
  // default stack size.
  pthread_attr_setstacksize(&attributes, 1 << 20);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer pthread_create
  // needs; the job travels through the void pointer.
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto& running = *static_cast<Job*>(argument);
        // The work must not throw, because an exception leaving the thread's function ends the
        // process. Callers catch inside the work and return the error as a value.
        running.result = running.work();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("no thread");
  pthread_join(thread, nullptr);
  return *job.result;
}

// Runs the call and returns the exception it threw, so a test can compare its contents and not
// just its type. An exception of another type passes through and fails the test where it is seen.
template <typename E>
E thrown(const std::function<void()>& run) {
  try {
    run();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "nothing of the expected type was thrown";
  // There is no E to return here, so leaving by an exception is the way out after the failure has
  // been recorded.
  throw std::logic_error("unreachable");
}

// The trust store, with a switch that makes binding reads fail.
class FailingStore : public ZYLLocalPairingTrust {
 public:
  explicit FailingStore(std::shared_ptr<ZYLTrustStore> store) : store_(std::move(store)) {}
  ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole role) override {
    // Just the read of a binding fails; storing and revoking still reach the real store. Tests
    // flip the switch after they have set up their pair.
    if (fail) throw ZYLSecurityError::keychain(platform::kKeychainIOError);
    return store_->localBinding(id, role);
  }
  void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                  std::stop_token stop) override {
    store_->storeLocal(record, key, expected, stop);
  }
  void revokeLocal(const ZYLLocalTrustRecord& record) override { store_->revokeLocal(record); }
  bool fail = false;

 private:
  std::shared_ptr<ZYLTrustStore> store_;
};

// The receiver talks to failing_, while the tests look at store_ directly, so their own reads and
// writes work even when the switch is on. The lists are declared before the receiver and therefore
// outlive it, which matters because its callbacks append to them.
class LocalPairingReceiver : public ::testing::Test {
 protected:
  test::TempKeychain keychain_;
  std::shared_ptr<ZYLTrustStore> store_ = ZYLTrustStore::create("test.receiver");
  std::shared_ptr<FailingStore> failing_ = std::make_shared<FailingStore>(store_);
  platform::ScopedTestClock clock_;
  std::vector<ZYLLocalPairingReview> reviews_;
  std::vector<std::string> dismissed_;
  std::vector<std::shared_ptr<ZYLLocalIncomingStream>> launched_;
  std::shared_ptr<ZYLLocalPairingReceiver> receiver_;
  ZYLLocalRole role_ = ZYLLocalRole::host;

  // Replaces the receiver and with it all requests it knew, but leaves the store and the recorded
  // lists alone. Tests that loop must clear those themselves.
  void makeReceiver(ZYLLocalRole role, bool androidPlayers = false, bool launches = false) {
    role_ = role;
    ZYLLocalPairingReceiver::Launch launch;
    // Without `launches` the function stays empty, which tells the receiver that it cannot start
    // incoming streams.
    if (launches) launch = [this](const std::shared_ptr<ZYLLocalIncomingStream>& s) { launched_.push_back(s); };
    receiver_ = ZYLLocalPairingReceiver::create(
        "receiver", kReceiverKey, role, failing_,
        [this](const ZYLLocalPairingReview& review) { reviews_.push_back(review); },
        [this](const std::string& id) { dismissed_.push_back(id); }, launch, androidPlayers);
  }

  // With the default digits, repeated calls produce the same request id and nonce, so a later
  // status, cancel or commit refers to the earlier request without passing anything on.
  Json request(const std::string& command, char id = '1', char nonce = '2') const {
    return test::localRequest(command, role_, "receiver", kReceiverKey, hexId(id), hexId(nonce));
  }

  // `ready` is the receiver's state at that moment, and key and address stand for what the
  // connection reports. A refusal comes out as an exception, so a returned reply is always a
  // parsed answer.
  Json send(const Json& request, bool ready = true, const std::string& key = kPeerKey,
            const std::string& address = kAddress) {
    const std::string line = receiver_->handle(platform::writeJsonSorted(request), key, address, ready);
    return platform::parseJson(line);
  }

  std::string state(const Json& request, bool ready = true) { return send(request, ready).at("state"); }

  // A pair with the requester stored at the receiver.
  ZYLLocalTrustRecord storePair(bool autoJoin = false) {
    ZYLLocalTrustRecord record;
    record.id = "requester";
    record.key = kPeerKey;
    record.name = "Stored name";
    record.platform = "android";
    record.localRole = role_;
    record.pairID = "00112233445566778899aabbccddeeff";
    record.revision = "ffeeddccbbaa99887766554433221100";
    record.autoJoin = autoJoin;
    // Read from the store at the time of the call, since tests call this after revokeAll().
    record.epoch = store_->authorizationEpoch();
    // The store wants the binding the caller expects to replace. Reading it immediately before the
    // write makes the two agree.
    store_->storeLocal(record, kPeerKey, store_->localBinding("requester", role_));
    return record;
  }

  std::optional<ZYLLocalTrustRecord> stored() { return store_->localBinding("requester", role_).record; }

  // get() waits for the decision and rethrows its error, so a refused decision appears as an
  // exception. at() throws if the review never came.
  void decide(std::size_t review, bool accepted) { reviews_.at(review).decide(accepted).get(); }
};

TEST_F(LocalPairingReceiver, KnownPairsAndTheAutoJoinRule) {
  struct Case {
    const char* name;
    ZYLLocalRole role;
    std::string command;
    std::optional<bool> pairAutoJoin;  // nothing: no stored pair
    std::string state;
  };
  // At a host a known pair is accepted straight away, for pairing and for a first stream. At a
  // player a first stream skips the review just when the stored pair has auto-join on; with it
  // off, the user is asked again although the device is known.
  const Case cases[] = {
      {"known pair asks to pair at a host", ZYLLocalRole::host, "requestPairing", false, "accepted"},
      {"known pair asks to pair at a player", ZYLLocalRole::player, "requestPairing", false, "accepted"},
      {"known pair asks for a first stream at a host", ZYLLocalRole::host, "requestFirstStream", false, "accepted"},
      {"first stream at a player without auto-join", ZYLLocalRole::player, "requestFirstStream", false, "pending"},
      {"first stream at a player with auto-join", ZYLLocalRole::player, "requestFirstStream", true, "accepted"},
      {"unknown device asks to pair", ZYLLocalRole::host, "requestPairing", std::nullopt, "pending"},
  };
  for (const auto& c : cases) {
    // The store outlives each round's receiver. Without this the last case, which stores no pair,
    // would find the one from the case before and be accepted.
    store_->revokeAll();
    reviews_.clear();
    makeReceiver(c.role, true, true);
    std::optional<ZYLLocalTrustRecord> pair;
    if (c.pairAutoJoin) pair = storePair(*c.pairAutoJoin);
    const Json reply = send(request(c.command));
    EXPECT_EQ(reply["state"], c.state) << c.name;
    EXPECT_EQ(reviews_.size(), c.state == "pending" ? 1u : 0u) << c.name;
    if (c.state == "accepted") {
      // The reply carries the stored record itself, so the requester learns the existing pair and
      // no new one is made.
      EXPECT_EQ(reply["record"], pair->json()) << c.name;
      EXPECT_EQ(reply.contains("inputDevices"), c.command == "requestFirstStream") << c.name;
    }
    if (!reviews_.empty()) {
      const auto& review = reviews_[0];
      EXPECT_EQ(review.id, hexId('1'));
      EXPECT_EQ(review.fingerprint, kPeerKey);
      EXPECT_EQ(review.name, "Requester");
      EXPECT_EQ(review.streaming, c.command == "requestFirstStream") << c.name;
      // The streaming review in this table comes from a player, where the request describes its
      // source; a pairing request has no source to show.
      EXPECT_EQ(review.sourceName, review.streaming ? std::optional<std::string>("Display") : std::nullopt) << c.name;
    }
  }
}

TEST_F(LocalPairingReceiver, RepeatedRequestMustMatchItsFirstForm) {
  makeReceiver(ZYLLocalRole::host);
  EXPECT_EQ(state(request("requestPairing")), "pending");
  // An identical repeat counts as the same request: it gets the current state, and the user does
  // not see a second review.
  EXPECT_EQ(state(request("requestPairing")), "pending");
  EXPECT_EQ(reviews_.size(), 1u);
  Json relabelled = request("requestPairing");
  relabelled["label"] = "Other";
  const auto stale = ZYLSecurityError::staleAuthorization();
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(relabelled); }), stale);
  // Same id but another nonce. Label, nonce and key are all tied to the id, and a change in one of
  // them makes the request stale.
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(request("requestPairing", '1', '3')); }), stale);
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(request("pairingStatus"), true, std::string(64, 'c')); }), stale);
  // An id the receiver has never seen is an invalid request, which differs from a known id used
  // with the wrong details.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("pairingStatus", '9')); }), ZYLControlError::invalidRequest());
  // This host was made without Android players, so the command is refused by the message check.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("cancelFirstStream")); }), ZYLControlError::invalidRequest());
}

TEST_F(LocalPairingReceiver, EarlyCancellationAnswersTheLaterRequest) {
  makeReceiver(ZYLLocalRole::host, true);
  // The cancellation overtakes its request. It is remembered under the id, so the request that
  // arrives later is answered as cancelled and no review appears.
  EXPECT_EQ(state(request("cancelFirstStream")), "cancelled");
  EXPECT_EQ(state(request("requestFirstStream")), "cancelled");
  EXPECT_TRUE(reviews_.empty());
  // The remembered entry is tied to the address too, so the same id from elsewhere does not match
  // it.
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(request("requestFirstStream"), true, kPeerKey, "192.168.1.21"); }),
            ZYLSecurityError::staleAuthorization());
  // Ids 2 to 8 add seven remembered cancellations to the first one. That makes eight, and the
  // ninth is refused.
  for (char id = '2'; id < '9'; ++id) EXPECT_EQ(state(request("cancelFirstStream", id)), "cancelled");
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("cancelFirstStream", '9')); }),
            ZYLControlError::invalidRequest());
}

TEST_F(LocalPairingReceiver, AtMostEightLivePendingRequests) {
  makeReceiver(ZYLLocalRole::host);
  // Each from a requester of its own, so only the overall limit applies.
  const auto from = [&](char id) {
    // The id digit also shapes the requester's name and key, so no two of these share a key.
    Json pairing = request("requestPairing", id);
    pairing["initiatorId"] = std::string("requester-") + id;
    return send(pairing, true, std::string(64, id)).at("state");
  };
  EXPECT_EQ(from('0'), "pending");
  clock_.advance(60s);
  // Seven more after request 0 make eight live ones, so request 8 finds no place.
  for (char id = '1'; id <= '7'; ++id) EXPECT_EQ(from(id), "pending");
  EXPECT_EQ(thrown<ZYLControlError>([&] { from('8'); }), ZYLControlError::invalidRequest());
  // Request 0 is now 60 + 61 = 121 seconds old and past its 120 seconds; the other seven are 61
  // seconds old and still live. One place is free, request 8 takes it, and request 9 is refused
  // again.
  clock_.advance(61s);  // the first one is past its deadline
  EXPECT_EQ(from('8'), "pending");
  EXPECT_THROW(from('9'), ZYLControlError);
}

TEST_F(LocalPairingReceiver, OneRequesterKeyCannotTakeEveryPendingPlace) {
  makeReceiver(ZYLLocalRole::host);
  int pending = 0;
  // Ten requests from a single key, more than the limit for one key, so both outcomes occur in the
  // loop.
  for (char id = '0'; id <= '9'; ++id) {
    try {
      if (state(request("requestPairing", id)) == "pending") ++pending;
    } catch (const ZYLControlError& error) {
      EXPECT_EQ(error.kind(), ZYLControlError::Case::invalidRequest);
    }
  }
  EXPECT_EQ(pending, static_cast<int>(ZYLLocalPairingReceiver::kMaximumLivePendingPerKey));
  // The same device under another id is still the same key.
  Json renamed = request("requestPairing", 'a');
  // The limit counts by the presented key, so a new name does not earn another place.
  renamed["initiatorId"] = "requester-renamed";
  EXPECT_THROW(send(renamed), ZYLControlError);

  // Another device is still heard and reviewed.
  Json other = request("requestPairing", 'b');
  other["initiatorId"] = "other-requester";
  EXPECT_EQ(send(other, true, std::string(64, 'c')).at("state"), "pending");
  // The extra review can only appear while the limit per key is below the overall limit of eight;
  // otherwise one device could fill all places and this request would be refused.
  ASSERT_EQ(reviews_.size(), ZYLLocalPairingReceiver::kMaximumLivePendingPerKey + 1);
  EXPECT_EQ(reviews_.back().fingerprint, std::string(64, 'c'));

  // A decided request frees its place.
  decide(0, false);
  // Declining was enough to free the place. A new id is needed, as the declined one would be
  // answered with its old state.
  EXPECT_EQ(state(request("requestPairing", 'd')), "pending");
}

TEST_F(LocalPairingReceiver, DeepLineIsRefusedBeforeAnythingWalksIt) {
  makeReceiver(ZYLLocalRole::host);
  // A request that passes every check but its label, nested deeper than a
  // thread's stack could walk, yet within the line limit.
  std::string line = platform::writeJsonSorted(request("requestPairing"));
  // The quotes and the capital R make the search hit the label and not the initiator id
  // "requester".
  const std::string label = R"("Requester")";
  // 7900 opening and 7900 closing brackets add 15800 characters, nested 7900 levels deep.
  line.replace(line.find(label), label.size(), std::string(7900, '[') + std::string(7900, ']'));
  // Makes sure the line is short enough to pass the length limit, so the refusal must come from
  // what it contains.
  ASSERT_LT(line.size(), ZYLLocalWire::kMaximumLine);
  // On a thread with a small stack, as a service's worker may have.
  EXPECT_EQ(onSmallStack([&] {
              return thrown<ZYLControlError>([&] { receiver_->handle(line, kPeerKey, kAddress, true); });
            }),
            ZYLControlError::invalidRequest());
  EXPECT_TRUE(reviews_.empty());
}

TEST_F(LocalPairingReceiver, PendingRequestsExpire) {
  makeReceiver(ZYLLocalRole::host);
  EXPECT_EQ(state(request("requestPairing")), "pending");
  // Exactly 120 seconds already counts as expired, for the decision as well as for the status.
  clock_.advance(120s);
  EXPECT_THROW(decide(0, true), ZYLSecurityError);
  EXPECT_EQ(state(request("pairingStatus")), "expired");
  // Repeating the expired request does not start it afresh; the id keeps its outcome until it is
  // pruned.
  EXPECT_EQ(state(request("requestPairing")), "expired");
  EXPECT_FALSE(stored());
  clock_.advance(120s);  // pruned: the id is unknown now
  EXPECT_THROW(send(request("pairingStatus")), ZYLControlError);
}

// Accepts the same request once at a host and once at a player, because the role decides which
// parts of the request end up in the record.
TEST_F(LocalPairingReceiver, AcceptanceWritesTheRecordForTheRole) {
  for (const ZYLLocalRole role : {ZYLLocalRole::host, ZYLLocalRole::player}) {
    store_->revokeAll();
    reviews_.clear();
    makeReceiver(role);
    Json asking = request("requestPairing");
    asking["inputDevices"] = kDesk.json();
    asking["platform"] = "linux";
    EXPECT_EQ(state(asking), "pending");
    // Nothing is written while the user has not decided, so a pending request leaves no trace in
    // the store.
    EXPECT_FALSE(stored());
    decide(0, true);
    const auto record = stored();
    ASSERT_TRUE(record);
    const bool player = role == ZYLLocalRole::player;
    EXPECT_EQ(record->id, "requester");
    EXPECT_EQ(record->key, kPeerKey);
    EXPECT_EQ(record->name, "Requester");
    EXPECT_EQ(record->address, kAddress);
    EXPECT_EQ(record->platform, "linux");
    EXPECT_EQ(record->localRole, role);
    EXPECT_TRUE(std::regex_match(record->pairID, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(std::regex_match(record->revision, std::regex("[0-9a-f]{32}")));
    EXPECT_NE(record->pairID, record->revision);
    EXPECT_EQ(record->remoteRevision, "");
    // A player stores the devices the host asked for, here kDesk, both as allowed and as
    // available. A host stores none at this point, although the request named the same devices.
    EXPECT_EQ(record->inputDevices, player ? kDesk : ZYLLocalInputDevices{});
    EXPECT_EQ(record->availableInputs, player ? kDesk : ZYLLocalInputDevices{});
    // Accepting at a player turns auto-join on, so the next first stream from this device needs no
    // review. A host's record leaves it off.
    EXPECT_EQ(record->autoJoin, player);
    EXPECT_EQ(record->epoch, store_->authorizationEpoch());
    const Json reply = send(request("pairingStatus"));
    EXPECT_EQ(reply["state"], "accepted");
    EXPECT_EQ(reply["record"], record->json());
    // A grant of input devices belongs to a stream; the answer to a pairing request has just the
    // record.
    EXPECT_FALSE(reply.contains("inputDevices"));
    // A decision is final: declining after accepting throws and does not change the result.
    EXPECT_THROW(decide(0, false), ZYLSecurityError);  // decided already
  }
}

TEST_F(LocalPairingReceiver, CancelAfterAcceptanceRevokesOnlyAnUndeliveredRecord) {
  // Runs the same sequence with and without a poll between acceptance and cancellation. The poll
  // is what hands the record to the requester.
  for (const bool polled : {false, true}) {
    store_->revokeAll();
    reviews_.clear();
    makeReceiver(ZYLLocalRole::host);
    EXPECT_EQ(state(request("requestPairing")), "pending");
    decide(0, true);
    if (polled) {
      EXPECT_EQ(state(request("pairingStatus")), "accepted");
    }
    EXPECT_EQ(state(request("cancelPairing")), "cancelled");
    // Not polled, the requester never learned of the pair, so the record is revoked. Once
    // delivered, it stays valid although the request is reported as cancelled. The record is still
    // found in both cases; only its flag differs.
    EXPECT_EQ(stored()->revoked, !polled);
    EXPECT_EQ(state(request("pairingStatus")), "cancelled");
  }
}

TEST_F(LocalPairingReceiver, DeclineAndFailedDecisions) {
  makeReceiver(ZYLLocalRole::host);
  EXPECT_EQ(state(request("requestPairing", '1')), "pending");
  EXPECT_EQ(state(request("requestPairing", '2')), "pending");
  decide(0, false);
  EXPECT_EQ(state(request("pairingStatus", '1')), "declined");
  // The store changed underneath the second request: its decision fails and it stays pending.
  storePair();
  // The second request was reviewed when no pair was stored. Now there is one, so the binding no
  // longer matches and the write is refused instead of replacing it.
  EXPECT_THROW(decide(1, true), ZYLSecurityError);
  EXPECT_EQ(state(request("pairingStatus", '2')), "pending");
  // A receiver that is gone refuses decisions.
  const auto review = reviews_[1];
  // The review was copied first, so its decide function is still callable after the receiver has
  // been released.
  receiver_.reset();
  EXPECT_THROW(review.decide(true).get(), ZYLSecurityError);
}

TEST_F(LocalPairingReceiver, ReviewMayDecideAtOnce) {
  std::vector<std::future<void>> decisions;
  // Built by hand because the review callback has to answer from inside handle(). The futures are
  // kept, and the test waits for them after handle() has returned.
  receiver_ = ZYLLocalPairingReceiver::create(
      "receiver", kReceiverKey, ZYLLocalRole::host, store_,
      [&](const ZYLLocalPairingReview& review) { decisions.push_back(review.decide(true)); }, [](const std::string&) {},
      {}, false);
  // The reply is still pending although the user has agreed already; the requester learns of it
  // with its next poll.
  EXPECT_EQ(state(request("requestPairing")), "pending");
  ASSERT_EQ(decisions.size(), 1u);
  decisions[0].get();
  EXPECT_EQ(state(request("pairingStatus")), "accepted");
}

TEST_F(LocalPairingReceiver, CommitStartsOneIncomingStreamAtATime) {
  makeReceiver(ZYLLocalRole::player, false, true);
  EXPECT_EQ(state(request("requestFirstStream", '1')), "pending");
  decide(0, true);
  const Json accepted = send(request("pairingStatus", '1'));
  EXPECT_EQ(accepted["state"], "accepted");
  EXPECT_EQ(accepted["inputDevices"], ZYLLocalInputDevices{}.json());

  const auto busy = ZYLControlError::busy("Requester");
  // The player is not ready, so the commit is refused as busy. The request stays accepted, as the
  // next line shows, and the same commit can be tried again.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("commitStream", '1'), false); }), busy);
  EXPECT_EQ(state(request("pairingStatus", '1')), "accepted");
  EXPECT_EQ(state(request("commitStream", '1')), "committed");
  // A repeated commit gets the same answer but must not start a second stream, which the count
  // below confirms.
  EXPECT_EQ(state(request("commitStream", '1')), "committed");
  ASSERT_EQ(launched_.size(), 1u);
  const auto& stream = *launched_[0];
  EXPECT_TRUE(stream.isCurrent());
  EXPECT_EQ(stream.id(), hexId('1'));
  // The consent ties the stream to its request: id, nonce and the empty set of granted devices.
  EXPECT_EQ(stream.consent(), (ZYLLocalFirstStream{hexId('1'), hexId('2'), {}}));
  EXPECT_EQ(stream.peer(), *stored());
  EXPECT_EQ(stream.source().name, "Display");
  // The description of the host comes from the request and its connection: id, name and platform
  // as the requester stated them, and the address the connection came from.
  EXPECT_EQ(stream.host(), (ZYLDiscoveredHost{.id = "requester",
                                              .name = "Requester",
                                              .address = kAddress,
                                              .enginePort = 0,
                                              .controlPort = 28001,
                                              .state = "online",
                                              .operatingSystem = "android",
                                              .launchModes = {"desktop"},
                                              .mode = "native"}));

  // The new pair joins automatically; its stream waits for the first one.
  EXPECT_EQ(state(request("requestFirstStream", '3', '4')), "accepted");
  // The second request has been accepted, but a stream that is still current blocks its commit.
  // Closing that stream is enough for the same commit to succeed.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("commitStream", '3', '4')); }), busy);
  launched_[0]->close();
  EXPECT_EQ(state(request("commitStream", '3', '4')), "committed");
  EXPECT_EQ(launched_.size(), 2u);
}

TEST_F(LocalPairingReceiver, RevokePairingNeedsTheCurrentRevision) {
  makeReceiver(ZYLLocalRole::player, false, true);
  // Auto-join lets the stream below start without a review, so the test reaches a running stream
  // in two requests.
  const auto pair = storePair(true);
  EXPECT_EQ(state(request("requestFirstStream")), "accepted");
  EXPECT_EQ(state(request("commitStream")), "committed");
  ASSERT_EQ(launched_.size(), 1u);

  Json revoke = request("revokePairing", '5', '6');
  // The pair id is still right, so the revision alone makes this stale. The running stream is left
  // untouched.
  revoke["revision"] = hexId('7');
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(revoke); }), ZYLSecurityError::staleAuthorization());
  EXPECT_TRUE(launched_[0]->isCurrent());
  revoke["revision"] = pair.revision;
  EXPECT_EQ(state(revoke), "revoked");
  // Revoking ends more than the stored pair: the running stream stops being current, and the
  // request that led to it now reports revoked.
  EXPECT_FALSE(launched_[0]->isCurrent());
  EXPECT_TRUE(stored()->revoked);
  EXPECT_EQ(state(request("pairingStatus")), "revoked");
  // The pair is revoked by now, so the same message no longer matches a valid one and is refused.
  EXPECT_THROW(send(revoke), ZYLSecurityError);
}

TEST_F(LocalPairingReceiver, StreamRequestRules) {
  makeReceiver(ZYLLocalRole::player, false, true);
  Json withMouse = request("requestFirstStream", '1');
  // At a player the host wants to send its picture, so a request for input devices makes it
  // invalid.
  withMouse["inputDevices"]["mouse"] = true;
  Json desktop = request("requestFirstStream", '2');
  desktop["platform"] = "macos";
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(withMouse); }), ZYLControlError::invalidRequest());
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(desktop); }), ZYLControlError::invalidRequest());
  // The address has to be numeric; a host name is refused before any review.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("requestFirstStream", '3'), true, kPeerKey, "phone.local"); }),
            ZYLControlError::invalidRequest());
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(request("requestStream", '4')); }),
            ZYLSecurityError::staleAuthorization());  // no pair stored
  // A player that is not ready declines at once and does not leave the request pending.
  EXPECT_EQ(state(request("requestFirstStream", '5'), false), "declined");
  const auto pair = storePair();
  // requestStream refers to a pair that exists already and has to name its id and current
  // revision, where requestFirstStream introduces itself with a label.
  Json streaming = request("requestStream", '6');
  streaming["pairId"] = pair.pairID;
  streaming["revision"] = pair.revision;
  EXPECT_EQ(state(streaming), "pending");
  // The request carries no label, so the review shows the name kept in the stored record.
  EXPECT_EQ(reviews_.back().name, "Stored name");
  EXPECT_TRUE(reviews_.back().streaming);
}

TEST_F(LocalPairingReceiver, ResetWithdrawsOnlyFirstStreamReviews) {
  makeReceiver(ZYLLocalRole::host, true);
  EXPECT_EQ(state(request("requestPairing", '1')), "pending");
  EXPECT_EQ(state(request("requestFirstStream", '2')), "pending");
  receiver_->reset();
  // Just the first-stream review is reported as dismissed. The pairing request is forgotten all
  // the same, since its status is unknown afterwards.
  EXPECT_EQ(dismissed_, std::vector<std::string>{hexId('2')});
  EXPECT_THROW(send(request("pairingStatus", '1')), ZYLControlError);
}

TEST_F(LocalPairingReceiver, AcceptedHostStreamTable) {
  makeReceiver(ZYLLocalRole::host, true);
  const auto pair = storePair();
  EXPECT_EQ(state(request("requestFirstStream", '1')), "accepted");
  EXPECT_EQ(state(request("requestPairing", '3')), "accepted");
  // Request id, nonce, pair record and address must all match an accepted first stream. The
  // following lines change one of them at a time, and each change is enough for a no.
  EXPECT_TRUE(receiver_->acceptedHostStream(hexId('1'), hexId('2'), pair, kAddress));
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('1'), hexId('9'), pair, kAddress));
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('1'), hexId('2'), pair, "192.168.1.21"));
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('3'), hexId('2'), pair, kAddress));  // a pairing request
  auto other = pair;
  other.revision = hexId('8');
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('1'), hexId('2'), other, kAddress));
  // Acceptance does not last either: after 120 seconds the same details no longer count.
  clock_.advance(120s);
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('1'), hexId('2'), pair, kAddress));

  makeReceiver(ZYLLocalRole::player, false, true);
  // A player does not serve host streams, and this new receiver has not seen the request.
  EXPECT_FALSE(receiver_->acceptedHostStream(hexId('1'), hexId('2'), pair, kAddress));
}

TEST_F(LocalPairingReceiver, StoreAndBindingFailuresReachTheCaller) {
  makeReceiver(ZYLLocalRole::host);
  storePair();
  // The id is already bound to the key made of 'b', so the same id under another key is refused
  // and not offered for review.
  EXPECT_EQ(thrown<ZYLControlError>([&] { send(request("requestPairing"), true, std::string(64, 'c')); }),
            ZYLControlError::invalidRequest());
  // The store's own error must reach the caller unchanged. If a failed read were taken for "no
  // pair", a known device would be treated as a new one.
  failing_->fail = true;
  EXPECT_EQ(thrown<ZYLSecurityError>([&] { send(request("requestPairing")); }),
            ZYLSecurityError::keychain(platform::kKeychainIOError));
}

}  // namespace
}  // namespace zyl::core
