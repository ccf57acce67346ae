/*
 * Builds the host's session broker from its owned servers and worker proxy, starts them in a fixed
 * order, and carries their callbacks back into one service object. Requests come in through the
 * control server or the desktop broker; worker events come in through the engine callbacks, and
 * what they change ends in republish(), which gathers the state into a new snapshot. Callers
 * create the service with create() and then call start(), because the callbacks need a shared
 * owner before they can be wired. A timer on the lifecycle queue then drives the desktop broker,
 * and worker loss is handled on that same queue. User-interface hooks are copied under their lock
 * and called after it is released.
 */
#include "stream-host/service/host_service.hpp"
#include "smart-client/session/smart_owned_session.hpp"
#include "stream-host/smart/smart_host_route.hpp"

#include <utility>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/desktop_display_changes.hpp"
#include "stream-host/desktop/mac_desktop_input_injector.hpp"
#include "stream-host/engine/host_client_id.hpp"
#include "stream-host/service/application_launch.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using smart::DesktopWire::Failure;

constexpr platform::Nanoseconds kTickPeriod = 250ms;

smart::ZYLSmartError smartError(std::string code) { return {std::move(code), false, 0}; }

// The state before the first republish(). The engine name equals what desktopEngineName() returns
// while no smart session is held.
HostServiceSnapshot initialSnapshot() {
  HostServiceSnapshot snapshot;
  snapshot.desktopEngineName = "ZYL Native Engine";
  return snapshot;
}

// Returns a copy so the caller can run the hook with the lock released. A hook may call a setter
// that takes the same non-recursive mutex, which would deadlock if the lock were still held. An
// unset hook comes back empty, so callers test it first.
template <class Hook>
Hook copied(std::mutex& lock, const Hook& hook) {
  std::lock_guard guard(lock);
  return hook;
}

}  // namespace

std::shared_ptr<HostService> HostService::create() { return create(Options{}); }

// wire() is a separate step because weak_from_this() yields an empty pointer until a shared_ptr
// owns the object. Called from the constructor, it would leave the callbacks with a service they
// could never reach.
std::shared_ptr<HostService> HostService::create(Options options) {
  std::shared_ptr<HostService> service(new HostService(std::move(options)));
  service->wire();
  return service;
}

// options_ is the first member declared, so it is already filled when the later initializers read
// the worker path, displays and workspace from it.
HostService::HostService(Options options)
    : options_(std::move(options)),
      engine_(EngineProcessProxy::create(options_.workerExecutable)),
      displayModeCoordinator_(std::make_shared<DisplayModeCoordinator>(
          options_.displays ? options_.displays : platform::systemDisplayService())),
      applicationSession_(MacApplicationSession::create(
          options_.workspace ? options_.workspace : std::make_shared<platform::SystemMacApplicationWorkspace>())),
      hostID_(HostIdentity::clientID()),
      state_(std::make_shared<const HostServiceSnapshot>(initialSnapshot())) {}

HostService::~HostService() {
  localPolicyObserver_.reset();
  timerRunning_ = false;
}

