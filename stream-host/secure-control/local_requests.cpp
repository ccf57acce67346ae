// The local access handler's request table commands: new and repeated
// requests, cancellation marks, and the follow-ups that work on an entry.
#include <algorithm>

#include "smart-client/bridge/smart_json.hpp"
#include "stream-host/secure-control/impl/local_access_support.hpp"
#include "stream-host/secure-control/input_selection.hpp"
#include "stream-host/secure-control/local_access.hpp"

namespace zyl::host {

using impl::fail;
using impl::textMember;
using platform::Json;
using State = ZYLLocalPending::State;

namespace {

// A member as the envelope carries it; null when absent.
Json memberOrNull(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? *found : Json();
}

// An absent member becomes null, which mask() refuses, so a request without inputDevices fails
// instead of counting as one that asks for no inputs.
int requestedInputs(const Json& envelope) { return ZYLLocalInputFlags::mask(memberOrNull(envelope, "inputDevices")); }

}  // namespace

// Known ids are settled first, then room is tested without removing anything, then the entry is
// built and checked. The peer's older requests are dropped only after that, so a request refused
// by these checks leaves the earlier one in place.
Json ZYLLocalAccess::request(const Json& envelope, std::string_view key, std::string_view address) {
  const std::string command = textMember(envelope, "command");
  const std::string requestId = textMember(envelope, "requestId");
  if (!accepting_) fail("request_ended");
  // Only a host asks a player for a stream.
  if (command == "requestStream" && store_->role() != "player") fail("request_ended");
  if (requests_.contains(requestId)) return repeated(envelope, key);
  // The id of a request that was replaced earlier gets its final word again and does not open a
  // new entry.
  if (const auto state = remembered(requestId, key)) return reply(envelope, key, *state);
  // One entry per peer, so that one device cannot fill the table or the
  // user's prompts: its newer request takes the place of whatever it had,
  // another key of the same address waits its turn, and the limit counts
  // peers. A peer turned away is told so.
  std::vector<std::string> older;
  std::size_t waiting = 0;
  for (const auto& [id, entry] : requests_) {
    if (entry.key == key) {
      older.push_back(id);
      continue;
    }
    // Requests of other peers that are already decided neither block their address nor count as
    // waiting; only room() limits them.
    if (entry.state != State::pending) continue;
    if (entry.address == address) return reply(envelope, key, kBusy);
    ++waiting;
  }
  // With make false this only asks, counting the older entries as already gone.
  if (waiting >= kPendingLimit || !room(address, older, false)) return reply(envelope, key, kBusy);

  const std::string initiatorId = textMember(envelope, "initiatorId");
  const std::string initiatorRole = textMember(envelope, "initiatorRole");
  ZYLLocalPending entry;
  entry.envelope = envelope;
  entry.key = key;
  entry.address = address;
  entry.epoch = store_->epoch();
  // Empty when the store holds no current record for this device id, which is what the
  // first-stream check below tests.
  entry.binding = store_->binding(initiatorId);
  entry.deadline = now_() + kDecisionSeconds;

  const int requested = requestedInputs(envelope);
  const auto existing = store_->find(key);
  if (entry.firstStream()) {
    // A device already paired must come back under the key it paired with.
    if (!entry.binding.empty() &&
        (!existing || existing->id != initiatorId || existing->peerRole != initiatorRole))
      fail("identity_changed");
    if (store_->role() == "host") {
      // Tested together at arrival, so a host without one of these hooks refuses the request
      // before it enters the table.
      if (!hooks_.firstSource || !hooks_.allowFirst || !hooks_.cancelFirst) fail("unsupported_local_contract");
      entry.sourceGeneration = hooks_.firstSource();
    }
  }
  // An earlier grant limits only a first stream from a known peer; in the other cases no
  // permission is passed to the selection.
  const std::optional<int> permission =
      entry.firstStream() && existing ? std::optional<int>(existing->inputDevices) : std::nullopt;
  // 7 stands for mouse, keyboard and gamepad (1 + 2 + 4), without touch screen. A requestStream is
  // measured against that and not against what is available at the moment.
  const ZYLInputSelection selection(requested, command == "requestStream" ? 7 : available(), permission);
  entry.inputs = selection.selected;
  // A host's first stream must be grantable exactly as asked.
  if (entry.firstStream() && store_->role() == "player" && selection.selected != requested) fail("scope_denied");

  if (command == "requestPairing") {
    const auto paired = store_->find(key);
    // A peer already paired under the same key, id and role is accepted without asking the user.
    // The binding changes from the device binding to the record's revision, which replyForEntry
    // compares later. created stays false, so cancelling this request does not revoke the older
    // pairing.
    if (paired && paired->id == initiatorId && paired->peerRole == initiatorRole) {
      entry.state = State::accepted;
      entry.binding = paired->revision;
      replace(older);
      room(address, {}, true);
      requests_.insert_or_assign(requestId, entry);
      return reply(envelope, key, ZYLLocalPending::word(State::accepted), paired);
    }
  } else if (command == "requestStream") {
    const ZYLLocalRecord record = authorize(envelope, key);
    // With autoJoin on, the request is accepted at once and rests on this revision; otherwise it
    // stays pending with the device binding taken above.
    if (record.autoJoin) {
      entry.state = State::accepted;
      entry.binding = record.revision;
    }
    // Replaces the selection made above with the mask exactly as asked. Whether it can be served
    // is tested at commitStream against the inputs available then.
    entry.inputs = requested;
  }
  entry.grantable = store_->role() == "host" ? ZYLInputSelection(requested, 7, permission).selected : entry.inputs;
  replace(older);
  // The older entries have now really left, so this call reaches the same choice as the test
  // above, this time removing what it picks. Its result therefore needs no check.
  room(address, {}, true);
  requests_.insert_or_assign(requestId, entry);
  changed();
  const std::optional<ZYLLocalRecord> record =
      entry.state == State::accepted ? store_->find(key) : std::nullopt;
  return reply(envelope, key, ZYLLocalPending::word(entry.state), record);
}

std::optional<std::string> ZYLLocalAccess::remembered(std::string_view requestId, std::string_view key) const {
  for (const auto& past : remembered_)
    if (past.requestId == requestId) {
      // An id used by another key is a conflict and not a miss, so a second peer can neither read
      // the outcome nor reuse the id.
      if (past.key != key) fail("request_conflict");
      return past.state;
    }
  return std::nullopt;
}

// Moves entries from the table to the remembered list, which keeps only key, id, final word and
// deadline. An entry still open, committed included, is remembered as cancelled; one that had
// ended keeps its own word. Ids no longer in the table are skipped.
void ZYLLocalAccess::replace(const std::vector<std::string>& older) {
  for (const auto& id : older) {
    const auto found = requests_.find(id);
    if (found == requests_.end()) continue;
    // Moved out first, because the entry is still needed after the erase.
    const ZYLLocalPending entry = std::move(found->second);
    // Gone, not kept: a peer renewing its request again and again must
    // not fill the table.
    requests_.erase(found);
    const bool open =
        entry.state == State::pending || entry.state == State::accepted || entry.state == State::committed;
    std::size_t ofKey = 0;
    for (const auto& past : remembered_) ofKey += past.key == entry.key ? 1 : 0;
    // A key at its own limit gives up its own oldest item, the first match since new ones go to
    // the back. One busy peer thus cannot push out what is remembered for others. That removal
    // also frees a slot, so the overall limit is tested only in the other case.
    if (ofKey >= kRememberedPerKey) {
      remembered_.erase(std::find_if(remembered_.begin(), remembered_.end(),
                                     [&](const Remembered& past) { return past.key == entry.key; }));
    } else if (remembered_.size() >= kRememberedLimit) {
      remembered_.pop_front();
    }
    remembered_.push_back(
        {entry.key, id, std::string(ZYLLocalPending::word(open ? State::cancelled : entry.state)), entry.deadline});
    // Runs after the entry has left the table. If a peer sends first stream B while its A is
    // pending, A is remembered as cancelled and the hook gets A's id; a request that had already
    // ended is not reported.
    if (open && entry.firstStream() && hooks_.cancelFirst) hooks_.cancelFirst(id);
  }
}

// Tells whether one more entry for this address fits, under the share of the address and then
// under the limit of the whole table. Each limit that is reached costs one finished entry, and
// without a candidate the answer is false. Ids in leaving count as gone. The table changes only
// when make is true, at the very end.
bool ZYLLocalAccess::room(std::string_view address, const std::vector<std::string>& leaving, bool make) {
  const auto staying = [&](const std::string& id) {
    return std::find(leaving.begin(), leaving.end(), id) == leaving.end();
  };
  // Only what the peer can no longer change: a cancellation mark or a
  // request that ended; the oldest of them first.
  const auto finished = [](const ZYLLocalPending& entry) {
    return entry.mark() || entry.state == State::declined || entry.state == State::cancelled ||
           entry.state == State::expired || entry.state == State::revoked;
  };
  // The keys are views into the entries' addresses, so nothing may be erased from the table while
  // this map is in use.
  std::map<std::string_view, std::size_t> byAddress;
  std::size_t total = 0;
  for (const auto& [id, entry] : requests_) {
    if (!staying(id)) continue;
    ++byAddress[entry.address];
    ++total;
  }
  std::vector<std::string> out;
  const auto oldestFinished = [&](const auto& from) -> std::optional<std::string> {
    std::optional<std::string> oldest;
    for (const auto& [id, entry] : requests_) {
      // Entries already picked are skipped, so the second limit cannot choose the one taken out
      // for the first.
      if (!staying(id) || !finished(entry) || !from(entry) || std::find(out.begin(), out.end(), id) != out.end())
        continue;
      // The deadline is arrival plus a fixed time, so the smallest deadline marks the oldest
      // arrival.
      if (!oldest || entry.deadline < requests_.at(*oldest).deadline) oldest = id;
    }
    return oldest;
  };
  const auto takeOut = [&](const std::string& id) {
    --byAddress[requests_.at(id).address];
    --total;
    out.push_back(id);
  };
  if (byAddress[address] >= kAddressShare) {
    const auto own = oldestFinished([&](const ZYLLocalPending& entry) { return entry.address == address; });
    if (!own) return false;
    takeOut(*own);
  }
  if (total >= kTableLimit) {
    std::string_view heaviest;
    std::size_t most = 0;
    for (const auto& [holderAddress, count] : byAddress) {
      // A structured binding cannot be captured by clang's C++20 lambdas.
      const std::string_view holder = holderAddress;
      // The address with the most entries pays, provided it has a finished one. With counts 6, 4
      // and 2, where the first has only open requests, the second address gives up its oldest
      // finished entry.
      if (count > most && oldestFinished([&](const ZYLLocalPending& entry) { return entry.address == holder; })) {
        most = count;
        heaviest = holder;
      }
    }
    // No address has a finished entry, so the newcomer is turned away and no open request is
    // dropped.
    if (most == 0) return false;
    takeOut(*oldestFinished([&](const ZYLLocalPending& entry) { return entry.address == heaviest; }));
  }
  if (make) replace(out);
  return true;
}

Json ZYLLocalAccess::repeated(const Json& envelope, std::string_view key) {
  // A copy, because replyForEntry may change the state and writes the entry back itself.
  ZYLLocalPending entry = requests_.at(textMember(envelope, "requestId"));
  // The peer cancelled this first stream before the request itself arrived.
  if (textMember(envelope, "command") == "requestFirstStream" && entry.mark() && entry.key == key &&
      textMember(entry.envelope, "nonce") == textMember(envelope, "nonce") &&
      textMember(entry.envelope, "initiatorId") == textMember(envelope, "initiatorId"))
    return reply(envelope, key, ZYLLocalPending::word(State::cancelled));
  // The same id must come with the same envelope, compared as whole text. A mark holds the
  // cancelling envelope, so the request it belongs to would fail here if it were not answered
  // above.
  if (entry.key != key || smart::ZYLSmartJSON::text(entry.envelope) != smart::ZYLSmartJSON::text(envelope))
    fail("request_conflict");
  return replyForEntry(envelope, key, entry);
}

Json ZYLLocalAccess::cancellationMark(const Json& envelope, std::string_view key, std::string_view address) {
  const std::string requestId = textMember(envelope, "requestId");
  if (const auto state = remembered(requestId, key)) return reply(envelope, key, *state);
  // Marks, like requests, one per peer: its newer one replaces its older.
  std::vector<std::string> older;
  std::size_t marks = 0;
  for (const auto& [id, entry] : requests_) {
    // Only marks are compared and replaced; the peer's ordinary requests stay in the table.
    if (!entry.mark()) continue;
    if (entry.key == key) {
      older.push_back(id);
      continue;
    }
    if (entry.address == address) return reply(envelope, key, kBusy);
    ++marks;
  }
  if (marks >= kPendingLimit || !room(address, older, false)) return reply(envelope, key, kBusy);
  ZYLLocalPending mark;
  // The cancelling envelope is kept because repeated() compares its nonce and initiatorId with the
  // late request.
  mark.envelope = envelope;
  mark.key = key;
  mark.address = address;
  mark.epoch = store_->epoch();
  mark.deadline = now_() + kDecisionSeconds;
  // Being cancelled from the start, a mark counts as finished and can be removed when room is
  // needed.
  mark.state = State::cancelled;
  replace(older);
  room(address, {}, true);
  requests_.insert_or_assign(requestId, std::move(mark));
  return reply(envelope, key, ZYLLocalPending::word(State::cancelled));
}

Json ZYLLocalAccess::followUp(const Json& envelope, std::string_view key) {
  const std::string command = textMember(envelope, "command");
  const std::string requestId = textMember(envelope, "requestId");
  const auto found = requests_.find(requestId);
  if (found == requests_.end()) fail("not_found");
  // Changes go to a copy that replyForEntry stores at the end, so a fail on the way leaves the
  // table entry as it was.
  ZYLLocalPending entry = found->second;
  for (const char* member : {"initiatorId", "initiatorRole", "nonce"})
    if (memberOrNull(entry.envelope, member) != memberOrNull(envelope, member)) fail("not_found");
  // A wrong key, an old epoch, a differing nonce and an unknown id all give not_found, so the
  // answer does not tell which of them was wrong.
  if (entry.key != key || entry.epoch != store_->epoch()) fail("not_found");

  const bool open = entry.state == State::pending || entry.state == State::accepted;
  if (command == "cancelFirstStream") {
    if (!entry.firstStream() && !entry.mark()) fail("not_found");
    // Called in any state, for a mark too. The state itself changes only while open or committed,
    // so a declined request stays declined.
    if (hooks_.cancelFirst) hooks_.cancelFirst(requestId);
    if (open || entry.state == State::committed) entry.state = State::cancelled;
  } else if (command == "cancelPairing") {
    if (open) {
      // An open first stream has to be ended with cancelFirstStream, which also runs the
      // cancelFirst hook.
      if (entry.firstStream()) fail("not_found");
      // Withdraw the pairing this request created, unless it was renewed since.
      if (entry.created) {
        const auto record = store_->find(key);
        // Revoking or changing the granted inputs gives the record a new revision, so a mismatch
        // means it has moved on and must stay. A change of autoJoin alone keeps the revision, and
        // the pairing is still withdrawn.
        if (record && record->revision == entry.binding) store_->policy(*record, record->autoJoin, 0, true);
      }
      entry.state = State::cancelled;
    }
  } else if (command == "commitStream") {
    // A committed entry is let through as well, so a repeated commitStream gets the same answer
    // while the record still matches.
    if (!accepting_ || store_->role() != "player" || !entry.streaming() ||
        (entry.state != State::accepted && entry.state != State::committed))
      fail("request_ended");
    const auto record = store_->find(key);
    // Every granted input must still be available: with inputs 5 and only 1 available, 4 is left
    // over and the commit is refused.
    if (!record || record->revision != entry.binding || (entry.inputs & ~available()) != 0) fail("request_ended");
    entry.state = State::committed;
  }
  Json answer = replyForEntry(envelope, key, entry);
  // Comes after replyForEntry has stored the entry, so whatever this sets off finds the new state
  // in the table.
  changed();
  return answer;
}

Json ZYLLocalAccess::replyForEntry(const Json& envelope, std::string_view key, ZYLLocalPending& entry) {
  std::optional<ZYLLocalRecord> record;
  // An acceptance holds only while the trust record is current at the revision it was based on;
  // otherwise the entry turns into revoked before it is stored and answered. Pending and committed
  // entries are not compared with the record here.
  if (entry.state == State::accepted) {
    record = store_->find(key);
    if (!record || record->revision != entry.binding) entry.state = State::revoked;
  }
  requests_.insert_or_assign(entry.requestId(), entry);
  if (entry.state != State::accepted) return reply(envelope, key, ZYLLocalPending::word(entry.state));
  return reply(envelope, key, ZYLLocalPending::word(entry.state), record,
               entry.firstStream() ? std::optional<int>(entry.inputs) : std::nullopt);
}

}  // namespace zyl::host
