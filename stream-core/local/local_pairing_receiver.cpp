/*
 * Keeps a table of pairing and stream requests and moves each through its states. handle() checks
 * a line, reads the requester's binding from the store, and answers inspect and revocation
 * directly; other commands go to newEntry() or continueEntry(), depending on whether the requestId
 * is known. An entry starts as pending, accepted, declined or cancelled, and an accepted one may
 * later become committed or revoked. The user's answer arrives separately through decide(), queued
 * on decisions_, and the requester learns of it with its next poll. The table is guarded by
 * mutex_, which the private steps expect to be held already.
 */
#include "stream-core/local/local_pairing_receiver.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <exception>
#include <future>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/local_pairing_messages.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

namespace wire = ZYLLocalWire;
namespace messages = ZYLLocalPairingMessages;
using platform::Json;

namespace {

// The incoming stream's host as a player sees it: reached back on the
// player's own receiver port, launched natively.
constexpr std::uint16_t kIncomingControlPort = 28001;

// inet_pton gives 1 only for a complete dotted IPv4 address; host names, IPv6 text and shortened
// forms give 0.
bool isDottedIPv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

// A record counts only while it is not revoked and carries the binding's epoch. One from another
// epoch is treated as if no pair existed.
bool validFor(const std::optional<ZYLLocalTrustRecord>& record, const ZYLLocalBinding& binding) {
  return record && !record->revoked && record->epoch == binding.epoch;
}

bool any(const ZYLLocalInputDevices& inputs) {
  return inputs.mouse || inputs.keyboard || inputs.gamepad || inputs.touchScreen;
}

// False for null, so entries that never started a stream can be passed in directly.
bool isCurrent(const std::shared_ptr<ZYLLocalIncomingStream>& stream) { return stream && stream->isCurrent(); }

void closeStream(const std::shared_ptr<ZYLLocalIncomingStream>& stream) {
  if (stream) stream->close();
}

}  // namespace

// The profile's id and key are views of the receiver's own id_ and key_, so a Call must not
// outlive the receiver. It lives on handle()'s stack.
struct ZYLLocalPairingReceiver::Call {
  messages::Request request;
  std::string key;
  std::string address;
  bool ready = false;
  ZYLLocalBinding binding;
  messages::ReceiverProfile profile;
};

// Goes through make_shared because decider() relies on weak_from_this(), which needs a shared
// owner; the private Passkey keeps others from constructing the class without one.
std::shared_ptr<ZYLLocalPairingReceiver> ZYLLocalPairingReceiver::create(
    std::string id, std::string key, ZYLLocalRole role, std::shared_ptr<ZYLLocalPairingTrust> store, Review review,
    Dismiss dismiss, Launch launch, bool acceptsAndroidPlayer) {
  return std::make_shared<ZYLLocalPairingReceiver>(Passkey(), std::move(id), std::move(key), role, std::move(store),
                                                   std::move(review), std::move(dismiss), std::move(launch),
                                                   acceptsAndroidPlayer);
}

ZYLLocalPairingReceiver::ZYLLocalPairingReceiver(Passkey, std::string id, std::string key, ZYLLocalRole role,
                                                 std::shared_ptr<ZYLLocalPairingTrust> store, Review review,
                                                 Dismiss dismiss, Launch launch, bool acceptsAndroidPlayer)
    : id_(std::move(id)),
      key_(std::move(key)),
      role_(role),
      store_(std::move(store)),
      review_(std::move(review)),
      dismiss_(std::move(dismiss)),
      launch_(std::move(launch)),
      acceptsAndroidPlayer_(acceptsAndroidPlayer) {}

std::string ZYLLocalPairingReceiver::handle(std::string_view line, std::string_view key, std::string_view address,
                                            bool ready) {
  std::lock_guard lock(mutex_);
  Call call;
  call.profile = {.id = id_,
                  .key = key_,
                  .role = role_,
                  .acceptsAndroidPlayer = acceptsAndroidPlayer_,
                  .launches = static_cast<bool>(launch_)};
  call.request = messages::check(line, call.profile);
  call.key = key;
  call.address = address;
  call.ready = ready;
  // Read afresh on each call, so the comparisons further down see the pair as it is now and not as
  // it was when the request first came in.
  call.binding = store_->localBinding(call.request.initiatorId, role_);
  // A stored fingerprint ties the initiator's id to one key: the same id presented with another
  // key goes no further. Without a stored fingerprint the key is not compared here.
  if (call.binding.fingerprint && *call.binding.fingerprint != key) throw ZYLControlError::invalidRequest();

  const std::string& command = call.request.command;
  // Answered before the table is touched, so inspecting uses up no entry.
  if (command == "inspect") return messages::reply(call.request, call.key, call.profile, "ready");
  if (command == "revokePairing") return revokePairing(call);
  // Pruning comes before the lookup, so a requestId whose entry has just aged out is treated as
  // unknown.
  prune();
  const auto found = entries_.find(call.request.requestId);
  return found == entries_.end() ? newEntry(call) : continueEntry(call, found->second);
}

