/*
 * Routes each remote event by its kind: controller kinds go straight to the virtual gamepad
 * manager, while keys, pointer and touch first need the sink's trust and are then turned into sink
 * posts. Absolute and touch coordinates pass through onMainDisplay(), and relative motion and
 * buttons start from the current cursor. The only state kept between events is the set of active
 * touches and the one that drives the pointer, both guarded by touchLock_ and cleared by
 * resetGamepads().
 */
#include "stream-host/desktop/mac_input_injector.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zyl::host {
namespace {

using platform::InputPoint;
using platform::MouseEventType;

// Each pair is the Windows code, then the key posted for it. The size must match the number of
// pairs: too many do not compile, but too few would leave zero pairs that map code 0 to key 0.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 58> kFixedKeys{{
    {0x08, 0x33}, {0x09, 0x30}, {0x0D, 0x24}, {0x10, 0x38}, {0x11, 0x3B}, {0x12, 0x3A},
    {0x1B, 0x35}, {0x20, 0x31}, {0x21, 0x74}, {0x22, 0x79}, {0x23, 0x77}, {0x24, 0x73},
    {0x25, 0x7B}, {0x26, 0x7E}, {0x27, 0x7C}, {0x28, 0x7D}, {0x2E, 0x75}, {0x5B, 0x37},
    {0x5C, 0x36}, {0x5D, 0x6E}, {0x60, 0x52}, {0x61, 0x53}, {0x62, 0x54}, {0x63, 0x55},
    {0x64, 0x56}, {0x65, 0x57}, {0x66, 0x58}, {0x67, 0x59}, {0x68, 0x5B}, {0x69, 0x5C},
    {0x6A, 0x43}, {0x6B, 0x45}, {0x6D, 0x4E}, {0x6E, 0x41}, {0x6F, 0x4B}, {0x70, 0x7A},
    {0x71, 0x78}, {0x72, 0x63}, {0x73, 0x76}, {0x74, 0x60}, {0x75, 0x61}, {0x76, 0x62},
    {0x77, 0x64}, {0x78, 0x65}, {0x79, 0x6D}, {0x7A, 0x67}, {0x7B, 0x6F}, {0xBA, 0x29},
    {0xBB, 0x18}, {0xBC, 0x2B}, {0xBD, 0x1B}, {0xBE, 0x2F}, {0xBF, 0x2C}, {0xC0, 0x32},
    {0xDB, 0x21}, {0xDC, 0x2A}, {0xDD, 0x1E}, {0xDE, 0x27},
}};

// Keys of the letters A to Z and the digits 0 to 9, in that order.
constexpr std::array<std::uint16_t, 26> kLetters{0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22,
                                                 0x26, 0x28, 0x25, 0x2E, 0x2D, 0x1F, 0x23, 0x0C, 0x0F,
                                                 0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
constexpr std::array<std::uint16_t, 10> kDigits{0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};

// Event values are full 32-bit integers and onMainDisplay() does not check them, so its callers
// test with this first.
bool inRange(std::int32_t value) { return value >= 0 && value <= 65535; }

}  // namespace

MacInputInjector::MacInputInjector(std::unique_ptr<MacVirtualGamepadManager> gamepads,
                                   std::shared_ptr<platform::InputSink> sink,
                                   std::shared_ptr<platform::DisplayService> displays)
    : gamepads_(std::move(gamepads)), sink_(std::move(sink)), displays_(std::move(displays)) {}

MacInputInjector::MacInputInjector()
    : MacInputInjector(std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic),
                       platform::makeXTestInputSink(), platform::systemDisplayService()) {}

// No fixed code lies in the letter or digit ranges, so the order of the lookups does not matter.
// 'C' gives kLetters[2], which is 0x08. Codes are virtual keys, not characters: 0x61, a lower-case
// 'a' in ASCII, matches a fixed pair instead.
std::optional<std::uint16_t> MacInputInjector::keyCode(std::uint16_t windowsVK) {
  for (const auto& [vk, key] : kFixedKeys) {
    if (vk == windowsVK) return key;
  }
  if (windowsVK >= 'A' && windowsVK <= 'Z') return kLetters[windowsVK - 'A'];
  if (windowsVK >= '0' && windowsVK <= '9') return kDigits[windowsVK - '0'];
  return std::nullopt;
}

bool MacInputInjector::inject(const RemoteInputEvent& event) {
  // Ahead of the trust check, so controllers keep working when the sink is not trusted.
  if (RemoteInputEvent::isControllerKind(event.kind)) return gamepads_->inject(event);
  // Turns unknown kinds away before the sink is asked. It also leaves touch as the only kind that
  // can reach the default of the second switch.
  switch (event.kind) {
    case RemoteInputEvent::key:
    case RemoteInputEvent::mouseMove:
    case RemoteInputEvent::mouseButton:
    case RemoteInputEvent::touch:
      break;
    default:
      return false;
  }
  if (!sink_->trusted()) return false;
  switch (event.kind) {
    case RemoteInputEvent::key: {
      if (event.action > 1) return false;
      const auto key = keyCode(event.code);
      return key && sink_->postKey(*key, event.action == 1);
    }
    case RemoteInputEvent::mouseMove: return injectMouseMove(event);
    case RemoteInputEvent::mouseButton: return injectMouseButton(event);
    default: return injectTouchAsPointer(event);
  }
}

