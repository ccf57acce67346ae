// Each element of a bound pad, and each key of the keyboard, as host input.
// The watch and the keyboard call their handlers on the main queue already,
// so a handler does its work at once, holding the runtime weakly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "stream-ui/controllers/game_controller_runtime.hpp"
#include "stream-ui/controllers/input_values.hpp"

namespace zyl::ui {

namespace gamepad = platform::gamepad;

namespace {

// The code goes out as the input event's code and the name only into the activity text, so
// renaming is harmless to the host while renumbering is not.
struct BoundButton {
  gamepad::Button button;
  std::uint16_t code;
  const char* name;
};

// In binding order; the touchpad's click (16) is bound with the touchpads.
constexpr BoundButton kButtons[] = {
    {gamepad::Button::a, 1, "A"},
    {gamepad::Button::b, 2, "B"},
    {gamepad::Button::x, 3, "X"},
    {gamepad::Button::y, 4, "Y"},
    {gamepad::Button::leftShoulder, 5, "L1"},
    {gamepad::Button::rightShoulder, 6, "R1"},
    {gamepad::Button::back, 7, "Options"},
    {gamepad::Button::start, 8, "Menu"},
    {gamepad::Button::guide, 9, "Home"},
    {gamepad::Button::leftStick, 10, "L3"},
    {gamepad::Button::rightStick, 11, "R3"},
    {gamepad::Button::dpadUp, 12, "D-pad up"},
    {gamepad::Button::dpadDown, 13, "D-pad down"},
    {gamepad::Button::dpadLeft, 14, "D-pad left"},
    {gamepad::Button::dpadRight, 15, "D-pad right"},
};

// `inverted` reaches the host value only through stickChanged(). The trigger rows carry it as
// well, but triggerChanged() is not given it.
struct BoundAxis {
  gamepad::Axis axis;
  std::uint16_t code;
  const char* name;
  bool inverted;
};

// These codes are also the keys under which stickChanged() files values in mouseAxes_, so the
// pointer code depends on them as much as the host does.
constexpr BoundAxis kSticks[] = {
    {gamepad::Axis::leftX, 1, "Left X", false},
    {gamepad::Axis::leftY, 2, "Left Y", true},
    {gamepad::Axis::rightX, 3, "Right X", false},
    {gamepad::Axis::rightY, 4, "Right Y", true},
};
// Numbered on from the sticks because both kinds of axis go out as kind 5, where the code alone
// tells them apart.
constexpr BoundAxis kTriggers[] = {
    {gamepad::Axis::leftTrigger, 5, "L2", false},
    {gamepad::Axis::rightTrigger, 6, "R2", false},
};

// Sent straight from touchpadClicked(), so a click passes through neither swapped() nor
// handleGamepadMouse().
constexpr std::uint16_t kTouchpadButton = 16;

// A over B and X over Y, for players used to the other layout.
std::uint16_t swapped(std::uint16_t code) {
  // The mapping is its own inverse and leaves codes from 5 up alone. With the swap on, B (2) goes
  // out as 1 while the activity text still says "B pressed".
  switch (code) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return code;
  }
}

}  // namespace

// Needs platform_.watch to be set. The handlers capture the slot by value, so a pad that is given
// another slot has to be bound again; reload() does this whenever it hands one out.
void ZYLGameControllerRuntime::bind(gamepad::GamepadSource& pad, const ZYLControllerID& id, std::uint8_t player) {
  auto& watch = *platform_.watch;
  const Weak weak = weak_from_this();
  for (const auto& bound : kButtons) {
    if (!pad.hasButton(bound.button)) continue;
    // Elements the pad lacks get no handler. The name is copied into a std::string here, which
    // each call then passes on by reference.
    watch.onButton(pad, bound.button, [weak, id, player, code = bound.code, name = std::string(bound.name)](bool pressed) {
      if (const auto self = weak.lock()) self->buttonChanged(id, player, code, name, pressed);
    });
  }
  for (const auto& stick : kSticks) {
    watch.onAxis(pad, stick.axis, [weak, id, player, stick](double value) {
      if (const auto self = weak.lock()) self->stickChanged(id, player, stick.code, stick.name, stick.inverted, value);
    });
  }
  for (const auto& trigger : kTriggers) {
    watch.onAxis(pad, trigger.axis, [weak, id, player, trigger](double value) {
      if (const auto self = weak.lock()) self->triggerChanged(id, player, trigger.code, trigger.name, value);
    });
  }
  bindTouchpads(pad, id, player);
  bindMotion(pad, id, player);
}