// The requester must name the pairId and revision the store holds now. The record is tested first
// because the later comparisons dereference it; a record that is already revoked fails like a
// missing one.
std::string ZYLLocalPairingReceiver::revokePairing(const Call& call) {
  const auto& record = call.binding.record;
  const Json& object = call.request.object;
  if (!record || record->revoked || record->epoch != call.binding.epoch ||
      wire::hex(wire::member(object, "pairId"), 32) != record->pairID ||
      wire::hex(wire::member(object, "revision"), 32) != record->revision)
    throw ZYLSecurityError::staleAuthorization();
  store_->revokeLocal(*record);
  // Ends the streams of this peer's requests but leaves their states alone. continueEntry()
  // compares accepted and committed entries with the store when they are next used.
  for (auto& [requestId, entry] : entries_) {
    if (entry.peer == call.request.initiatorId) closeStream(entry.incoming);
  }
  return messages::reply(call.request, call.key, call.profile, "revoked");
}

// An entry outlives its deadline by one more window, so a late poll still gets the final state
// instead of invalidRequest. A request that arrives at second 10 has its deadline at 130 and can
// be removed from 250 on. While its stream is current it stays regardless of age, since
// commitStream searches the table for running streams.
void ZYLLocalPairingReceiver::prune() {
  const auto now = platform::monotonicNow();
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& entry = item.second;
    return !isCurrent(entry.incoming) && entry.deadline + kDecisionWindow <= now;
  });
}