// Construction steps 5 and 6: the broker and its input server exist, and
// every callback they and the worker proxy hold reaches this service weakly.
void HostService::wire() {
  const std::weak_ptr<HostService> weak = weak_from_this();
  desktop_ = DesktopHostService::create(
      hostID_,
      [weak]() -> DesktopDisplayGeometry {
        // A missing service, a missing passive arm and a source that is not a display all end in
        // the same "unsupported" failure. geometry() may also throw its own error for an inactive
        // display.
        const auto self = weak.lock();
        const auto source = self ? self->passiveSource() : std::nullopt;
        if (!source || source->mode != StreamSourceMode::display) throw Failure::unsupported();
        return self->geometry(source->displayID);
      },
      [weak] {
        const auto self = weak.lock();
        // Answers true once the service is gone, the same answer as for a fenced quit or a bound
        // activity, so a vanished host never looks free.
        if (!self) return true;
        std::lock_guard lock(self->attemptLock_);
        return self->quitFenced_ || self->activityBinding_.has_value();
      },
      [weak](const DesktopHostPeer& peer) {
        const auto self = weak.lock();
        return self && self->trusted(peer);
      },
      options_.desktop);

  MacDesktopInputServer::Settings input;
  input.address = options_.inputAddress;
  // Both callbacks are set only when the options supply an identity; otherwise the input server
  // keeps the settings it was built with.
  if (options_.identity) {
    input.parameters = [weak] {
      const auto self = weak.lock();
      if (!self) throw Failure::unsupported();
      return ZYLTLSParameters::make(self->identity(), std::nullopt);
    };
    input.identity = [weak] {
      const auto self = weak.lock();
      if (!self) throw Failure::unsupported();
      return MacDesktopInputServer::smartIdentity(self->identity());
    };
  }
  desktopInput_ = std::make_unique<MacDesktopInputServer>(desktop_, std::move(input));

  // The hooks are installed after the input server exists because some of them use it: makeInput,
  // for one, builds a check that calls desktopInput_->listening().
  DesktopHostService::Hooks hooks;
  hooks.changed = [weak] {
    if (const auto self = weak.lock()) self->desktopChanged();
  };
  hooks.availableInputs = [weak] {
    const auto self = weak.lock();
    return self ? self->desktopInputsAvailable() : 0;
  };
  hooks.makeInput = [weak](const DesktopHostLease& lease) -> std::unique_ptr<MacDesktopInput> {
    const auto self = weak.lock();
    if (!self) return nullptr;
    return self->makeInput(lease);
  };
  hooks.smartMask = [weak](const RuntimeCodecProfile&) -> std::uint16_t {
    const auto self = weak.lock();
    return self ? self->smartMask() : 0;
  };
  hooks.smartFence = [weak](const std::string& generation) {
    if (const auto self = weak.lock()) self->smartFence(generation);
  };
  hooks.smartExchange = [weak](const platform::Json& frame, const DesktopHostLease& lease,
                               const std::string& key) -> platform::Json {
    const auto self = weak.lock();
    if (!self) throw smartError("local_rtc_not_ready");
    return self->smartExchange(frame, lease, key);
  };
  hooks.start = [weak](const DesktopHostLease& lease, DesktopHostService::StartCompletion completion) {
    const auto self = weak.lock();
    // The completion is still answered when the service is gone, so the broker is not left waiting
    // for a start that will not happen. The stop hook does the same.
    if (!self) return completion(false);
    self->startDesktop(lease, std::move(completion));
  };
  hooks.stop = [weak](const DesktopHostLease& lease, DesktopHostService::StopCompletion completion) {
    const auto self = weak.lock();
    if (!self) return completion(false);
    self->stopDesktop(lease, std::move(completion));
  };
  desktop_->install(std::move(hooks));

  DiscoveryResponder::Network network = options_.discovery;
  discovery_ = std::make_unique<DiscoveryResponder>(
      hostID_,
      [weak] {
        const auto self = weak.lock();
        return self ? self->engine_->discoveryState() : std::string("offline");
      },
      [weak] {
        const auto self = weak.lock();
        const bool steam = self && self->options_.system.steamAvailable ? self->options_.system.steamAvailable()
                                                                          : MacApplicationLaunch::steamAvailable();
        return MacApplicationLaunch::advertisedModes(steam);
      },
      std::move(network));

  HostControlServer::Parameters parameters;
  if (options_.identity) {
    parameters = [weak] {
      const auto self = weak.lock();
      if (!self) throw Failure::unsupported();
      return ZYLTLSParameters::make(self->identity(), std::nullopt);
    };
  }
  control_ = std::make_unique<HostControlServer>(
      [weak](const platform::Json& envelope, const std::string& key, const std::string& address,
             const std::string& localAddress) {
        const auto self = weak.lock();
        if (!self) throw Failure::unsupported();
        return self->handleLine(envelope, key, address, localAddress);
      },
      std::move(parameters), options_.controlAddress);

  installEngineCallbacks();
}

