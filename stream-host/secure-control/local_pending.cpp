// The local access handler's request table: entries, expiry, the lists the
// application reads, the user's decision, and the trust check of a peer.
#include "stream-host/secure-control/local_pending.hpp"

#include <algorithm>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/impl/local_access_support.hpp"
#include "stream-host/secure-control/input_selection.hpp"
#include "stream-host/secure-control/local_access.hpp"

namespace zyl::host {

using impl::fail;
using impl::textMember;
using platform::Json;
using State = ZYLLocalPending::State;

// The switch has no default label, so a compiler can warn when a state is added without its word.
// The empty text after it is reached only by a value outside the enumeration.
std::string_view ZYLLocalPending::word(State state) {
  switch (state) {
    case State::pending: return "pending";
    case State::accepted: return "accepted";
    case State::declined: return "declined";
    case State::cancelled: return "cancelled";
    case State::expired: return "expired";
    case State::committed: return "committed";
    case State::revoked: return "revoked";
  }
  return "";
}

// What kind of entry this is gets read from the stored envelope each time, so there is no second
// field to keep in step with it.
std::string ZYLLocalPending::command() const { return textMember(envelope, "command"); }
std::string ZYLLocalPending::requestId() const { return textMember(envelope, "requestId"); }
bool ZYLLocalPending::firstStream() const { return command() == "requestFirstStream"; }
bool ZYLLocalPending::streaming() const { return firstStream() || command() == "requestStream"; }
// Such an entry was made by a cancel, not by a request.
bool ZYLLocalPending::mark() const { return command() == "cancelFirstStream"; }

// Looks the record up by the peer's key, then requires the envelope to repeat its identifier,
// role, pairId and revision. An envelope written for an earlier revision therefore fails, and the
// error is the same whichever part differs.
ZYLLocalRecord ZYLLocalAccess::authorize(const Json& envelope, std::string_view key) {
  const auto found = store_->find(key);
  if (!found) fail("pairing_required");
  const ZYLLocalRecord& record = *found;
  if (textMember(envelope, "initiatorId") != record.id || textMember(envelope, "initiatorRole") != record.peerRole ||
      textMember(envelope, "pairId") != record.pairId || textMember(envelope, "revision") != record.revision)
    fail("pairing_required");
  const auto inputs = envelope.find("inputDevices");
  // A missing member counts as asking for no devices.
  const int requested = inputs != envelope.end() ? ZYLLocalInputFlags::mask(*inputs) : 0;
  // A host asking a player for a stream gets what the player can offer now;
  // everything else is held to the pairing.
  const bool hostAsksPlayer = textMember(envelope, "command") == "requestStream" && store_->role() == "player" &&
                              record.peerRole == "host";
  // Take a request for 3 with 7 on offer and a record that grants 1. A host asking a player is
  // measured against 7 and passes; anything else is measured against 1 and fails. Revocation and
  // desktop messages, which run without the lock, never carry the requestStream command, so they
  // do not reach the available hook.
  const ZYLInputSelection selection = hostAsksPlayer
                                          ? ZYLInputSelection(requested, available(), std::nullopt)
                                          : ZYLInputSelection(requested, record.availableInputs, record.inputDevices);
  if (selection.requiresReview) fail("pairing_required");
  return record;
}

// Brings the table up to date with the clock and the store. The methods that read the table call
// it first, under the lock, so they need not judge deadlines themselves.
void ZYLLocalAccess::expire() {
  const std::string epoch = store_->epoch();
  const double now = now_();
  for (auto& [id, entry] : requests_) {
    // Only states that can still lead somewhere are re-examined: anything pending, an accepted
    // stream and a committed first stream. Finished entries, an accepted pairing among them, keep
    // their last state until they are erased.
    const bool live = entry.state == State::pending || (entry.streaming() && entry.state == State::accepted) ||
                      (entry.firstStream() && entry.state == State::committed);
    if (!live) continue;
    // The deadline is tested first, so an entry that is both late and from an older epoch ends as
    // expired, not revoked.
    if (entry.deadline <= now) {
      entry.state = State::expired;
    } else if (entry.epoch != epoch) {
      entry.state = State::revoked;
    } else if (entry.state == State::pending) {
      // Until the decision, binding holds what the store reported for the initiator; decide then
      // replaces it with the record's revision. That is why the two branches compare it with
      // different things.
      if (store_->binding(textMember(entry.envelope, "initiatorId")) != entry.binding) entry.state = State::revoked;
    } else {
      const auto record = store_->find(entry.key);
      if (!record || record->revision != entry.binding) entry.state = State::revoked;
    }
  }
  // Whatever its state, an entry leaves the table 240 s after it arrived,
  // and what is remembered of a replaced one with it.
  std::erase_if(requests_, [now](const auto& entry) { return now >= entry.second.deadline + kDecisionSeconds; });
  // An entry with deadline 1120 is kept while the clock is below 1240 and goes once it reaches
  // 1240.
  std::erase_if(remembered_, [now](const Remembered& past) { return now >= past.deadline + kDecisionSeconds; });
}

// Returns copies, so the caller can keep the list after the lock is released, but an entry in it
// may have ended by the time decide is called.
std::vector<ZYLLocalPending> ZYLLocalAccess::pending() {
  const std::lock_guard held(lock_);
  expire();
  std::vector<ZYLLocalPending> waiting;
  for (const auto& [id, entry] : requests_)
    if (entry.state == State::pending) waiting.push_back(entry);
  // The table is ordered by identifier, so a stable sort keeps that order
  // among equal deadlines.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
  return waiting;
}

std::vector<ZYLLocalPending> ZYLLocalAccess::committed() {
  const std::lock_guard held(lock_);
  expire();
  std::vector<ZYLLocalPending> streams;
  for (auto& [id, entry] : requests_) {
    if (entry.state != State::committed || entry.delivered) continue;
    // Set before the record is looked at, so a stream whose pairing has gone is dropped for good
    // instead of being tried again on the next call.
    entry.delivered = true;
    const auto record = store_->find(entry.key);
    // expire does not re-examine a committed requestStream, so its record has to be compared here.
    if (record && record->revision == entry.binding) streams.push_back(entry);
  }
  return streams;
}

// Ends a pending request by the user's word. The checks come first, then the store is written,
// then the table, so a refusal on the way leaves the request pending and it can be decided again.
void ZYLLocalAccess::decide(std::string_view requestId, bool accept, int inputs) {
  const std::lock_guard held(lock_);
  expire();
  const std::string id(requestId);
  const auto found = requests_.find(id);
  // Only a pending entry qualifies, so a second decision on the same request fails.
  if (!accepting_ || found == requests_.end() || found->second.state != State::pending) fail("request_ended");
  // Hooks below may call back into the handler: work on a copy, store it by name.
  ZYLLocalPending entry = found->second;
  const std::string initiatorId = textMember(entry.envelope, "initiatorId");
  if (store_->epoch() != entry.epoch || store_->binding(initiatorId) != entry.binding) fail("request_ended");

  if (!accept) {
    entry.state = State::declined;
    requests_.insert_or_assign(id, std::move(entry));
    changed();
    return;
  }

  if (entry.command() == "requestStream") {
    // The pairing is checked again, because the record or the inputs on offer may have changed
    // while the user was deciding.
    const ZYLLocalRecord record = authorize(entry.envelope, entry.key);
    // For a stream under an existing pairing the user can only take or refuse the exact set asked
    // for; a smaller grant fails as well.
    if (inputs != entry.inputs) fail("scope_denied");
    entry.state = State::accepted;
    // From here on expire and committed compare this with the record's revision, so a later change
    // to the pairing ends the stream.
    entry.binding = record.revision;
    requests_.insert_or_assign(id, std::move(entry));
    changed();
    return;
  }

  // The user can grant at most what was asked and the host can offer now.
  const int offered = available();
  if (ZYLInputSelection(inputs, offered, entry.grantable).requiresReview) fail("scope_denied");
  if (entry.firstStream() && store_->role() == "player" && inputs != entry.inputs) fail("scope_denied");
  // The shared desktop must not have changed since the request.
  if (entry.sourceGeneration && (!hooks_.firstSource || hooks_.firstSource() != *entry.sourceGeneration))
    fail("stale_source");

  // pairId and revision are fresh nonces, so once this record is stored, envelopes that name an
  // earlier pairing no longer pass authorize. The inputs on offer now are kept too, as a bound on
  // later requests.
  const ZYLLocalRecord fresh = ZYLLocalRecord::parse(Json{
      {"version", ZYLLocalRecord::kVersion},
      {"id", initiatorId},
      {"key", entry.key},
      {"name", textMember(entry.envelope, "label")},
      {"address", entry.address},
      {"platform", textMember(entry.envelope, "platform")},
      {"peerRole", textMember(entry.envelope, "initiatorRole")},
      {"localRole", store_->role()},
      {"pairId", smart::DesktopWire::nonce()},
      {"revision", smart::DesktopWire::nonce()},
      {"inputDevices", ZYLLocalInputFlags::json(inputs)},
      {"autoJoin", store_->role() == "player"},
      {"revoked", false},
      {"remoteRevision", ""},
      {"availableInputs", ZYLLocalInputFlags::json(offered)},
      {"epoch", entry.epoch},
  });
  // A first stream from a paired device keeps its pairing.
  const auto previous = entry.firstStream() ? store_->find(entry.key) : std::nullopt;
  // When a record already exists for a first stream, nothing is written to the store, and its
  // revision and granted devices stay as they were.
  const ZYLLocalRecord result = previous ? *previous : store_->accept(fresh, entry.binding);
  // Matters most for a kept record, which may grant less than the user just allowed: granting 3
  // against a record with 1 leaves 2, and the decision fails.
  if (result.id != fresh.id || result.peerRole != fresh.peerRole || (inputs & ~result.inputDevices) != 0)
    fail("trust_changed");

  entry.state = State::accepted;
  entry.inputs = inputs;
  // Tells an acceptance that stored a new record from one that reused an existing pairing.
  entry.created = !previous;
  entry.binding = result.revision;
  // Stored before the hook runs, so a call back into the handler finds the request accepted and no
  // longer pending.
  requests_.insert_or_assign(id, entry);
  if (entry.sourceGeneration && hooks_.allowFirst) hooks_.allowFirst(entry, result);
  requests_.insert_or_assign(id, std::move(entry));
  changed();
}

void ZYLLocalAccess::acceptRequests(bool accepting) {
  const std::lock_guard held(lock_);
  accepting_ = accepting;
  // Resuming only lifts the stop; requests cancelled earlier stay cancelled.
  if (accepting) return;
  std::vector<std::string> firstStreams;
  for (auto& [id, entry] : requests_) {
    // A stream already handed to the application is left alone, and so is an accepted pairing,
    // whose record is already stored.
    const bool undelivered = entry.streaming() && !entry.delivered &&
                             (entry.state == State::accepted || entry.state == State::committed);
    if (entry.state != State::pending && !undelivered) continue;
    entry.state = State::cancelled;
    if (entry.firstStream()) firstStreams.push_back(id);
  }
  // Told after the walk: the hook may call back into the handler.
  if (hooks_.cancelFirst)
    for (const auto& id : firstStreams) hooks_.cancelFirst(id);
}

}  // namespace zyl::host
