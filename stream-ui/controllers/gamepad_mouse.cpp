// A pad driving the host's mouse: a 600 ms hold of its menu button switches
// it, the sticks then move the pointer and scroll, A and B click.
#include <optional>
#include <utility>

#include "stream-ui/controllers/game_controller_runtime.hpp"
#include "stream-ui/controllers/input_values.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace {

constexpr std::uint16_t kMenuButton = 8;

}  // namespace

// Runs for every button event it is given, on press and release alike. The press that starts a
// hold still returns false in controller mode, so the caller may pass it on to the host; the
// neutral event sent by toggleMouse clears it again if the hold completes.
bool ZYLGameControllerRuntime::handleGamepadMouse(std::uint8_t /*kind*/, std::uint8_t action, std::uint16_t code,
                                                  std::int32_t /*value*/, const ZYLControllerID& id,
                                                  std::uint8_t player) {
  const bool pressed = action != 0;
  if (code == kMenuButton) {
    if (pressed) {
      // A second press while a hold is pending does not restart the 600 ms: the first task keeps
      // running until release, toggle or disableMouse removes it.
      if (!mouseToggleTasks_.contains(id)) mouseToggleTasks_.emplace(id, mouseToggleTask(weak_from_this(), id, player));
    } else if (const auto task = mouseToggleTasks_.find(id); task != mouseToggleTasks_.end()) {
      task->second.cancel();
      mouseToggleTasks_.erase(task);
    }
  }
  if (!mouseEnabled_.contains(id)) return false;
  // Button codes 1 and 2 serve unchanged as the mouse button codes. The action is passed through
  // too, so holding the pad's button holds the mouse button and allows dragging.
  if (code == 1 || code == 2) send(3, action, code, 0, 0, 0);
  return true;  // nothing reaches the host's pad while it is a mouse
}

ZYLGameControllerRuntime::Task<> ZYLGameControllerRuntime::mouseToggleTask(Weak weak, ZYLControllerID id,
                                                                           std::uint8_t player) {
  try {
    co_await platform::task::sleepFor(kMouseToggleHold);
  } catch (const platform::CancellationError&) {
    co_return;  // released in time
  }
  const auto self = weak.lock();
  // During the hold the pad may have left or changed slot, and the setting may have been switched
  // off, so all of it is checked again here. On this early return the map entry stays until the
  // button's release or disableMouse erases it.
  if (!self || !self->holds(id, player) || !self->settings_().gamepadMouse) co_return;
  self->mouseToggleTasks_.erase(id);
  self->toggleMouse(id, player);
}

void ZYLGameControllerRuntime::toggleMouse(const ZYLControllerID& id, std::uint8_t player) {
  // The erase does two jobs: it switches a mouse pad back, and its count tells which way the
  // toggle went. A count of 0 means the pad was not a mouse and becomes one now.
  const bool mouse = mouseEnabled_.erase(id) == 0;
  if (mouse) {
    mouseEnabled_.insert(id);
    // One loop serves all pads in mouse mode. Toggling the last one off does not cancel it; the
    // loop sees the empty set on its next pass and ends itself.
    if (!mouseTickTask_) mouseTickTask_ = mouseTickLoop(weak_from_this());
  }
  // The host's pad goes neutral and no mouse button stays held, either way.
  send(6, 1, 0, 0, 0, player);
  send(3, 0, 1, 0, 0, 0);
  send(3, 0, 2, 0, 0, 0);
  setActivity(id, mouse ? ZYLCopy::text("Mouse mode", "Mode mouse") : ZYLCopy::text("Controller mode", "Mode controller"));
}

// A pending hold is cancelled and the stick values dropped even when the pad is not a mouse, so no
// late toggle can follow. The host gets the neutral and button-up events only if mouse mode was
// on.
void ZYLGameControllerRuntime::disableMouse(const ZYLControllerID& id, std::uint8_t player) {
  if (const auto task = mouseToggleTasks_.find(id); task != mouseToggleTasks_.end()) {
    task->second.cancel();
    mouseToggleTasks_.erase(task);
  }
  mouseAxes_.erase(id);
  if (mouseEnabled_.erase(id) == 0) return;
  send(6, 1, 0, 0, 0, player);
  send(3, 0, 1, 0, 0, 0);
  send(3, 0, 2, 0, 0, 0);
  if (mouseEnabled_.empty() && mouseTickTask_) {
    mouseTickTask_->cancel();
    mouseTickTask_.reset();
  }
}

ZYLGameControllerRuntime::Task<> ZYLGameControllerRuntime::mouseTickLoop(Weak weak) {
  for (;;) {
    if (co_await platform::task::stopRequested()) co_return;  // whoever cancelled has cleared the field
    {
      // The strong reference lives only inside this block. Held across the sleep below, it would
      // keep the runtime alive for as long as the loop runs.
      const auto self = weak.lock();
      if (!self) co_return;
      if (self->mouseEnabled_.empty()) {
        // toggleMouse starts a loop only when this field is empty, so leaving it set would stop
        // the pointer for good.
        self->mouseTickTask_.reset();
        co_return;
      }
      self->tickMouse();
    }
    try {
      co_await platform::task::sleepFor(kPointerTick);
    } catch (const platform::CancellationError&) {
      co_return;
    }
  }
}

void ZYLGameControllerRuntime::tickMouse() {
  const ZYLScrollStick scroll = settings_().scrollStick;
  const auto move = [this](std::int32_t x, std::int32_t y) {
    // Small deflections round to no movement: 910 gives 0 pixels and 911 gives 1. When both axes
    // give 0, no event is sent.
    const std::int32_t dx = pointerPixels(x);
    const std::int32_t dy = pointerPixels(y);
    if (dx != 0 || dy != 0) send(2, 3, 0, dx, dy, 0);
  };
  for (const auto& id : mouseEnabled_) {
    const auto found = mouseAxes_.find(id);
    if (found == mouseAxes_.end()) continue;  // no stick moved since the setting came on
    const auto& axes = found->second;
    const std::int32_t lx = axes[1], ly = axes[2], rx = axes[3], ry = axes[4];
    std::optional<std::int32_t> wheel;
    if (scroll == ZYLScrollStick::right) {
      move(lx, ly);
      wheel = ry;
    } else if (scroll == ZYLScrollStick::left) {
      move(rx, ry);
      wheel = ly;
    } else {
      // With neither stick chosen for scrolling, both move the pointer, each with its own event,
      // and the wheel stays unset.
      move(lx, ly);
      move(rx, ry);
    }
    if (!wheel) continue;
    if (const auto steps = wheelSteps(*wheel)) send(3, 1, 4, 0, *steps, 0);
  }
}

}  // namespace zyl::ui