// The order of the steps matters: first that the caller owns the entry, then that the command fits
// it, then whether the pair still stands, then cancellation, expiry and commit. Each step relies
// on the earlier ones having passed.
std::string ZYLLocalPairingReceiver::continueEntry(const Call& call, Entry& entry) {
  const auto& request = call.request;
  const std::string& command = request.command;
  const bool earlyCancel = entry.command == "cancelFirstStream";
  // Knowing a requestId is not enough: id, key, nonce and epoch must be those of the first call.
  // Entries with a stream, and early cancellations, are tied to the address as well, because a
  // commit later uses entry.address to reach the host.
  if (entry.peer != request.initiatorId || entry.key != call.key || entry.nonce != request.nonce ||
      entry.binding.epoch != call.binding.epoch ||
      ((entry.firstStream() || earlyCancel) && entry.address != call.address))
    throw ZYLSecurityError::staleAuthorization();

  if (command == "requestPairing" || messages::isStreamRequest(command)) {
    // The first-stream request arrives after its own cancellation. This must return before the
    // query comparison, since the entry holds the cancellation's line and the two would never
    // match.
    if (command == "requestFirstStream" && earlyCancel)
      return messages::reply(request, call.key, call.profile, "cancelled");
    // Sending the same request again is harmless: it creates nothing and reports the current
    // state. Reusing the id with any member changed fails.
    if (entry.query != wire::line(request.object, wire::kMaximumLine)) throw ZYLSecurityError::staleAuthorization();
  } else if (command == "cancelPairing") {
    // Each kind of request has its own cancel command. cancelPairing serves requestPairing and
    // requestStream; cancelFirstStream serves requestFirstStream and may be repeated on an early
    // cancellation.
    if (entry.command == "requestFirstStream" || earlyCancel) throw ZYLControlError::invalidRequest();
  } else if (command == "cancelFirstStream") {
    if (entry.command != "requestFirstStream" && !earlyCancel) throw ZYLControlError::invalidRequest();
  } else if (command == "commitStream") {
    // Only stream requests taken in the player role have a source, so a plain pairing can never be
    // committed.
    if (!entry.source) throw ZYLControlError::invalidRequest();
  }

  // The stored pair must still be the one this request was granted under.
  if ((entry.state == "accepted" || entry.state == "committed") && entry.record &&
      !(call.binding.record && call.binding.record->authorizesSamePair(*entry.record))) {
    // Applies to a committed entry too, so a running stream ends on the next call after its pair
    // was revoked or replaced.
    entry.state = "revoked";
    closeStream(entry.incoming);
    return finish(call, entry);
  }

  const bool live = entry.state == "pending" || entry.state == "accepted" || entry.state == "committed";
  // Tested before the deadline, so an accepted or committed request can still be cancelled after
  // its window. A cancel for an entry that is already declined, expired, revoked or cancelled
  // falls through and reports the state it has.
  if ((command == "cancelPairing" || command == "cancelFirstStream") && live) {
    // An acceptance that never reached the requester leaves no pair behind.
    if (!entry.firstStream() && entry.created && !entry.delivered && entry.record) store_->revokeLocal(*entry.record);
    // Only stream entries withdraw their review. For a pending plain pairing a later answer fails
    // in decide(), which finds the state no longer pending.
    if (entry.firstStream() && entry.state == "pending") dismiss_(request.requestId);
    closeStream(entry.incoming);
    entry.state = "cancelled";
    return finish(call, entry);
  }

  // At the deadline itself the entry counts as late. Pending requests and accepted stream requests
  // expire; an accepted plain pairing stays accepted because its record is already stored, and a
  // committed stream stays committed.
  if (entry.deadline <= platform::monotonicNow()) {
    if (entry.state == "pending" || (entry.state == "accepted" && entry.firstStream())) entry.state = "expired";
    return finish(call, entry);
  }

  // A commit in any other state changes nothing and reports that state, so a repeated commit gets
  // "committed" without a second launch.
  if (command == "commitStream" && entry.state == "accepted" && entry.source && entry.record) {
    // One stream at a time over all entries, whoever asked for it. A busy answer leaves this entry
    // accepted, so the requester can commit again until the deadline.
    const bool otherStream = std::any_of(entries_.begin(), entries_.end(),
                                         [](const auto& item) { return isCurrent(item.second.incoming); });
    if (!call.ready || otherStream) throw ZYLControlError::busy(entry.record->name);
    // The address is the one the request came from, not the one in the record, which may be older.
    ZYLDiscoveredHost host{.id = entry.record->id,
                           .name = entry.record->name,
                           .address = entry.address,
                           .enginePort = 0,
                           .controlPort = kIncomingControlPort,
                           .state = "online",
                           .operatingSystem = "android",
                           .launchModes = {"desktop"},
                           .mode = "native"};
    entry.incoming = std::make_shared<ZYLLocalIncomingStream>(
        std::move(host), *entry.record, ZYLLocalFirstStream{request.requestId, entry.nonce, entry.inputs},
        *entry.source);
    // Set before the launch call, so a repeated commit cannot build a second stream even if
    // launch_ throws.
    entry.state = "committed";
    if (launch_) launch_(entry.incoming);
  }
  return finish(call, entry);
}

// Common exit of continueEntry(). The record goes out with "accepted" only, and the inputs only
// for requestFirstStream. Marking the entry delivered here is what makes a later cancelPairing
// keep the new pair instead of revoking it.
std::string ZYLLocalPairingReceiver::finish(const Call& call, Entry& entry) {
  if (entry.state == "accepted") entry.delivered = true;
  if (entry.state != "accepted") return messages::reply(call.request, call.key, call.profile, entry.state);
  std::optional<ZYLLocalInputDevices> inputs;
  if (entry.command == "requestFirstStream") inputs = entry.inputs;
  return messages::reply(call.request, call.key, call.profile, entry.state, entry.record, inputs);
}

