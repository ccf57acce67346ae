#pragma once
// Injects a native-stream receiver's remote input on this computer: keys by
// Windows virtual-key code, relative and absolute pointer motion, buttons
// and a pixel wheel on the main display, touches as one pointer, and
// controller events on its own virtual game controllers.
//
// The engine worker owns one; every desktop input injector owns another.
// inject() and resetGamepads() may be called from any thread: the touch
// state has its own lock, the controllers theirs; posting takes none.
// Nothing is reported back to the sender: anything that cannot be injected
// is simply false.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/display/display_service.hpp"
#include "platform/input/input_sink.hpp"
#include "stream-host/desktop/virtual_gamepad_manager.hpp"
#include "stream-host/profile/remote_input_event.hpp"

namespace zyl::host {

class MacInputInjector {
 public:
  MacInputInjector(std::unique_ptr<MacVirtualGamepadManager> gamepads, std::shared_ptr<platform::InputSink> sink,
                   std::shared_ptr<platform::DisplayService> displays);
  // A manager with the automatic selection on the system's HID backend,
  // XTest on $DISPLAY and the system's displays.
  MacInputInjector();

  // True when something was injected. Controller kinds go to the virtual
  // controllers; keys, pointer and touch need the sink's trust.
  bool inject(const RemoteInputEvent& event);
  // Releases the touch pointer (a left-up when one drove it), ends a
  // running controller self-test and returns every controller to neutral.
  void resetGamepads();

  // The key of a Windows virtual-key code: 58 fixed keys, letters, digits.
  static std::optional<std::uint16_t> keyCode(std::uint16_t windowsVK);

  MacVirtualGamepadManager& gamepads() { return *gamepads_; }
  platform::InputSink& sink() { return *sink_; }
  platform::DisplayService& displays() { return *displays_; }

 private:
  bool injectMouseMove(const RemoteInputEvent& event);
  bool injectMouseButton(const RemoteInputEvent& event);
  bool injectTouchAsPointer(const RemoteInputEvent& event);
  // (x, y) in 0...65535 spread over the main display; nothing without one.
  std::optional<platform::InputPoint> onMainDisplay(std::int32_t x, std::int32_t y);

  const std::unique_ptr<MacVirtualGamepadManager> gamepads_;
  const std::shared_ptr<platform::InputSink> sink_;
  const std::shared_ptr<platform::DisplayService> displays_;
  std::mutex touchLock_;
  std::set<std::uint16_t> activeTouches_;
  std::optional<std::uint16_t> primaryTouch_;
};

}  // namespace zyl::host