// Builds the whole callback set anew and hands it to the worker proxy, so it can be called again
// whenever a session hook changes. The session start and end callbacks are present only while the
// matching user-interface hook is set; without one, sessionStarted() or sessionEnded() is not
// reached from the worker.
void HostService::installEngineCallbacks() {
  const std::weak_ptr<HostService> weak = weak_from_this();
  EngineProcessProxy::Callbacks callbacks;
  callbacks.onStatus = [weak](const std::string& text) {
    const auto self = weak.lock();
    if (!self) return;
    std::function<void(const std::string&)> hook;
    {
      // The text is stored and the hook copied under one lock. The block must close before
      // republish(), which takes hooksLock_ itself.
      std::lock_guard lock(self->hooksLock_);
      self->status_ = text;
      hook = self->onStatus_;
    }
    self->republish();
    if (hook) hook(text);
  };
  callbacks.onDesktopEvent = [weak](const std::string& generation, bool started) {
    if (const auto self = weak.lock()) self->desktopEvent(generation, started);
  };
  callbacks.onWorkerTerminated = [weak] {
    const auto self = weak.lock();
    if (!self) return;
    // The display mode and input offer are dealt with at once on the calling thread, while the
    // lease check is queued so that it runs in turn with ticks and other lifecycle work.
    self->displayModeCoordinator_->finish(false);
    self->refreshInputOffer();
    self->lifecycleQueue_.async([weak] {
      if (const auto service = weak.lock()) service->workerLost();
    });
  };
  {
    std::lock_guard lock(hooksLock_);
    if (onSessionStarted_) {
      callbacks.onSessionStarted = [weak] {
        if (const auto self = weak.lock()) self->sessionStarted();
      };
    }
    if (onSessionEnded_) {
      callbacks.onSessionEnded = [weak] {
        if (const auto self = weak.lock()) self->sessionEnded();
      };
    }
  }
  engine_->setCallbacks(std::move(callbacks));
}

const ZYLDeviceIdentity& HostService::identity() const {
  return options_.identity ? options_.identity() : ZYLDeviceIdentity::loaded();
}

// ---- start-up -------------------------------------------------------------

void HostService::start() {
  int idle = 0;
  // Exactly one caller moves the state from 0 to 1. Another caller returns at once without an
  // error, even while the first is still in the middle of starting.
  if (!startState_.compare_exchange_strong(idle, 1)) return;  // started, or starting elsewhere
  try {
    prepareLocalAccess();
    // Registers for display reconfigurations once; failing to is no error.
    (void)displayRevision();
    engine_->start();
    try {
      // A control server that cannot start is fatal: the worker started just before is stopped
      // again and the error goes on to the caller.
      control_->start(options_.controlPort);
    } catch (...) {
      rollBackControlFailure();
      throw;
    }
    try {
      // Failure here is logged and start-up goes on. The session can still stream, but the check
      // built in makeInput() refuses input while the server is not listening.
      desktopInput_->start(options_.inputPort);
    } catch (const std::exception& error) {
      platform::log::notice("host-service", std::string("desktop input unavailable: ") + error.what());
    }
    discovery_->start();
    // Must be set before the first tick is scheduled. A tick that finds it false returns without
    // scheduling another, which would end the timer for good.
    timerRunning_ = true;
    startInputOffer();
    scheduleTick(platform::monotonicNow());
  } catch (...) {
    // Back to idle, so a later start() can try again instead of returning early.
    startState_ = 0;
    throw;
  }
  startState_ = 2;
}

// Runs the blocking start() on the service queue and reports on the main queue; a null error means
// that start() returned normally. The queued block holds the service weakly, so a service released
// in the meantime reports "unsupported".
void HostService::start(StartCompletion completion) {
  serviceQueue_.async([weak = weak_from_this(), completion = std::move(completion)]() mutable {
    std::exception_ptr error;
    if (const auto self = weak.lock()) {
      try {
        self->start();
      } catch (...) {
        error = std::current_exception();
      }
    } else {
      error = std::make_exception_ptr(Failure::unsupported());
    }
    platform::MainQueue::async([completion = std::move(completion), error] {
      if (completion) completion(error);
    });
  });
}