// Settings are read anew for each event, so a change applies from the next press or release
// without binding again.
void ZYLGameControllerRuntime::buttonChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code,
                                             const std::string& name, bool pressed) {
  const auto settings = settings_();
  const std::uint16_t sent = settings.swapFaceButtons ? swapped(code) : code;
  const std::uint8_t action = pressed ? 1 : 0;
  // With the mouse setting off, each button, stick or trigger event also ends a mouse mode left
  // on. With it on, a true result means the event was consumed: nothing is sent for it and the
  // activity text stays as it was.
  if (!settings.gamepadMouse) {
    disableMouse(id, player);
  } else if (handleGamepadMouse(4, action, sent, 0, id, player)) {
    return;
  }
  send(4, action, sent, 0, 0, player);
  setActivity(id, name + (pressed ? " pressed" : " released"));
}

// With the mouse setting on, the scaled value is stored even before the pointer mode is enabled
// for this pad, so mouseAxes_ already holds the stick's last reported position when the mode
// begins.
void ZYLGameControllerRuntime::stickChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code,
                                            const std::string& name, bool inverted, double value) {
  const auto settings = settings_();
  const std::int32_t scaled = stickValue(value, settings.deadzone, inverted);
  if (settings.gamepadMouse) {
    auto& axes = mouseAxes_.try_emplace(id).first->second;
    axes[code] = scaled;
    if (mouseEnabled_.contains(id)) return;  // the stick drives the pointer
  } else {
    disableMouse(id, player);
  }
  send(5, 1, code, scaled, 0, player);
  setActivity(id, name + ": " + std::to_string(scaled));
}

// Unlike a stick value, a trigger value is not stored: while the pointer mode is enabled it is
// simply dropped.
void ZYLGameControllerRuntime::triggerChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code,
                                              const std::string& name, double value) {
  const auto settings = settings_();
  const std::int32_t scaled = triggerValue(value, settings.deadzone);
  if (settings.gamepadMouse) {
    if (mouseEnabled_.contains(id)) return;
  } else {
    disableMouse(id, player);
  }
  send(5, 1, code, scaled, 0, player);
  setActivity(id, name + ": " + std::to_string(scaled));
}

// Publishes the whole controller list, so each button, stick or trigger event that goes to the
// host also calls the list callback once.
void ZYLGameControllerRuntime::setActivity(const ZYLControllerID& id, std::string activity) {
  lastActivity_[id] = std::move(activity);
  publish();
}

