/*
 * Keeps the window's state in step with the access handler by polling, and turns the user's
 * actions into pairings, policy writes and decisions. Blocking work goes through offMain, and its
 * result returns to the main queue, where it ends in apply(), in succeeded() or as a text in
 * state_.message. Tasks hold only a weak pointer while they wait, so work in flight doesn't keep
 * the object alive. generation_ marks the newest refresh, running_ counts the tasks that are out,
 * and the fence or peer in state_ identifies the operation that busy stands for.
 */
#include "stream-player/shell/rules/trusted_devices.hpp"

#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/model/computer_catalog.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/window/rules/add_computer_form.hpp"

namespace zyl::player {

namespace {

using host::ZYLLocalPending;
using host::ZYLLocalRecord;

}  // namespace

// Filled in order, so missing records imply missing pending requests, and `failure` is set
// whenever either is missing. An empty list is a successful read.
struct TrustedDevices::Read {
  std::optional<std::vector<ZYLLocalRecord>> records;
  std::optional<std::vector<ZYLLocalPending>> pending;
  std::exception_ptr failure;
};

// The tasks and callbacks reach the object through weak_from_this(), which works only under shared
// ownership. The constructor is public because make_shared has to call it.
std::shared_ptr<TrustedDevices> TrustedDevices::create(TrustedDevicesWorld world) {
  return std::make_shared<TrustedDevices>(Passkey{}, std::move(world));
}

// The role is read once and decides hostForm() for the object's whole life. The two reads have
// separate try blocks, so one failing leaves the other's result in place; no message is set until
// a refresh fails as well.
TrustedDevices::TrustedDevices(Passkey, TrustedDevicesWorld world) : world_(std::move(world)) {
  state_.storeRole = world_.access->store()->role();
  try {
    state_.pending = world_.access->pending();
  } catch (...) {
  }
  try {
    state_.records = world_.access->store()->records();
  } catch (...) {
  }
}

TrustedDevices::~TrustedDevices() {
  if (loop_) loop_->cancel();
  stopOperation();
}

// An unset hook counts as no input bits, so nothing can be offered.
int TrustedDevices::available() const { return world_.available ? world_.available() : 0; }

void TrustedDevices::notify() const {
  if (changed) changed();
}

// A second call while the loop runs does nothing, which keeps it to one loop per window; a loop
// that has ended is replaced.
void TrustedDevices::appeared() {
  if (loop_ && !loop_->done()) return;
  loop_.emplace(loopTask(weak_from_this()));
}

void TrustedDevices::disappeared() {
  if (loop_) loop_->cancel();
  loop_.reset();
  stopOperation();
}

TrustedDevices::Task TrustedDevices::loopTask(std::weak_ptr<TrustedDevices> weak) {
  while (!co_await platform::task::stopRequested()) {
    // The strong pointer ends with this branch, before the sleep. Held across it, the loop would
    // keep its own window's object alive.
    if (const auto self = weak.lock()) {
      self->refresh();
    } else {
      co_return;
    }
    try {
      // Cancelling the loop during the sleep arrives as an exception and is a normal end.
      co_await platform::task::sleepFor(kRefreshInterval);
    } catch (const platform::CancellationError&) {
      co_return;
    }
  }
}

void TrustedDevices::refresh() { (void)refreshTask(weak_from_this(), ++generation_); }

TrustedDevices::Task TrustedDevices::refreshTask(std::weak_ptr<TrustedDevices> weak, std::uint64_t generation) {
  std::shared_ptr<host::ZYLLocalAccess> access;
  {
    // This scope drops the strong pointer before the wait. `access` is copied out so that the read
    // can finish even if the object is gone by then.
    const auto self = weak.lock();
    if (!self) co_return;
    access = self->world_.access;
    ++self->running_;
  }
  // The store read touches up to 512 files and the pending read takes the
  // handler's lock: neither runs on the main queue.
  auto read = [access]() {
    Read result;
    try {
      result.records = access->store()->records();
      result.pending = access->pending();
    } catch (...) {
      result.failure = std::current_exception();
    }
    return result;
  };
  Read result = co_await platform::task::offMain(read);
  const auto self = weak.lock();
  if (!self) co_return;
  --self->running_;
  // With refreshes 7 and 8 both reading, 7 comes back to find generation_ at 8 and its result is
  // dropped. running_ has just changed, though, so listeners are still told.
  if (generation != self->generation_) {
    self->notify();
    co_return;
  }
  self->apply(std::move(result));
}

void TrustedDevices::apply(Read read) {
  // 1–2: the first failing read stops with its text; an earlier one stays.
  if (!read.records) {
    state_.message = localFailureText(read.failure);
    return notify();
  }
  state_.records = std::move(*read.records);
  if (!read.pending) {
    state_.message = localFailureText(read.failure);
    return notify();
  }
  // 3.
  state_.pending = std::move(*read.pending);
  // Asked for only in the host form; the player form always ends up with an empty list.
  state_.sessions = state_.hostForm() && world_.localSessions ? world_.localSessions() : std::vector<platform::Json>{};
  // 4.
  if (world_.windowExists && world_.windowExists()) {
    // Title and size depend on the pending list, so this has to follow step 3: the window can
    // enter or leave its stream-only form with any refresh.
    if (world_.setTitle) world_.setTitle(trustedTitleKey(state_));
    const double width = world_.contentWidth ? world_.contentWidth() : 0;
    if (const auto size = trustedResize(state_, width); size && world_.setContentSize) world_.setContentSize(*size);
  }
  // 5: repeats while that peer stays failed.
  if (state_.peer && *state_.peer->phase().current() == PlayerPeerConnection::Phase::failed) {
    state_.busy = false;
    state_.message = *state_.peer->detail().current();
  }
  notify();
}

void TrustedDevices::setAddress(std::string value) {
  state_.address = std::move(value);
  notify();
}

// A host pairs through pairLocal under a new fence, a player through a peer connection. Either way
// busy turns away a second operation until the first one ends.
void TrustedDevices::addPair() {
  if (state_.busy) return;
  if (!state_.hostForm() && !ComputerCatalog::validAddress(trimmed(state_.address))) {
    // localPairPeer adds what it is given to the catalog unchecked.
    state_.message = kInvalidAddress;
    return notify();
  }
  state_.busy = true;
  state_.message.clear();
  if (state_.hostForm()) {
    auto fence = smart::ZYLSmartFence::make();
    // Stored before pairLocal is called, so that hostFinished() recognises the fence even if the
    // completion runs at once.
    state_.fence = fence;
    notify();
    world_.pairLocal(state_.address, fence, [weak = weak_from_this(), fence](std::exception_ptr error) {
      if (const auto self = weak.lock()) self->hostFinished(fence, error);
    });
    return;
  }
  state_.peer = world_.localPairPeer ? world_.localPairPeer(trimmed(state_.address)) : nullptr;
  if (!state_.peer) {
    state_.busy = false;
    return notify();
  }
  notify();
  // Weak, because the callback is handed to the peer itself: a strong pointer kept in there would
  // make the peer own itself.
  const std::weak_ptr<PlayerPeerConnection> peer = state_.peer;
  state_.peer->connect(nullptr, [weak = weak_from_this(), peer](const DesktopTarget&) {
    const auto self = weak.lock();
    // A later addPair() may have replaced the peer; a target from the older one must not end the
    // newer one's busy.
    if (!self || self->state_.peer != peer.lock()) return;
    self->state_.busy = false;
    self->refresh();
    self->notify();
  });
}

// In the player form this only finds the record's peer and shows its request, so busy stays false
// and no fence is made.
void TrustedDevices::connect(const ZYLLocalRecord& record) {
  if (state_.busy) return;
  if (!state_.hostForm()) {
    const auto peer = world_.localPairPeer ? world_.localPairPeer(record.address) : nullptr;
    if (peer && world_.showRequest) world_.showRequest(peer->computer().id);
    return;
  }
  state_.busy = true;
  auto fence = smart::ZYLSmartFence::make();
  state_.fence = fence;
  notify();
  world_.requestLocalStream(record, fence, [weak = weak_from_this(), fence](std::exception_ptr error) {
    if (const auto self = weak.lock()) self->hostFinished(fence, error);
  });
}

void TrustedDevices::hostFinished(const std::shared_ptr<smart::ZYLSmartFence>& fence, std::exception_ptr error) {
  // A stopped operation's late failure still shows; only the running one
  // ends `busy`.
  if (error) state_.message = localFailureText(error);
  if (state_.fence == fence) state_.busy = false;
  refresh();
  notify();
}

// The fence and peer are stopped but stay in state_. A late completion therefore still matches
// them and merely clears busy again, until a new operation takes their place.
void TrustedDevices::stopOperation() {
  if (state_.fence) state_.fence->close();
  if (state_.peer) state_.peer->cancel();
}

void TrustedDevices::cancel() {
  stopOperation();
  state_.busy = false;
  notify();
}

void TrustedDevices::close() {
  stopOperation();
  if (world_.closeWindow) world_.closeWindow();
}

// Sends the record's own input mask back, so that the toggle asks for a change of autoJoin alone.
void TrustedDevices::setAutoJoin(const ZYLLocalRecord& record, bool value) {
  (void)policyTask(weak_from_this(), record, value, record.inputDevices, false, false);
}

// The sheet works on a copy, so the refreshes that replace state_.records meanwhile don't change
// what is being edited.
void TrustedDevices::edit(const ZYLLocalRecord& record) {
  state_.editing = record;
  state_.mask = record.inputDevices;
  notify();
}

void TrustedDevices::setMask(int value) {
  state_.mask = value;
  notify();
}

void TrustedDevices::dismissEditor() {
  state_.editing.reset();
  notify();
}

// The sheet closes only after the write has succeeded; on a failure it stays open with the chosen
// mask.
void TrustedDevices::save() {
  if (!state_.editing) return;
  const ZYLLocalRecord record = *state_.editing;
  // The host may grant what it can inject now, read here on the main queue.
  const int offeredNow = state_.hostForm() ? available() : 0;
  (void)policyTask(weak_from_this(), record, record.autoJoin, state_.mask, false, true, offeredNow);
}

// Without a window or a confirmation hook nothing is removed: there is no path around the
// question. Removal is a policy write with revoke set and a mask of 0.
void TrustedDevices::remove(const ZYLLocalRecord& record) {
  if (!world_.confirmRemoval || !world_.windowExists || !world_.windowExists()) return;
  world_.confirmRemoval(record.name, [weak = weak_from_this(), record] {
    if (const auto self = weak.lock()) (void)policyTask(weak, record, record.autoJoin, 0, true, false);
  });
}

// The record comes by value because the task outlives the call, while its callers hold only a
// reference. The write hands its exception back as a value, so the failure is reported on the main
// queue.
TrustedDevices::Task TrustedDevices::policyTask(std::weak_ptr<TrustedDevices> weak, ZYLLocalRecord record,
                                                bool autoJoin, int inputs, bool revoke, bool closesEditor,
                                                int offeredNow) {
  std::shared_ptr<host::ZYLLocalStore> store;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    store = self->world_.access->store();
    ++self->running_;
  }
  auto write = [store, record, autoJoin, inputs, revoke, offeredNow]() -> std::exception_ptr {
    try {
      store->policy(record, autoJoin, inputs, revoke, offeredNow);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  };
  const std::exception_ptr error = co_await platform::task::offMain(write);
  const auto self = weak.lock();
  if (!self) co_return;
  --self->running_;
  if (error) {
    self->state_.message = localFailureText(error);
    self->notify();
    co_return;
  }
  if (closesEditor) self->state_.editing.reset();
  self->succeeded();
}

void TrustedDevices::decide(const std::string& requestId, bool accept, int inputs) {
  (void)decideTask(weak_from_this(), requestId, accept, inputs);
}

TrustedDevices::Task TrustedDevices::decideTask(std::weak_ptr<TrustedDevices> weak, std::string requestId,
                                                bool accept, int inputs) {
  std::shared_ptr<host::ZYLLocalAccess> access;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    access = self->world_.access;
    ++self->running_;
  }
  auto decision = [access, requestId, accept, inputs]() -> std::exception_ptr {
    try {
      access->decide(requestId, accept, inputs);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  };
  const std::exception_ptr error = co_await platform::task::offMain(decision);
  const auto self = weak.lock();
  if (!self) co_return;
  --self->running_;
  if (error) {
    self->state_.message = localFailureText(error);
    self->notify();
    co_return;
  }
  // Has to come before succeeded(): state_.pending still holds the decided request here, and the
  // refresh may take it away and with it the stream-only form.
  if (self->state_.streamOnly() && self->world_.closeWindow) self->world_.closeWindow();
  self->succeeded();
}

// Calls straight through instead of starting a task, so running_ isn't touched and the exception
// is caught on the spot.
void TrustedDevices::decideSession(const std::string& requestId, bool accept, int inputs) {
  try {
    world_.decideLocalSession(requestId, accept, inputs);
  } catch (...) {
    state_.message = localFailureText(std::current_exception());
    return notify();
  }
  succeeded();
}

// A successful background refresh leaves the message alone, so a failure stays readable until an
// action succeeds or a new pairing starts.
void TrustedDevices::succeeded() {
  state_.message.clear();
  refresh();
  notify();
}

}  // namespace zyl::player