// Also stops the input server and discovery, which start() has not reached when the control server
// fails.
void HostService::rollBackControlFailure() {
  desktopInput_->stop();
  control_->stop();
  discovery_->stop();
  engine_->stop();
}

// Deadlines advance by the period from the first one, so late rounds do
// not push later ones back; a round missed entirely is skipped.
void HostService::scheduleTick(platform::Nanoseconds deadline) {
  lifecycleQueue_.at(deadline, [weak = weak_from_this(), deadline] {
    const auto self = weak.lock();
    if (!self || !self->timerRunning_) return;
    ++self->ticks_;
    // The geometry is passed as a callback, so it is read only if the broker asks for it during
    // this tick.
    self->desktop_->tick([weak] {
      const auto service = weak.lock();
      return service ? service->desktopGeometryForTick() : std::nullopt;
    });
    platform::Nanoseconds next = deadline + kTickPeriod;
    const auto now = platform::monotonicNow();
    // Moves to the next multiple of the period after now. With a deadline of 1000 ms and now at
    // 1600 ms, the plain next deadline of 1250 is past; 600 % 250 is 100, so the result is 1600 +
    // 250 - 100 = 1750, still on the original grid.
    if (next <= now) next = now + kTickPeriod - (now - deadline) % kTickPeriod;
    self->scheduleTick(next);
  });
}

// Looks at the first approved lease and no further. Its session is ended only when the proxy names
// a different, non-empty generation as the one it owns; with no ownership known, or with the same
// generation, the lease is left alone.
void HostService::workerLost() {
  for (const auto& lease : desktop_->snapshots(false)) {
    if (lease.state != DesktopLeaseState::approved) continue;
    if (!lease.authorization) return;
    const auto owned = engine_->desktopOwnership();
    // A worker that names no generation serves no desktop session.
    if (owned && !owned->second.empty() && owned->second != lease.authorization->generation) {
      desktop_->engineEnded(lease.authorization->generation);
    }
    return;
  }
}

void HostService::desktopEvent(const std::string& generation, bool started) {
  {
    std::lock_guard lock(attemptLock_);
    // Drops events for a generation that is no longer the current desktop activity, so a late
    // "ended" from an old session cannot end its successor.
    if (!desktopActivity_ || desktopActivity_->generation != generation) return;
  }
  if (started) {
    // Only the user-interface hook runs here. Unlike sessionStarted(), this path creates no
    // binding and leaves the attempt counter alone.
    if (const auto hook = copied(hooksLock_, onSessionStarted_)) hook();
  } else {
    desktop_->engineEnded(generation);
  }
}

// ---- queries ----------------------------------------------------------------

std::optional<StreamSourceDescriptor> HostService::passiveSource() {
  std::lock_guard lock(passiveLock_);
  if (!passiveArm_) return std::nullopt;
  return passiveArm_->profile.source;
}

DesktopDisplayGeometry HostService::geometry(std::uint32_t display) const {
  if (options_.system.geometry) return options_.system.geometry(display);
  return DesktopDisplayGeometry::current(display);
}

std::optional<std::uint64_t> HostService::displayRevision() const {
  if (options_.system.displayRevision) return options_.system.displayRevision();
  return DesktopDisplayChanges::revision();
}

