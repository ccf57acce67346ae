/*
 * Checks each JSON event's members and ranges, then posts it through an owned MacInputInjector,
 * either straight to its sink or, for controller events, through its inject(). Presses and
 * releases that were posted are mirrored in two sets, which choose the drag type for motion and
 * tell neutral() what to let go of. Console and display state come from one snapshot between
 * beginBatch() and endBatch(), and are read fresh otherwise. The destructor ends with neutral(),
 * so nothing recorded as held is left behind.
 */
#include "stream-host/desktop/mac_desktop_input_injector.hpp"

#include <algorithm>
#include <limits>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/desktop_masks.hpp"
#include "stream-host/desktop/desktop_scan_codes.hpp"
#include "stream-host/desktop/impl/lower_hex.hpp"

namespace zyl::host {
namespace {

namespace Wire = smart::DesktopWire;
using platform::InputPoint;
using platform::Json;
using platform::MouseEventType;

constexpr std::size_t kTextLimit = 4096;
constexpr int kFeedbackRecords = 20;

// The sets are function statics, built once, so the returned reference stays valid. Anything
// unmatched falls through to the motion set, which is how "motion" itself is found: it is no event
// kind, but the shape shared by "absolute" and "relative".
const Wire::KeySet& keysOf(std::string_view kind) {
  static const Wire::KeySet key{"kind", "scan", "extended", "down"};
  static const Wire::KeySet text{"kind", "text"};
  static const Wire::KeySet button{"kind", "button", "down"};
  static const Wire::KeySet motion{"kind", "x", "y"};
  static const Wire::KeySet wheel{"kind", "delta", "horizontal"};
  static const Wire::KeySet gamepad{"kind", "player", "eventKind", "action", "code", "x", "y"};
  if (kind == "key") return key;
  if (kind == "text") return text;
  if (kind == "button") return button;
  if (kind == "wheel") return wheel;
  if (kind == "gamepad") return gamepad;
  return motion;
}

}  // namespace

MacDesktopInputInjector::MacDesktopInputInjector(std::uint32_t display)
    : MacDesktopInputInjector(display, std::make_unique<MacInputInjector>()) {}

MacDesktopInputInjector::MacDesktopInputInjector(std::uint32_t display, std::unique_ptr<MacInputInjector> pad)
    : pad_(std::move(pad)), display_(display) {}

// Needs no injector, so it asks the platform directly, while consoleState() asks this injector's
// own sink.
bool MacDesktopInputInjector::consoleAvailable() { return platform::consoleSessionAvailable(); }

// Console and display are tested before the mask, so even mask 0 fails without them. After that
// one missing device is enough to refuse: with a trusted sink but no ready backend, a mask of
// pointer and gamepad leaves the gamepad bit over and gives false.
bool MacDesktopInputInjector::permitted(int mask) {
  if (!consoleState()) return false;
  const auto shown = displayState();
  if (!shown || !shown->active) return false;
  int allowed = pad_->sink().trusted() ? DesktopInputMask::kPointer | DesktopInputMask::kKeyboard : 0;
  if (pad_->gamepads().backendStatus().isReady()) allowed |= DesktopInputMask::kGamepad;
  return (mask & ~allowed) == 0;
}

// An unknown kind is answered with false, not with an exception; a handler throws only for members
// that are missing, extra or out of range.
bool MacDesktopInputInjector::inject(const Json& event) {
  const std::string kind = Wire::text(event, "kind", 128);
  if (kind == "key") return injectKey(event);
  if (kind == "text") return injectText(event);
  if (kind == "button") return injectButton(event);
  if (kind == "absolute") return injectMotion(event, true);
  if (kind == "relative") return injectMotion(event, false);
  if (kind == "wheel") return injectWheel(event);
  if (kind == "gamepad") return injectGamepad(event);
  return false;
}

bool MacDesktopInputInjector::injectKey(const Json& event) {
  Wire::keys(event, keysOf("key"));
  const auto scan = static_cast<int>(Wire::integer(event, "scan", 1, 127));
  const bool extended = Wire::boolean(event, "extended");
  const bool down = Wire::boolean(event, "down");
  const auto code = DesktopScanCodes::key(scan, extended);
  // The key set changes only after a successful post. A press that failed is thus not released
  // later, and a release that failed stays recorded, so neutral() posts it again.
  if (!code || !pad_->sink().postKey(*code, down)) return false;
  // Modifiers are ordinary keys: no flags, only held keys to release later.
  if (down) keys_.insert(*code);
  else keys_.erase(*code);
  return true;
}

bool MacDesktopInputInjector::injectText(const Json& event) {
  Wire::keys(event, keysOf("text"));
  const std::string text = Wire::text(event, "text", kTextLimit);
  return pad_->sink().postText(text);
}

bool MacDesktopInputInjector::injectButton(const Json& event) {
  Wire::keys(event, keysOf("button"));
  // Read before the button value is parsed: with no cursor position, an out-of-range button gives
  // false and does not throw.
  const auto cursor = pad_->sink().cursorPosition();
  if (!cursor) return false;
  const auto button = static_cast<int>(Wire::integer(event, "button", 0, 4));
  const bool down = Wire::boolean(event, "down");
  return mouseButton(button, down, *cursor);
}

bool MacDesktopInputInjector::injectMotion(const Json& event, bool absolute) {
  Wire::keys(event, keysOf("motion"));
  const auto area = bounds();
  // Without an area there is nothing to map onto or clamp to. This returns before the coordinates
  // are parsed, so their ranges go unchecked here.
  if (area.empty()) return false;
  InputPoint point;
  if (absolute) {
    // On a display 1920 wide starting at 0, x = 65535 lands on 1919 and x = 32768 on about 959.5;
    // dividing by 65535.0 keeps the fraction.
    const auto x = Wire::integer(event, "x", 0, 65535);
    const auto y = Wire::integer(event, "y", 0, 65535);
    // 0 is the display's first pixel, 65535 its last.
    point.x = area.x + std::max(area.width - 1, 0.0) * static_cast<double>(x) / 65535.0;
    point.y = area.y + std::max(area.height - 1, 0.0) * static_cast<double>(y) / 65535.0;
  } else {
    const auto cursor = pad_->sink().cursorPosition();
    if (!cursor) return false;
    const auto x = Wire::integer(event, "x", -32768, 32767);
    const auto y = Wire::integer(event, "y", -32768, 32767);
    // The target stays on the lease's display even when the cursor is elsewhere: from 1900 on a
    // display spanning 0 to 1920, a step of +100 gives 2000 and is cut to 1919.
    point.x = std::clamp(cursor->x + static_cast<double>(x), area.x, area.maxX() - 1);
    point.y = std::clamp(cursor->y + static_cast<double>(y), area.y, area.maxY() - 1);
  }
  // With buttons held the motion drags, with the smallest held button.
  MouseEventType type = MouseEventType::moved;
  int button = 0;
  // The set is ordered, so begin() is the smallest: with 1 and 3 held, the motion is a right drag
  // carrying button 1.
  if (!buttons_.empty()) {
    button = *buttons_.begin();
    type = button == 0 ? MouseEventType::leftDragged
                       : button == 1 ? MouseEventType::rightDragged : MouseEventType::otherDragged;
  }
  return pad_->sink().postMouse(type, point, button);
}

bool MacDesktopInputInjector::injectWheel(const Json& event) {
  Wire::keys(event, keysOf("wheel"));
  const auto delta = Wire::integer(event, "delta", -12'000, 12'000);
  const bool horizontal = Wire::boolean(event, "horizontal");
  // A delta of 300 scrolls 2 lines and the remaining 60 is dropped, not carried into the next
  // event. The range above limits one event to 100 lines either way.
  const auto lines = static_cast<std::int32_t>(delta / 120);  // toward zero: under 120 is a zero-line event
  return pad_->sink().postScrollLines(horizontal ? 0 : lines, horizontal ? lines : 0);
}

bool MacDesktopInputInjector::injectGamepad(const Json& event) {
  Wire::keys(event, keysOf("gamepad"));
  const auto eventKind = Wire::integer(event, "eventKind", 4, 10);
  // The range above lets 7 through, so it is turned away here with false and does not throw.
  if (eventKind == 7) return false;  // touch as pointer is no controller event
  RemoteInputEvent input;
  // Each range checked here fits the field it is cast to, so no cast below can change a value.
  input.playerID = static_cast<std::uint8_t>(Wire::integer(event, "player", 1, 4));
  input.kind = static_cast<std::uint8_t>(eventKind);
  input.action = static_cast<std::uint8_t>(Wire::integer(event, "action", 0, 255));
  input.code = static_cast<std::uint16_t>(Wire::integer(event, "code", 0, 65535));
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  input.valueX = static_cast<std::int32_t>(Wire::integer(event, "x", low, high));
  input.valueY = static_cast<std::int32_t>(Wire::integer(event, "y", low, high));
  return pad_->inject(input);
}

bool MacDesktopInputInjector::mouseButton(int button, bool down, InputPoint point) {
  MouseEventType type = down ? MouseEventType::otherDown : MouseEventType::otherUp;
  if (button == 0) type = down ? MouseEventType::leftDown : MouseEventType::leftUp;
  if (button == 1) type = down ? MouseEventType::rightDown : MouseEventType::rightUp;
  // As with keys, the set follows only what was posted: a failed release leaves the button
  // recorded, so later motion still drags and neutral() tries again.
  if (!pad_->sink().postMouse(type, point, button)) return false;
  if (down) buttons_.insert(button);
  else buttons_.erase(button);
  return true;
}

platform::DisplayBounds MacDesktopInputInjector::bounds() {
  const auto shown = displayState();
  return shown ? shown->bounds : platform::DisplayBounds{};
}

bool MacDesktopInputInjector::consoleState() { return held_ ? held_->console : pad_->sink().consoleAvailable(); }

std::optional<platform::DisplayDescription> MacDesktopInputInjector::displayState() {
  return held_ ? held_->display : pad_->displays().display(display_);
}

void MacDesktopInputInjector::beginBatch() {
  // Must come first: consoleState() and displayState() answer from held_ while it is set, so a
  // second beginBatch() without an endBatch() would otherwise copy the old snapshot.
  held_.reset();
  held_ = Devices{consoleState(), displayState()};
}

void MacDesktopInputInjector::endBatch() { held_.reset(); }

MacDesktopInputInjector::~MacDesktopInputInjector() {
  // A destructor is noexcept by default, so an exception leaving neutral() here would terminate
  // the process.
  try {
    neutral();
  } catch (...) {
    // A lost display server has let go of everything already.
  }
}

// Posting results are ignored and both sets end up empty, so a second call posts no key or button
// again.
void MacDesktopInputInjector::neutral() {
  for (const auto key : keys_) pad_->sink().postKey(key, false);
  keys_.clear();
  // A button-up needs a position, so the releases are posted where the cursor is now.
  if (const auto cursor = pad_->sink().cursorPosition()) {
    for (const int button : buttons_) {
      const MouseEventType up = button == 0 ? MouseEventType::leftUp
                                : button == 1 ? MouseEventType::rightUp : MouseEventType::otherUp;
      pad_->sink().postMouse(up, *cursor, button);
    }
  }
  buttons_.clear();
  // The pad tracks its touch pointer separately from buttons_, so its left-up has to come from
  // there.
  pad_->resetGamepads();
}

std::vector<std::string> MacDesktopInputInjector::feedback() {
  std::vector<std::string> records;
  // The cap bounds one call however much output is pending; the first empty poll ends it sooner.
  for (int i = 0; i < kFeedbackRecords; ++i) {
    const auto output = pad_->gamepads().outputs().poll();
    if (!output) break;
    records.push_back(impl::lowerHex(output->packet()));
  }
  return records;
}

}  // namespace zyl::host