// A pad without surfaces gets no touch handlers and no click handler. Surfaces past the second are
// left unbound, and the click is bound once for the whole pad, whichever surface is touched.
void ZYLGameControllerRuntime::bindTouchpads(gamepad::GamepadSource& pad, const ZYLControllerID& id,
                                             std::uint8_t player) {
  // Surfaces in the order of their names; the first two take slots 0 and 1.
  std::vector<std::size_t> surfaces;
  // The smaller of the two counts keeps the name lookups in the sort below within the table.
  for (std::size_t surface = 0; surface < std::min(pad.touchSurfaceCount(), gamepad::kTouchSurfaceNames.size());
       ++surface) {
    surfaces.push_back(surface);
  }
  if (surfaces.empty()) return;
  std::sort(surfaces.begin(), surfaces.end(), [](std::size_t a, std::size_t b) {
    return gamepad::kTouchSurfaceNames[a] < gamepad::kTouchSurfaceNames[b];
  });
  auto& watch = *platform_.watch;
  const Weak weak = weak_from_this();
  for (std::size_t index = 0; index < surfaces.size() && index < 2; ++index) {
    const auto slot = static_cast<std::uint8_t>(index);
    const std::size_t surface = surfaces[index];
    watch.onTouchDown(pad, surface, [weak, id, player, slot](double x, double y) {
      if (const auto self = weak.lock()) self->touchDown(id, player, slot, x, y);
    });
    watch.onTouchMoved(pad, surface, [weak, id, player, slot](double x, double y) {
      if (const auto self = weak.lock()) self->touchMoved(id, player, slot, x, y);
    });
    watch.onTouchUp(pad, surface, [weak, id, player, slot](double x, double y) {
      if (const auto self = weak.lock()) self->touchUp(id, player, slot, x, y);
    });
  }
  watch.onButton(pad, gamepad::Button::touchpad, [weak, id, player](bool pressed) {
    if (const auto self = weak.lock()) self->touchpadClicked(id, player, pressed);
  });
}

// The mode is fixed in the touch state when the finger lands, so a setting changed in mid-touch
// cannot leave the host with a touch that began but never ended. In cursor mode nothing is sent
// yet: the touch may still turn out to be a tap.
void ZYLGameControllerRuntime::touchDown(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x,
                                         double y) {
  const bool cursor = settings_().gamepadTouchpad;
  touchStates_[{id, slot}] = {static_cast<float>(x), static_cast<float>(y), cursor, false};
  if (!cursor) send(9, 2, slot, touchCoordinate(x), touchCoordinate(-y), player);
}

void ZYLGameControllerRuntime::touchMoved(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x,
                                          double y) {
  const auto found = touchStates_.find({id, slot});
  // A move without a recorded down is ignored, for instance after removeController() has cleared
  // the pad's touches.
  if (found == touchStates_.end()) return;
  auto& state = found->second;
  const float nowX = static_cast<float>(x);
  const float nowY = static_cast<float>(y);
  if (state.cursor) {
    // A laptop-style pad: the distance travelled, y down on the screen.
    constexpr double kCursorGain = 1200;
    // Going from (0.10, 0.20) to (0.15, 0.25) gives dx = 0.05 * 1200 = 60 and dy = -0.05 * 1200 =
    // -60: right and up on the screen.
    const auto dx = static_cast<std::int32_t>(std::round((static_cast<double>(nowX) - state.x) * kCursorGain));
    const auto dy = static_cast<std::int32_t>(std::round((static_cast<double>(state.y) - nowY) * kCursorGain));
    // A step that rounds to 0 on both axes sends nothing and does not count as movement: 0.0004 *
    // 1200 = 0.48 becomes 0, so a slight tremor leaves the touch a possible tap.
    if (dx != 0 || dy != 0) {
      send(2, 3, 0, dx, dy, 0);
      state.moved = true;
    }
  } else {
    send(9, 2, slot, touchCoordinate(x), touchCoordinate(-y), player);
  }
  state.x = nowX;
  state.y = nowY;
}

void ZYLGameControllerRuntime::touchUp(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x,
                                       double y) {
  const auto found = touchStates_.find({id, slot});
  if (found == touchStates_.end()) return;
  // Copied because the erase below destroys the map's entry, and the rest of the method still
  // needs its mode and moved flag.
  const ZYLControllerTouchState state = found->second;
  touchStates_.erase(found);
  if (!state.cursor) {
    send(9, 0, slot, touchCoordinate(x), touchCoordinate(-y), player);
  } else if (!state.moved) {
    // Slot 0 taps button 1 and slot 1 taps button 2. Press and release go out together, as the
    // finger has already left; a touch that moved the pointer clicks nothing.
    const std::uint16_t button = slot == 0 ? 1 : 2;  // a tap
    send(3, 1, button, 0, 0, 0);
    send(3, 0, button, 0, 0, 0);
  }
}

