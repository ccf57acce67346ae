// The host dials a player on the local network: pairs with it, and asks it
// to stream this computer's desktop. Both dialogues block their thread.
#include <cassert>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/secure-control/local_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/local_player_request.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// How long the player's user has to decide, and how often the host asks.
constexpr double kDecisionSeconds = 120;
// Against the 120 s limit this allows about 480 status requests (120 / 0.25), fewer in practice
// because the time each exchange takes comes on top of the pause.
constexpr auto kPollInterval = 250ms;

// Being noreturn, it can end a checking branch without a return after it. The code string is what
// tells the caller why the dialogue ended.
[[noreturn]] void refuse(const std::string& code) { throw smart::ZYLSmartError(code, false, 0); }

// Runs `step`; when it throws, runs `undo` first and rethrows.
template <class Step, class Undo>
auto undoingOnFailure(Step&& step, Undo&& undo) -> decltype(step()) {
  // The return type follows the step, so this also wraps steps that return nothing, such as
  // registering the local intent.
  try {
    return step();
  } catch (...) {
    undo();
    throw;
  }
}

// The store still holds exactly `record` under its key.
bool stillStored(const ZYLLocalStore& store, const ZYLLocalRecord& record) {
  // A store that cannot be read counts as changed, so a caller gives up instead of going on with a
  // record it can no longer confirm.
  try {
    const auto found = store.find(record.key);
    return found && *found == record;
  } catch (...) {
    return false;
  }
}

// The dialogues sleep and wait for network replies, which would hold up everything else queued on
// either of these threads. With asserts compiled out nothing is checked, and the void cast keeps
// the parameter used.
void assertMayBlock(const platform::SerialQueue& lifecycle) {
  assert(!platform::MainQueue::isCurrent() && !lifecycle.isCurrent() && "a local dialogue blocks its thread");
  (void)lifecycle;
}

}  // namespace

// The answer is only true for the moment it is read, since a quit can begin right after. That is
// why pairing asks again on every poll and once more before accepting.
bool HostService::quitFenced() const {
  std::lock_guard lock(attemptLock_);
  return quitFenced_;
}

// The returned pointer shares ownership, so a dialogue keeps one store for its whole length
// without holding the lock while it waits.
std::shared_ptr<ZYLLocalStore> HostService::pairingStore() const {
  std::lock_guard lock(localAuthorityLock_);
  if (!localAuthority_) refuse("local_not_ready");
  return localStore_;
}

// Failure to read the current source counts as a change, which ends a first-stream request instead
// of letting it continue for an unknown display.
bool HostService::sourceStill(const DesktopDisplayGeometry& source) {
  try {
    return currentDesktopSource() == source;
  } catch (...) {
    return false;
  }
}

