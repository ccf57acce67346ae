/*
 * Turns polled controller state into change callbacks. A main-queue timer runs poll(), which
 * refreshes the system, forgets pads that have gone and has deliver() compare each watched pad
 * with its last recorded state; the timer is then armed again. Handlers are stored per pad
 * identity, and installing the first one records the baseline. Since handlers may destroy the
 * watch, each step after a callback first checks a weak copy of self_, which expires with the
 * object.
 */
#include "platform/gamepad/gamepad_watch.hpp"

#include <algorithm>
#include <vector>

#include "platform/main_queue.hpp"

namespace zyl::platform::gamepad {

ElementWatch::ElementWatch(std::shared_ptr<GamepadSystem> system)
    : system_(std::move(system)), self_(std::make_shared<ElementWatch*>(this)) {}

ElementWatch::~ElementWatch() = default;

void ElementWatch::start() {
  if (started_) return;
  started_ = true;
  schedule();
}

// Each round picks its delay afresh from the current sources, so a pad found by one poll changes
// the interval from the next round on.
void ElementWatch::schedule() {
  const bool anyPad = !system_->sources().empty();
  std::weak_ptr<ElementWatch*> weak = self_;
  MainQueue::after(anyPad ? kPollInterval : kIdlePollInterval, [weak] {
    ElementWatch* watch = nullptr;
    if (const auto self = weak.lock()) watch = *self;  // not held: the watch may go during poll()
    if (!watch) return;
    watch->poll();
    // The handlers may have destroyed the watch.
    if (!weak.expired()) watch->schedule();
  });
}

// The first request for a pad records its present state, so a button already held when its handler
// is installed causes no call until it changes. Later requests keep the existing baseline.
ElementWatch::PadWatch& ElementWatch::watchOf(const GamepadSource& pad) {
  const auto known = pads_.find(pad.identity());
  if (known != pads_.end()) return known->second;
  PadWatch& watch = pads_[pad.identity()];
  watch.last = pad.sample();
  for (std::size_t surface = 0; surface < watch.lastTouches.size(); ++surface) watch.lastTouches[surface] = pad.touch(surface);
  watch.lastMotion = pad.motion();
  return watch;
}

void ElementWatch::onButton(const GamepadSource& pad, Button button, ButtonHandler handler) {
  watchOf(pad).buttons[button] = std::move(handler);
}

void ElementWatch::onAxis(const GamepadSource& pad, Axis axis, AxisHandler handler) {
  watchOf(pad).axes[axis] = std::move(handler);
}

ElementWatch::TouchHandlers* ElementWatch::touchHandlersOf(const GamepadSource& pad, std::size_t surface) {
  auto& watch = watchOf(pad);
  // A surface beyond the array yields null, and the onTouch methods then drop the handler
  // silently.
  return surface < watch.touches.size() ? &watch.touches[surface] : nullptr;
}

void ElementWatch::onTouchDown(const GamepadSource& pad, std::size_t surface, TouchHandler handler) {
  if (auto* handlers = touchHandlersOf(pad, surface)) handlers->down = std::move(handler);
}

void ElementWatch::onTouchMoved(const GamepadSource& pad, std::size_t surface, TouchHandler handler) {
  if (auto* handlers = touchHandlersOf(pad, surface)) handlers->moved = std::move(handler);
}

void ElementWatch::onTouchUp(const GamepadSource& pad, std::size_t surface, TouchHandler handler) {
  if (auto* handlers = touchHandlersOf(pad, surface)) handlers->up = std::move(handler);
}

void ElementWatch::onMotion(const GamepadSource& pad, MotionHandler handler) { watchOf(pad).motion = std::move(handler); }

void ElementWatch::clearMotion(const GamepadSource& pad) {
  // Uses find and not watchOf(), so clearing an unwatched pad does not start watching it.
  const auto known = pads_.find(pad.identity());
  if (known != pads_.end()) known->second.motion = nullptr;
}

void ElementWatch::poll() {
  system_->update();
  const auto sources = system_->sources();
  // A pad that leaves loses its handlers with its entry; one that comes back under a new identity
  // needs them installed again.
  std::erase_if(pads_, [&](const auto& entry) {
    return std::none_of(sources.begin(), sources.end(), [&](const auto& pad) { return pad->identity() == entry.first; });
  });
  std::weak_ptr<ElementWatch*> weak = self_;
  for (const auto& pad : sources) {
    deliver(*pad);
    if (weak.expired()) return;  // a handler destroyed the watch
  }
}

// Collects the calls first: a handler may install or drop handlers, or
// destroy the watch, while they run.
void ElementWatch::deliver(GamepadSource& pad) {
  // Pads without an entry are skipped, as nobody has installed a handler for them.
  const auto found = pads_.find(pad.identity());
  if (found == pads_.end()) return;
  PadWatch& watch = found->second;
  std::vector<std::function<void()>> calls;

  const auto sample = pad.sample();
  for (const auto& [button, handler] : watch.buttons) {
    const auto index = static_cast<std::size_t>(button);
    // The handler is copied into the call, so it stays valid if an earlier call replaces or
    // removes it; the replaced one still runs this round.
    if (handler && sample.buttons[index] != watch.last.buttons[index]) calls.push_back([handler = handler, pressed = sample.buttons[index]] { handler(pressed); });
  }
  for (const auto& [axis, handler] : watch.axes) {
    const auto index = static_cast<std::size_t>(axis);
    if (handler && sample.axes[index] != watch.last.axes[index]) calls.push_back([handler = handler, value = sample.axes[index]] { handler(value); });
  }
  // Recorded for elements without handlers too, so a handler added later does not report an old
  // change.
  watch.last = sample;

  for (std::size_t surface = 0; surface < watch.touches.size(); ++surface) {
    const TouchPoint now = pad.touch(surface);
    const TouchPoint before = watch.lastTouches[surface];
    watch.lastTouches[surface] = now;
    const auto& handlers = watch.touches[surface];
    TouchHandler handler;
    // At most one touch call per surface and poll: a finger landing at a new position gives down
    // only, going from x 0.1 to 0.3 while held gives moved, and lifting gives up with the
    // coordinates of the new reading.
    if (now.down && !before.down) {
      handler = handlers.down;
    } else if (now.down && (now.x != before.x || now.y != before.y)) {
      handler = handlers.moved;
    } else if (!now.down && before.down) {
      handler = handlers.up;
    }
    if (handler) calls.push_back([handler, now] { handler(now.x, now.y); });
  }

  const MotionReading motion = pad.motion();
  if (motion != watch.lastMotion) {
    watch.lastMotion = motion;
    if (watch.motion) calls.push_back([handler = watch.motion, motion] { handler(motion); });
  }

  std::weak_ptr<ElementWatch*> weak = self_;
  // From here on neither watch nor pads_ may be used, since a call can invalidate them; only the
  // local list and the weak pointer are.
  for (const auto& call : calls) {
    if (weak.expired()) return;
    call();
  }
}

}  // namespace zyl::platform::gamepad