// Turns every geometry failure into an empty result, so a display that goes away does not throw
// out of the timer. The cache has no lock because it belongs to the lifecycle queue.
std::optional<DesktopDisplayGeometry> HostService::desktopGeometryForTick() {
  const auto source = passiveSource();
  if (!source || source->mode != StreamSourceMode::display) return std::nullopt;
  const auto revision = displayRevision();
  // Without a revision counter a change could not be noticed, so the geometry is read afresh each
  // time and nothing is cached.
  if (!revision) {
    try {
      return geometry(source->displayID);
    } catch (...) {
      return std::nullopt;
    }
  }
  // Both the revision and the display must match. A value cached for display 1 at revision 7 is
  // read again at revision 8, or when the passive arm moves to display 2.
  if (desktopGeometry_ && desktopGeometry_->revision == *revision && desktopGeometry_->value.display == source->displayID) {
    return desktopGeometry_->value;
  }
  try {
    // The revision was read before the geometry. If the display changes between the two reads, the
    // entry carries the older number and the next tick reads it again, rather than keeping a stale
    // value under a new number.
    desktopGeometry_ = TickGeometry{*revision, geometry(source->displayID)};
    return desktopGeometry_->value;
  } catch (...) {
    desktopGeometry_.reset();
    return std::nullopt;
  }
}

DesktopDisplayGeometry HostService::currentDesktopSource() {
  const auto source = passiveSource();
  if (!source || source->mode != StreamSourceMode::display) throw smartError("desktop_not_ready");
  return geometry(source->displayID);
}

std::vector<DesktopHostLease> HostService::desktopLeases() { return desktop_->snapshots(false); }

void HostService::decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) {
  desktop_->decideLocal(requestID, approve, inputs);
}

void HostService::cancelIntent(const std::string& intent) { desktop_->cancelIntent(intent); }

std::vector<ZYLLocalRecord> HostService::localRecords() { return pairingStore()->records(); }

void HostService::acceptInputStream(std::shared_ptr<smart::ZYLSmartByteStream> stream, const std::string& key,
                                    const std::string& address) {
  desktopInput_->acceptRTC(std::move(stream), key, address);
}

// An internet peer is checked against its registered route, a local one against its stored record.
// A peer with neither is refused.
bool HostService::trusted(const DesktopHostPeer& peer) {
  if (peer.internet) {
    const auto route = internetRoute(peer.internet->access);
    return route && route->matches(peer);
  }
  if (!peer.local) return false;
  const ZYLLocalRecord& record = *peer.local;
  // The identity the peer presents must agree with the record it carries before that record is
  // looked up in the store.
  if (peer.id != record.id || peer.fingerprint != record.key) return false;
  std::shared_ptr<ZYLLocalStore> store;
  {
    std::lock_guard lock(localAuthorityLock_);
    // The store counts only while the access handler exists. Copying the pointer keeps the store
    // alive and lets the lookup run outside the lock.
    if (localAuthority_) store = localStore_;
  }
  if (!store) return false;
  try {
    const auto stored = store->find(record.key);
    // The whole record is compared, not just its key, so a record that was removed or changed
    // since the peer connected no longer matches. A store that fails to answer also counts as no
    // trust.
    return stored && *stored == record;
  } catch (...) {
    return false;
  }
}

// The callbacks share one injector, which lives as long as the input object holds them. The device
// mask is fixed from the lease here, so a later change to a lease does not widen an input object
// already made.
std::unique_ptr<MacDesktopInput> HostService::makeInput(const DesktopHostLease& lease) {
  auto injector = options_.system.inputInjector
                      ? std::make_shared<MacDesktopInputInjector>(lease.geometry.display, options_.system.inputInjector())
                      : std::make_shared<MacDesktopInputInjector>(lease.geometry.display);
  const int mask = lease.grantedInputs;
  const std::weak_ptr<HostService> weak = weak_from_this();
  return std::make_unique<MacDesktopInput>(
      mask, lease.geometry.generation(), [injector](const platform::Json& event) { return injector->inject(event); },
      [injector] { injector->neutral(); },
      [weak, injector, mask] {
        // Permission is worked out again at each call: the passive arm must still allow remote
        // input, the input server must be listening and the injector must permit the mask.
        // Clearing the arm therefore cuts input off in a running session.
        const auto self = weak.lock();
        if (!self) return false;
        {
          std::lock_guard lock(self->passiveLock_);
          if (!self->passiveArm_ || !self->passiveArm_->profile.remoteInputEnabled) return false;
        }
        return self->desktopInput_->listening() && injector->permitted(mask);
      },
      [injector] { return injector->feedback(); }, MacDesktopInput::defaultClock(),
      [injector](bool open) { open ? injector->beginBatch() : injector->endBatch(); });
}