// The entry stays a local until it is complete, so a request that fails a check on the way takes
// no place in the table.
std::string ZYLLocalPairingReceiver::newEntry(const Call& call) {
  const auto& request = call.request;
  const std::string& command = request.command;
  const Json& object = request.object;
  // Polls, commits and cancelPairing need an existing entry. cancelFirstStream is let through
  // because it may overtake the request it cancels.
  if (command != "requestPairing" && command != "cancelFirstStream" && !messages::isStreamRequest(command))
    throw ZYLControlError::invalidRequest();
  const auto now = platform::monotonicNow();
  // An entry turns "expired" only when somebody asks about it, so pending ones past their deadline
  // are skipped here by time. With two live pending requests a key is refused a third, and four
  // such keys fill all eight places. The limits apply to every new entry, also to one that would
  // be accepted at once.
  std::size_t livePending = 0;
  std::size_t livePendingOfKey = 0;
  for (const auto& [requestId, entry] : entries_) {
    if (entry.state != "pending" || entry.deadline <= now) continue;
    ++livePending;
    if (entry.key == call.key) ++livePendingOfKey;
  }
  if (entries_.size() >= kMaximumEntries || livePending >= kMaximumLivePending ||
      livePendingOfKey >= kMaximumLivePendingPerKey)
    throw ZYLControlError::invalidRequest();

  Entry entry;
  entry.command = command;
  entry.query = wire::line(object, wire::kMaximumLine);
  entry.peer = request.initiatorId;
  entry.key = call.key;
  entry.nonce = request.nonce;
  entry.address = call.address;
  // The binding as the user will judge it; decide() refuses to act if the store has changed since.
  entry.binding = call.binding;
  entry.deadline = now + kDecisionWindow;

  // Records the requestId as cancelled, so that the request, if it arrives later, is answered
  // "cancelled" and the user is never asked.
  if (command == "cancelFirstStream") {
    const auto early = std::count_if(entries_.begin(), entries_.end(),
                                     [](const auto& item) { return item.second.command == "cancelFirstStream"; });
    if (static_cast<std::size_t>(early) >= kMaximumEarlyCancellations) throw ZYLControlError::invalidRequest();
    entry.state = "cancelled";
    entries_.emplace(request.requestId, std::move(entry));
    return messages::reply(request, call.key, call.profile, "cancelled");
  }

  const bool stream = messages::isStreamRequest(command);
  std::optional<ZYLLocalTrustRecord> record;
  // Left empty for a revoked pair or one from another epoch, so a new pairing request from such a
  // peer goes to the user again.
  if (validFor(call.binding.record, call.binding)) record = call.binding.record;
  // Safe to read for each command that gets this far: accepts() lets requestStream through only at
  // a player, where allowedKeys() demands inputDevices.
  entry.inputs = ZYLLocalInputDevices::fromJson(wire::member(object, "inputDevices"));
  if (role_ == ZYLLocalRole::player && stream) entry.source = ZYLLocalStreamSource::read(object);

  // This command builds on an existing pair and carries no label or platform, so both come from
  // the record.
  if (command == "requestStream") {
    if (!record || wire::hex(wire::member(object, "pairId"), 32) != record->pairID ||
        wire::hex(wire::member(object, "revision"), 32) != record->revision)
      throw ZYLSecurityError::staleAuthorization();
    entry.name = record->name;
    entry.platform = record->platform;
  } else {
    entry.name = wire::text(wire::member(object, "label"), 160);
    entry.platform = wire::text(wire::member(object, "platform"), 64);
  }

  if (stream) {
    // A stream is taken only from an android requester that asks for no inputs and whose address
    // is dotted IPv4.
    if (entry.platform != "android" || any(entry.inputs) || !isDottedIPv4(entry.address))
      throw ZYLControlError::invalidRequest();
    if (record && record->platform != entry.platform) throw ZYLSecurityError::staleAuthorization();
  }

  if (stream && !call.ready) {
    // Decided without asking the user. The entry is kept, so repeating this requestId gets
    // "declined" even if the service has become ready; a new attempt needs a new id.
    entry.state = "declined";
  } else if (record && (role_ == ZYLLocalRole::host || command == "requestPairing" || record->autoJoin)) {
    // A valid pair spares the user the question, except for a stream at a player whose record has
    // autoJoin off. This very reply delivers the acceptance, and created stays false, so a later
    // cancel does not revoke the older pair.
    entry.state = "accepted";
    entry.record = record;
    entry.delivered = true;
  } else {
    entry.state = "pending";
  }

  // handle() found no entry under this id and still holds the lock, so emplace always inserts. The
  // local entry has been moved from; only stored may be used from here on.
  const Entry& stored = entries_.emplace(request.requestId, std::move(entry)).first->second;
  if (stored.state == "pending") {
    ZYLLocalPairingReview review{.id = request.requestId,
                                 .name = stored.name,
                                 .fingerprint = call.key,
                                 .sourceName = std::nullopt,
                                 .streaming = stream,
                                 .decide = decider(request.requestId)};
    if (stored.source) review.sourceName = stored.source->name;
    review_(review);
  }
  std::optional<ZYLLocalInputDevices> inputs;
  if (stored.state == "accepted" && command == "requestFirstStream") inputs = stored.inputs;
  return messages::reply(request, call.key, call.profile, stored.state,
                         stored.state == "accepted" ? stored.record : std::nullopt, inputs);
}