// touchpadCursorButtons_ remembers which pads have a click held as mouse button 1. The press
// chooses the mode and the release follows that mark, so the host gets the release of the same
// button it saw pressed.
void ZYLGameControllerRuntime::touchpadClicked(const ZYLControllerID& id, std::uint8_t player, bool pressed) {
  if (pressed) {
    if (settings_().gamepadTouchpad) {
      touchpadCursorButtons_.insert(id);
      send(3, 1, 1, 0, 0, 0);
    } else {
      // Clears a mark left by a press whose release never came; otherwise the coming release would
      // go out as a mouse button.
      touchpadCursorButtons_.erase(id);
      send(4, 1, kTouchpadButton, 0, 0, player);
    }
    return;
  }
  // Ends in the mode it began in, whatever the setting says now.
  if (touchpadCursorButtons_.erase(id) != 0) {
    send(3, 0, 1, 0, 0, 0);
  } else {
    send(4, 0, kTouchpadButton, 0, 0, player);
  }
}

void ZYLGameControllerRuntime::bindMotion(gamepad::GamepadSource& pad, const ZYLControllerID& id,
                                          std::uint8_t player) {
  if (!pad.hasMotion()) return;
  const Weak weak = weak_from_this();
  platform_.watch->onMotion(pad, [weak, id, player](const gamepad::MotionReading& reading) {
    if (const auto self = weak.lock()) self->motionChanged(id, player, reading);
  });
}

// Codes 1 to 3 are the acceleration axes and 4 to 6 the rotation rates in degrees per second. If
// only the second rotation rate changed, values[4] differs and a single event with code 5 goes
// out.
void ZYLGameControllerRuntime::motionChanged(const ZYLControllerID& id, std::uint8_t player,
                                             const gamepad::MotionReading& reading) {
  if (!sessionActive_ || !holds(id, player)) return;
  std::array<std::int32_t, 6> values{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Values are compared after conversion, so a change too small to alter the integer costs no
    // message.
    values[axis] = motionValue(reading.acceleration[axis]);
    values[axis + 3] = motionValue(degreesPerSecond(reading.rotationRate[axis]));
  }
  // Never sent: the smallest values, so the first reading goes out whole.
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  auto& sent = lastMotion_.try_emplace(id, std::array<std::int32_t, 6>{kMin, kMin, kMin, kMin, kMin, kMin}).first->second;
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (values[index] == sent[index]) continue;
    send(10, 1, static_cast<std::uint16_t>(index + 1), values[index], 0, player);
    sent[index] = values[index];
  }
}

// Runs at start() and again at each keyboard connection; with no keyboard connected it leaves the
// handler as it is.
void ZYLGameControllerRuntime::bindKeyboard() {
  auto* keyboard = platform_.keyboard;
  if (!keyboard || !keyboard->connected()) return;
  const Weak weak = weak_from_this();
  keyboard->setKeyHandler([weak](std::uint16_t usage, bool pressed) {
    if (const auto self = weak.lock()) self->keyChanged(usage, pressed);
  });
}

void ZYLGameControllerRuntime::keyChanged(std::uint16_t usage, bool pressed) {
  const auto key = windowsVirtualKey(usage);
  if (!key) return;
  // Keys without a Windows virtual key were dropped above. A repeated press is sent again, but
  // pressedKeys_ holds the key once, so one release clears it.
  send(1, pressed ? 1 : 0, *key, 0, 0, 0);
  if (pressed) {
    pressedKeys_.insert(*key);
  } else {
    pressedKeys_.erase(*key);
  }
}

void ZYLGameControllerRuntime::releaseKeyboard() {
  // The set is emptied before the first send, so a second call finds nothing to release and a
  // callback that changes pressedKeys_ cannot disturb this loop.
  for (const auto key : std::exchange(pressedKeys_, {})) send(1, 0, key, 0, 0, 0);
}

}  // namespace zyl::ui
