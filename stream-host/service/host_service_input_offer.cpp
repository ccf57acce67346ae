// The input devices the host offers desktop players. Asking for them means
// asking the engine worker for its game controllers, which may take it up
// to 2 s: the broker approves under its lock and the local access handler
// selects a pairing's devices under its own, and the window reads both
// locks from the main thread. So the answer is asked for on the engine
// request queue and published, and every caller reads the published one.
#include <chrono>

#include "platform/input/input_sink.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/desktop/mac_desktop_input_injector.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

// Accessibility trust and the controllers' backend change rarely; this
// bounds how long a change goes unnoticed.
constexpr platform::Nanoseconds kInputOfferPeriod = 3s;

}  // namespace

int HostService::desktopInputsAvailable() {
  {
    std::lock_guard lock(passiveLock_);
    if (!passiveArm_ || !passiveArm_->profile.remoteInputEnabled) return 0;
  }
  if (!desktopInput_->listening()) return 0;
  return *inputOffer_.current();
}

// Blocking: the console and the trust may ask the display server, the
// controllers ask the worker.
HostService::InputOffer HostService::askInputOffer() const {
  const bool console = options_.system.consoleAvailable ? options_.system.consoleAvailable()
                                                        : MacDesktopInputInjector::consoleAvailable();
  if (!console) return {.devices = 0, .held = true};
  const bool trusted = options_.system.accessibilityTrusted ? options_.system.accessibilityTrusted()
                                                            : platform::inputInjectionTrusted();
  const bool ready = engine_->gamepadStatus().isReady();
  return {.devices = (ready ? 4 : 0) | (trusted ? 3 : 0)};
}

void HostService::takeInputOffer(InputOffer offer) {
  const bool heldChanged = inputHeld_.exchange(offer.held) != offer.held;
  const bool changed = *inputOffer_.current() != offer.devices || heldChanged;
  inputOffer_.publish(std::make_shared<const int>(offer.devices));
  if (!changed) return;
  // On the main queue, as the other asynchronous changes: a snapshot made
  // here could be published after a newer one and bring back older state.
  platform::MainQueue::async([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->republish();
  });
}

void HostService::startInputOffer() {
  // Requests may arrive as soon as start() returns: they find the offer known.
  engineRequests_.sync([this] { takeInputOffer(askInputOffer()); });
  scheduleInputOffer(platform::monotonicNow() + kInputOfferPeriod);
}

// A refresh already waiting covers this one.
void HostService::refreshInputOffer() {
  if (inputOfferQueued_.exchange(true)) return;
  engineRequests_.async([weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    self->inputOfferQueued_ = false;
    self->takeInputOffer(self->askInputOffer());
  });
}

void HostService::scheduleInputOffer(platform::Nanoseconds deadline) {
  engineRequests_.at(deadline, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self || !self->timerRunning_) return;
    self->takeInputOffer(self->askInputOffer());
    self->scheduleInputOffer(platform::monotonicNow() + kInputOfferPeriod);
  });
}

}  // namespace zyl::host