// The returned function may outlive the receiver and may be called from inside review_, since it
// only queues the decision and does not take mutex_. Waiting on the future inside review_ would
// block, because the queued decision needs the mutex handle() is holding. Errors reach the caller
// through the future, not as exceptions from the call.
ZYLLocalPairingReview::Decide ZYLLocalPairingReceiver::decider(const std::string& requestId) {
  return [weak = weak_from_this(), requestId](bool accepted) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    const auto receiver = weak.lock();
    if (!receiver) {
      promise->set_exception(std::make_exception_ptr(ZYLSecurityError::staleAuthorization()));
      return future;
    }
    receiver->decisions_.post([weak, requestId, accepted, promise] {
      try {
        const auto alive = weak.lock();
        if (!alive) throw ZYLSecurityError::staleAuthorization();
        std::lock_guard lock(alive->mutex_);
        alive->decide(requestId, accepted);
        promise->set_value();
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future;
  };
}

// Only the first answer counts: a second one finds the state changed and fails, as does one given
// at or after the deadline.
void ZYLLocalPairingReceiver::decide(const std::string& requestId, bool accepted) {
  const auto found = entries_.find(requestId);
  if (found == entries_.end() || found->second.state != "pending" ||
      found->second.deadline <= platform::monotonicNow())
    throw ZYLSecurityError::staleAuthorization();
  Entry& entry = found->second;

  // The user judged the pair as it was when the request arrived. If the store has changed
  // meanwhile, the answer no longer fits and nothing is written.
  const ZYLLocalBinding current = store_->localBinding(entry.peer, role_);
  if (current != entry.binding) throw ZYLSecurityError::staleAuthorization();

  if (!accepted) {
    entry.state = "declined";
    return;
  }
  // Reached when a pair exists but autoJoin is off. The existing record is reused, so its pairID
  // and revision stay the same and created remains false.
  if (validFor(current.record, current)) {
    entry.record = current.record;
    entry.state = "accepted";
    return;
  }
  const bool player = role_ == ZYLLocalRole::player;
  ZYLLocalTrustRecord record;
  record.id = entry.peer;
  record.key = entry.key;
  record.name = entry.name;
  record.address = entry.address;
  record.platform = entry.platform;
  record.localRole = role_;
  record.pairID = platform::randomHex32();
  record.revision = platform::randomHex32();
  // Inputs are granted in the player role only. If the request asked for just the mouse,
  // inputDevices has the mouse alone while availableInputs has mouse, keyboard and gamepad; in the
  // host role both are all false.
  record.inputDevices = {.mouse = player && entry.inputs.mouse,
                         .keyboard = player && entry.inputs.keyboard,
                         .gamepad = player && entry.inputs.gamepad,
                         .touchScreen = false};
  record.availableInputs = {.mouse = player, .keyboard = player, .gamepad = player, .touchScreen = false};
  record.autoJoin = player;
  record.revoked = false;
  record.epoch = current.epoch;
  // Stored before the entry changes: if this throws, the entry stays pending and the error goes to
  // whoever gave the answer.
  store_->storeLocal(record, entry.key, current);
  entry.record = std::move(record);
  entry.created = true;
  entry.state = "accepted";
}

// Streams and reviews are dealt with before the table is cleared, while their entries can still be
// found. An answer given afterwards finds no entry and fails with staleAuthorization.
void ZYLLocalPairingReceiver::reset() {
  std::lock_guard lock(mutex_);
  for (auto& [requestId, entry] : entries_) {
    closeStream(entry.incoming);
    if (entry.firstStream() && entry.state == "pending") dismiss_(requestId);
  }
  entries_.clear();
}

// The entry is not used up: the same question gets true again until the deadline passes or the
// request leaves the accepted state.
bool ZYLLocalPairingReceiver::acceptedHostStream(std::string_view id, std::string_view nonce,
                                                 const ZYLLocalTrustRecord& peer, std::string_view address) {
  std::lock_guard lock(mutex_);
  if (role_ != ZYLLocalRole::host || !acceptsAndroidPlayer_) return false;
  const auto found = entries_.find(id);
  if (found == entries_.end()) return false;
  const Entry& entry = found->second;
  return entry.command == "requestFirstStream" && entry.nonce == nonce && entry.address == address &&
         entry.deadline > platform::monotonicNow() && entry.state == "accepted" && entry.record &&
         peer.authorizesSamePair(*entry.record);
}

}  // namespace zyl::core
