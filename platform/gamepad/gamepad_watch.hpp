#pragma once
// Value-change handlers on the elements of attached controllers. An
// ElementWatch polls its system on the main queue (every 16 ms while pads
// are attached, every 100 ms otherwise, which also finds pads coming and
// going) and calls, on the main queue, the handler installed for each
// element whose value changed since the last poll. Installing a handler
// replaces the one before it for that element; a removed pad's handlers
// are dropped. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/clock.hpp"
#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::platform::gamepad {

class ElementWatch {
 public:
  using ButtonHandler = std::function<void(bool pressed)>;
  using AxisHandler = std::function<void(double value)>;
  using TouchHandler = std::function<void(double x, double y)>;
  using MotionHandler = std::function<void(const MotionReading& reading)>;

  static constexpr Nanoseconds kPollInterval = std::chrono::milliseconds(16);
  static constexpr Nanoseconds kIdlePollInterval = std::chrono::milliseconds(100);

  explicit ElementWatch(std::shared_ptr<GamepadSystem> system);
  ~ElementWatch();
  ElementWatch(const ElementWatch&) = delete;
  ElementWatch& operator=(const ElementWatch&) = delete;

  // Starts the polling on the main queue; stops when the watch is destroyed.
  void start();
  // One pass: update the system, drop removed pads, call the handlers of
  // changed elements.
  void poll();

  // The handler starts from the element's value now, so only later changes
  // reach it. The touchpad's click is Button::touchpad.
  void onButton(const GamepadSource& pad, Button button, ButtonHandler handler);
  void onAxis(const GamepadSource& pad, Axis axis, AxisHandler handler);
  void onTouchDown(const GamepadSource& pad, std::size_t surface, TouchHandler handler);
  void onTouchMoved(const GamepadSource& pad, std::size_t surface, TouchHandler handler);
  void onTouchUp(const GamepadSource& pad, std::size_t surface, TouchHandler handler);
  void onMotion(const GamepadSource& pad, MotionHandler handler);
  void clearMotion(const GamepadSource& pad);

  // Pairing wireless controllers is the desktop's job: nothing to start.
  static void startWirelessDiscovery() {}

 private:
  struct TouchHandlers {
    TouchHandler down, moved, up;
  };
  struct PadWatch {
    GamepadSample last;
    std::array<TouchPoint, 2> lastTouches{};
    MotionReading lastMotion;
    std::map<Button, ButtonHandler> buttons;
    std::map<Axis, AxisHandler> axes;
    std::array<TouchHandlers, 2> touches;
    MotionHandler motion;
  };
  PadWatch& watchOf(const GamepadSource& pad);
  TouchHandlers* touchHandlersOf(const GamepadSource& pad, std::size_t surface);
  void schedule();
  void deliver(GamepadSource& pad);

  std::shared_ptr<GamepadSystem> system_;
  std::map<std::uint64_t, PadWatch> pads_;
  // Shared with the scheduled polls, which end once it is gone.
  std::shared_ptr<ElementWatch*> self_;
  bool started_ = false;
};

}  // namespace zyl::platform::gamepad