// Blocks until the player has decided, and returns the stored record or throws. Pass `expected`
// for a player already on record, or `expectedID` when only its id is known. Passing `firstSource`
// lets a player with no records here accept pairing and its first stream in one answer;
// `firstAccepted` then receives what is needed to commit that stream.
ZYLLocalRecord HostService::pairLocal(const std::string& address, std::uint16_t port,
                                      const std::optional<ZYLLocalRecord>& expected,
                                      const std::optional<std::string>& expectedID, const smart::ZYLSmartFence& fence,
                                      const std::optional<DesktopDisplayGeometry>& firstSource, int firstInputs,
                                      const FirstStreamAccepted& firstAccepted) {
  assertMayBlock(lifecycleQueue_);
  if (quitFenced()) refuse("request_ended");
  const auto store = pairingStore();
  // Taken before the first network exchange, so that a change to this player's records during the
  // exchange shows up in the comparison below.
  const std::vector<ZYLLocalRecord> snapshot = store->records();
  // A record that is no longer current, or that belongs to another address, must not supply the
  // key for this dialogue.
  if (expected && (!store->current(*expected, 0) || expected->address != address)) refuse("trust_changed");

  // A new player is inspected unpinned; everything after is pinned to the
  // key it presented then.
  const Json inspect =
      ZYLLocalAccess::envelope("inspect", smart::DesktopWire::nonce(), smart::DesktopWire::nonce(), store->id(),
                               "host", expected ? expected->id : expectedID.value_or(""),
                               expected ? expected->key : std::string(64, '0'));
  const Json inspected = ZYLLocalExchange(address, port, inspect,
                                          expected ? std::optional<std::string>(expected->key) : std::nullopt, fence);
  const LocalPlayer player{address, port, store->id(), smart::DesktopWire::text(inspected, "targetId", 128),
                           smart::DesktopWire::text(inspected, "targetKey", 128)};

  // The player's id is known only after the inspection, so its old binding is worked out from the
  // snapshot and compared with the store as it is now.
  const std::string expectedBinding = ZYLLocalStore::binding(snapshot, player.id);
  if (store->binding(player.id) != expectedBinding) refuse("trust_changed");
  // A known id that arrives with a different key is an error in its own right, not a new pairing;
  // going on could replace the key on record.
  for (const auto& record : store->records()) {
    if (record.id == player.id && record.key != player.key) throw ZYLSecureControlError::identityChanged();
  }

  // A player that already has records here is only asked to pair again.
  const bool first = firstSource && expectedBinding.empty();
  // Inputs are asked for here only together with a first stream. A plain pairing request sends the
  // flags for mask 0.
  Json members{{"label", wireHostName(discoveryHostName())},
               {"platform", core::kThisPlatform},
               {"inputDevices", ZYLLocalInputFlags::json(first ? firstInputs : 0)}};
  if (first) members.update(localSourceMembers(*firstSource));
  // One request object serves the opening message, the status polls and the cancel, so they all
  // concern the same dialogue.
  const auto request = LocalPlayerRequest::fresh(player, first);
  const auto cancel = [&request] { request.cancel(); };
  // Read before sending, so the time the first exchange takes counts against the 120 seconds. With
  // a start of 1000, waiting ends at 1120, and the same value is handed on as the first stream's
  // deadline.
  const double start = platform::uptimeSeconds();
  // A failed send is cancelled too, because the player may have received the request even though
  // its reply was lost.
  Json last = undoingOnFailure(
      [&] { return request.send(first ? "requestFirstStream" : "requestPairing", members, fence); }, cancel);

  while (localReplyState(last) == "pending") {
    // Leaves the state at "pending", which the check after the loop treats as not accepted and
    // cancels.
    if (platform::uptimeSeconds() >= start + kDecisionSeconds) break;
    if (quitFenced() || !fence.current()) {
      cancel();
      refuse("request_ended");
    }
    // Another dialogue may have changed this player's records while its user was deciding. For a
    // first stream, the display being offered must also still be the same.
    if (undoingOnFailure([&] { return store->binding(player.id); }, cancel) != expectedBinding ||
        (first && !sourceStill(*firstSource))) {
      cancel();
      refuse("request_ended");
    }
    platform::sleepFor(kPollInterval);
    last = undoingOnFailure([&] { return request.send("pairingStatus", Json::object(), fence); }, cancel);
  }

  const std::string state = localReplyState(last);
  const auto remoteObject = last.find("record");
  // The quit and the fence are checked again because either may have changed during the last
  // exchange, after the checks inside the loop.
  if (quitFenced() || !fence.current() || state != "accepted" || remoteObject == last.end() ||
      !remoteObject->is_object()) {
    cancel();
    // The player's refusal word; an acceptance the host cannot use is no
    // refusal of the player's.
    refuse(state.empty() || state == "accepted" ? "request_ended" : state);
  }
  if (first) {
    const auto granted = last.find("inputDevices");
    const int mask =
        undoingOnFailure([&] { return ZYLLocalInputFlags::mask(granted != last.end() ? *granted : Json()); }, cancel);
    // The grant must equal the request exactly. If 3 was asked for and 1 granted, the stream is
    // refused although 1 lies within 3.
    if (mask != firstInputs) {
      cancel();
      refuse("scope_denied");
    }
  }
  const ZYLLocalRecord remote = undoingOnFailure([&] { return ZYLLocalRecord::parse(*remoteObject); }, cancel);
  // The id and key come from the inspection, not from the record the player sent, and the binding
  // seen at the start goes along. A new player is named by its address for want of a better name.
  const ZYLLocalRecord stored = undoingOnFailure(
      [&] {
        return store->remember(remote, player.id, player.key, expected ? expected->name : address, address,
                               expected ? expected->platform : "unknown", expectedBinding);
      },
      cancel);
  // Reached only once the record is stored. The request is left open, since the caller commits it
  // under the same id and nonce.
  if (first && firstAccepted) firstAccepted(request.requestId(), request.nonce(), start + kDecisionSeconds);
  return stored;
}