std::optional<InputPoint> MacInputInjector::onMainDisplay(std::int32_t x, std::int32_t y) {
  const auto main = displays_->mainDisplay();
  const auto display = main ? displays_->display(*main) : std::nullopt;
  if (!display) return std::nullopt;
  const auto& bounds = display->bounds;
  // The division must be in floating point; with integers, each x below 65535 would give 0. On a
  // display 1920 wide at 0, x = 65535 gives 1919.
  return InputPoint{bounds.x + x / 65535.0 * std::max(bounds.width - 1, 1.0),
                    bounds.y + y / 65535.0 * std::max(bounds.height - 1, 1.0)};
}

bool MacInputInjector::injectMouseMove(const RemoteInputEvent& event) {
  std::optional<InputPoint> point;
  // Actions 0 and 3 are relative and 2 is absolute; any other leaves the point empty and ends in
  // false below.
  if (event.action == 0 || event.action == 3) {
    const auto cursor = sink_->cursorPosition();
    if (!cursor) return false;
    // Relative motion is not clamped here: the system keeps the pointer on screen.
    point = InputPoint{cursor->x + event.valueX, cursor->y + event.valueY};
  } else if (event.action == 2) {
    if (!inRange(event.valueX) || !inRange(event.valueY)) return false;
    point = onMainDisplay(event.valueX, event.valueY);
  }
  return point && sink_->postMouse(MouseEventType::moved, *point, 0);
}

bool MacInputInjector::injectMouseButton(const RemoteInputEvent& event) {
  // Tested before the range check below, which would refuse code 4. The action is not looked at
  // for the wheel.
  if (event.code == 4) return sink_->postScrollPixels(event.valueY);
  if (event.action > 1 || event.code < 1 || event.code > 3) return false;
  const auto cursor = sink_->cursorPosition();
  if (!cursor) return false;
  const bool down = event.action == 1;
  MouseEventType type = down ? MouseEventType::otherDown : MouseEventType::otherUp;
  if (event.code == 1) type = down ? MouseEventType::leftDown : MouseEventType::leftUp;
  if (event.code == 2) type = down ? MouseEventType::rightDown : MouseEventType::rightUp;
  // Codes count from 1 and sink buttons from 0, so codes 1, 2 and 3 become buttons 0, 1 and 2.
  return sink_->postMouse(type, *cursor, event.code - 1);
}

// Only the primary finger presses and drags; the others just move the pointer. Say 3 goes down
// (left-down), then 5 (a plain move). When 3 lifts, a left-up is posted and 5 becomes primary, so
// moving 5 posts a left-drag and lifting it another left-up.
bool MacInputInjector::injectTouchAsPointer(const RemoteInputEvent& event) {
  if (event.action > 2 || event.code < 1 || event.code > 10 || !inRange(event.valueX) || !inRange(event.valueY)) {
    return false;
  }
  const auto point = onMainDisplay(event.valueX, event.valueY);
  if (!point) return false;
  const std::uint16_t id = event.code;
  MouseEventType type = MouseEventType::moved;
  {
    // The set and the primary id must change together. The block ends before postMouse(), so the
    // lock is not held while posting.
    std::lock_guard guard(touchLock_);
    if (event.action == 1) {
      activeTouches_.insert(id);
      if (!primaryTouch_) primaryTouch_ = id;
      if (primaryTouch_ == id) type = MouseEventType::leftDown;
    } else if (event.action == 2) {
      // A finger that moves without having gone down is refused, so it cannot take part in a drag.
      if (!activeTouches_.contains(id)) return false;
      if (primaryTouch_ == id) type = MouseEventType::leftDragged;
    } else {
      activeTouches_.erase(id);
      // Lifting any other finger posts only a move. The set is ordered, so the smallest remaining
      // id is the one that follows.
      if (primaryTouch_ == id) {
        // The next finger takes over without a press of its own.
        primaryTouch_ = activeTouches_.empty() ? std::nullopt : std::optional(*activeTouches_.begin());
        type = MouseEventType::leftUp;
      }
    }
  }
  return sink_->postMouse(type, *point, 0);
}

void MacInputInjector::resetGamepads() {
  bool hadPrimary = false;
  {
    std::lock_guard guard(touchLock_);
    // Remembered under the lock and posted after it, because the state is already cleared by then.
    hadPrimary = primaryTouch_.has_value();
    activeTouches_.clear();
    primaryTouch_.reset();
  }
  if (hadPrimary) {
    if (const auto cursor = sink_->cursorPosition()) sink_->postMouse(MouseEventType::leftUp, *cursor, 0);
  }
  // Runs whether or not a touch was active or a cursor could be read.
  gamepads_->resetAll();
}

}  // namespace zyl::host