// ---- activity ---------------------------------------------------------------

std::optional<HostSessionBinding> HostService::activity() const {
  std::lock_guard lock(attemptLock_);
  return activityBinding_;
}

// With an id, clears the activity only if that id is still bound, so a late finish for "a" leaves
// a newer "b" in place. Without one, clears whichever is bound. The snapshot and hook follow even
// when nothing was cleared.
void HostService::finishActivity(const std::optional<std::string>& id) {
  {
    std::lock_guard lock(attemptLock_);
    // An activity being ended is left for the caller that finishes it by id; a general "session
    // ended" must not clear it early.
    if (!id && endingBinding_) return;
    if (!id || (activityBinding_ && activityBinding_->id == *id)) {
      activityBinding_.reset();
      endingBinding_.reset();
    }
  }
  republish();
  if (const auto hook = copied(hooksLock_, activityChanged_)) hook();
}

// True only while this id is still the bound activity and no quit is fenced. The answer holds for
// the moment of the call, since the lock is released on return.
bool HostService::canCommit(const std::string& id) {
  std::lock_guard lock(attemptLock_);
  return !quitFenced_ && activityBinding_ && activityBinding_->id == id;
}

std::string HostService::desktopEngineName() const {
  std::lock_guard lock(smartLock_);
  return smartHosts_.empty() ? "ZYL Native Engine" : "ZYL Smart Engine";
}

bool HostService::smartStreaming() const {
  std::vector<std::shared_ptr<smart::ZYLSmartOwnedSession>> sessions;
  {
    std::lock_guard lock(smartLock_);
    // Copies the shared pointers, so a session removed from the map meanwhile stays alive until it
    // has been asked.
    for (const auto& [generation, host] : smartHosts_) sessions.push_back(host.session);
  }
  // Asked outside the lock: a session answers under its own.
  for (const auto& session : sessions) {
    const auto runtime = session->mediaRuntime();
    if (runtime && runtime->hasProducedFrame()) return true;
  }
  return false;
}

void HostService::sessionStarted() {
  {
    std::lock_guard lock(attemptLock_);
    ++castAttempt_;
    // A cast or desktop session that already bound its activity keeps its id and address.
    // Otherwise the session gets a new binding named "Host" with no address.
    if (!activityBinding_) activityBinding_ = HostSessionBinding{platform::uuidV4Lower(), "", "", "Host"};
  }
  republish();
  if (const auto hook = copied(hooksLock_, activityChanged_)) hook();
  if (const auto hook = copied(hooksLock_, onSessionStarted_)) hook();
}

// The activity is released first, then the display mode, and the passive arm is restored before
// the application is stopped. The user-interface hook waits for that stop to complete, and is
// skipped if the service is gone by then.
void HostService::sessionEnded() {
  {
    std::lock_guard lock(attemptLock_);
    ++castAttempt_;
  }
  finishActivity(std::nullopt);
  displayModeCoordinator_->finish(false);
  restorePassiveArm();
  applicationSession_->stop([weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto hook = copied(self->hooksLock_, self->onSessionEnded_)) hook();
  });
}

// ---- hooks ------------------------------------------------------------------

void HostService::setOnStatus(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(hooksLock_);
  onStatus_ = std::move(hook);
}

void HostService::setOnSessionStarted(std::function<void()> hook) {
  {
    std::lock_guard lock(hooksLock_);
    onSessionStarted_ = std::move(hook);
  }
  // Called after the lock's block has closed, because installEngineCallbacks() takes hooksLock_
  // too. It is needed so the worker callback appears or disappears along with the hook.
  installEngineCallbacks();
}