// Runs in three stages: pair, obtain the player's consent to the stream, then register a local
// intent and commit. Consent given while pairing skips the middle stage. Returns normally only
// when the player answered "committed" and the record and fence still hold.
void HostService::requestLocalStream(const std::string& address, std::uint16_t port,
                                     const std::optional<ZYLLocalRecord>& expected,
                                     const std::optional<std::string>& expectedID,
                                     const std::optional<std::string>& expectedSource, int inputs,
                                     const smart::ZYLSmartFence& fence) {
  assertMayBlock(lifecycleQueue_);
  // Every later check compares with this one reading, so consent given for one display is not used
  // for another.
  const DesktopDisplayGeometry source = currentDesktopSource();
  const auto store = pairingStore();
  if (expectedSource && *expectedSource != source.generation()) refuse("source_changed");
  // Clearing the permitted bits leaves whatever was asked for in excess: inputs 5 with 1 available
  // gives 5 & ~1 = 4, which is refused. Without an expected record, the second limit can only be
  // checked after pairing.
  if ((inputs & ~desktopInputsAvailable()) != 0 || (expected && (inputs & ~expected->inputDevices) != 0)) {
    refuse("scope_denied");
  }

  struct FirstStream {
    std::string requestId;
    std::string nonce;
    double deadline = 0;
  };
  std::optional<FirstStream> firstStream;
  // Pairing runs even when a record is supplied. The callback is called before pairLocal returns,
  // so capturing the local by reference is sound.
  const ZYLLocalRecord record =
      pairLocal(address, port, expected, expectedID, fence, source, inputs,
                [&firstStream](const std::string& requestId, const std::string& nonce, double deadline) {
                  firstStream = FirstStream{requestId, nonce, deadline};
                });
  if ((inputs & ~record.inputDevices) != 0) refuse("scope_denied");

  // A first stream the player accepted while pairing is committed at once.
  const LocalPlayer player{address, port, store->id(), record.id, record.key};
  const LocalPlayerRequest request = firstStream
                                         ? LocalPlayerRequest(player, firstStream->requestId, firstStream->nonce, true)
                                         : LocalPlayerRequest::fresh(player, false);
  // The local intent is withdrawn before the player is told, so this host stops expecting the
  // stream even if the cancel gets no answer.
  const auto abandon = [this, &request] {
    withdrawLocalIntent(request.requestId());
    request.cancel();
  };
  double deadline = firstStream ? firstStream->deadline : 0;
  if (!firstStream) {
    Json members = localSourceMembers(source);
    members.update(Json{{"pairId", record.pairId},
                        {"revision", record.remoteRevision},
                        {"inputDevices", ZYLLocalInputFlags::json(inputs)}});
    // The stream decision gets its own 120 seconds. Pairing and streaming with two separate
    // questions can therefore wait about four minutes in all.
    deadline = platform::uptimeSeconds() + kDecisionSeconds;
    Json last = undoingOnFailure([&] { return request.send("requestStream", members, fence); }, abandon);
    while (localReplyState(last) == "pending") {
      // Leaving the loop here keeps the state "pending", so the test below abandons the request
      // along with any refusal from the player.
      if (platform::uptimeSeconds() >= deadline || !fence.current() || !stillStored(*store, record)) break;
      if (undoingOnFailure([this] { return currentDesktopSource(); }, abandon) != source) break;
      platform::sleepFor(kPollInterval);
      last = undoingOnFailure([&] { return request.send("pairingStatus", Json::object(), fence); }, abandon);
    }
    if (localReplyState(last) != "accepted") {
      abandon();
      refuse("request_ended");
    }
  }

  // The accepting reply came after the loop's last checks, and a first stream skipped that loop
  // altogether, so everything is confirmed again before committing.
  const bool unchanged = stillStored(*store, record) && fence.current();
  if (!unchanged || undoingOnFailure([this] { return currentDesktopSource(); }, abandon) != source) {
    abandon();
    refuse("request_ended");
  }
  // The intent has to be in place before the commit goes out, because the player may act on the
  // commit before its reply is handled here.
  undoingOnFailure([&] { registerLocalIntent(request.requestId(), record, source, deadline, inputs); }, abandon);
  const Json committed = undoingOnFailure([&] { return request.send("commitStream", Json::object(), fence); }, abandon);
  // Even a confirmed commit is undone if the record or the fence lapsed during the exchange.
  if (localReplyState(committed) != "committed" || !store->current(record, 0) || !fence.current()) {
    abandon();
    refuse("request_ended");
  }
}

// Only a weak reference waits in the queue, so a pending job does not keep the service alive. Once
// started, the job holds it strongly until the dialogue ends.
void HostService::pairLocal(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                            std::optional<std::string> expectedID, std::shared_ptr<smart::ZYLSmartFence> fence,
                            PairCompletion completion) {
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [weak = weak_from_this(), address = std::move(address), port, expected = std::move(expected),
       expectedID = std::move(expectedID), fence = std::move(fence), completion = std::move(completion)]() mutable {
        std::variant<ZYLLocalRecord, std::exception_ptr> result;
        try {
          const auto self = weak.lock();
          if (!self || !fence) refuse("request_ended");
          // No first source is passed, so this route only pairs.
          result = self->pairLocal(address, port, expected, expectedID, *fence);
        } catch (...) {
          result = std::current_exception();
        }
        // Success and failure both reach the caller on the main queue, the error as a value since
        // it cannot be thrown across threads.
        platform::MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
          if (completion) completion(std::move(result));
        });
      });
}

void HostService::requestLocalStream(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                                     std::optional<std::string> expectedID, std::optional<std::string> expectedSource,
                                     int inputs, std::shared_ptr<smart::ZYLSmartFence> fence,
                                     StreamCompletion completion) {
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [weak = weak_from_this(), address = std::move(address), port, expected = std::move(expected),
       expectedID = std::move(expectedID), expectedSource = std::move(expectedSource), inputs, fence = std::move(fence),
       completion = std::move(completion)]() mutable {
        // Stays null on success, which is how the completion tells the two outcomes apart.
        std::exception_ptr error;
        try {
          const auto self = weak.lock();
          if (!self || !fence) refuse("request_ended");
          self->requestLocalStream(address, port, expected, expectedID, expectedSource, inputs, *fence);
        } catch (...) {
          error = std::current_exception();
        }
        platform::MainQueue::async([completion = std::move(completion), error] {
          if (completion) completion(error);
        });
      });
}

}  // namespace zyl::host