void HostService::setOnSessionEnded(std::function<void()> hook) {
  {
    std::lock_guard lock(hooksLock_);
    onSessionEnded_ = std::move(hook);
  }
  installEngineCallbacks();
}

void HostService::setOnRemoteCastAccepted(
    std::function<void(const std::string&, const std::string&, const std::string&)> hook) {
  std::lock_guard lock(hooksLock_);
  onRemoteCastAccepted_ = std::move(hook);
}

void HostService::setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) {
  {
    std::lock_guard lock(hooksLock_);
    onApplicationState_ = std::move(hook);
  }
  const std::weak_ptr<HostService> weak = weak_from_this();
  applicationSession_->setOnState([weak](const MacApplicationSessionState& state) {
    const auto self = weak.lock();
    if (!self) return;
    self->republish();
    if (const auto hook = copied(self->hooksLock_, self->onApplicationState_)) hook(state);
  });
  // The current state at once, read where the session keeps it.
  if (platform::MainQueue::isCurrent()) {
    // On the main queue the new hook gets the current state before this method returns; from
    // another thread it gets it later, through the queued block below.
    if (const auto hook = copied(hooksLock_, onApplicationState_)) hook(applicationSession_->state());
    return;
  }
  platform::MainQueue::async([weak] {
    const auto self = weak.lock();
    if (!self) return;
    // The hook is looked up when the block runs, so if it was replaced in between, the newer one
    // is called.
    if (const auto hook = copied(self->hooksLock_, self->onApplicationState_)) hook(self->applicationSession_->state());
  });
}

void HostService::setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) {
  std::lock_guard lock(hooksLock_);
  onDesktopProfile_ = std::move(hook);
}

void HostService::setOnDesktopChanged(std::function<void()> hook) {
  std::lock_guard lock(hooksLock_);
  onDesktopChanged_ = std::move(hook);
}

void HostService::setActivityChanged(std::function<void()> hook) {
  std::lock_guard lock(hooksLock_);
  activityChanged_ = std::move(hook);
}

// Counts the change and copies both hooks under one lock, then publishes before calling them, so a
// hook that reads state() finds the new count.
void HostService::desktopChanged() {
  std::function<void()> desktopHook;
  std::function<void()> activityHook;
  {
    std::lock_guard lock(hooksLock_);
    ++desktopChanges_;
    desktopHook = onDesktopChanged_;
    activityHook = activityChanged_;
  }
  republish();
  if (desktopHook) desktopHook();
  if (activityHook) activityHook();
}

// Takes each lock in turn, never two together, so the fields are not one single moment's picture.
// The finished snapshot is published as a whole and is not altered afterwards.
void HostService::republish() {
  HostServiceSnapshot snapshot;
  {
    std::lock_guard lock(attemptLock_);
    if (activityBinding_) {
      // The last value marks the activity as ending, and is true only when the ending id is set
      // and equals the bound one.
      snapshot.activity = HostServiceSnapshot::Activity{activityBinding_->id, activityBinding_->name,
                                                        activityBinding_->address,
                                                        endingBinding_ == activityBinding_->id};
    }
  }
  {
    std::lock_guard lock(hooksLock_);
    snapshot.status = status_;
    snapshot.desktopChanges = desktopChanges_;
  }
  snapshot.inputOffer = *inputOffer_.current();
  snapshot.inputHeld = inputHeld_;
  snapshot.desktopEngineName = desktopEngineName();
  snapshot.smartStreaming = smartStreaming();
  // The application session's state is read on the main queue only. From other threads the value
  // in the last snapshot is carried over, and a later publish on the main queue brings it up to
  // date.
  if (platform::MainQueue::isCurrent()) snapshot.applicationState = applicationSession_->state();
  else snapshot.applicationState = state_.current()->applicationState;
  state_.publish(std::make_shared<const HostServiceSnapshot>(std::move(snapshot)));
}

}  // namespace zyl::host
