#pragma once
// Turns the checked JSON input events of one desktop lease's input channel
// into input on this computer: keys by scan code, text, buttons, absolute
// and relative motion on the lease's display, the wheel in lines, and
// controller events on the lease's own four virtual game controllers. It
// decides whether input is allowed at all, lets go of everything it holds
// on neutral(), and hands pending controller output back as hex records.
//
// One per desktop lease with input. Not thread-safe itself: the input
// channel calls it under the desktop service's lock; the controllers and
// the touch state inside use their own locks.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/desktop/mac_input_injector.hpp"

namespace zyl::host {

class MacDesktopInputInjector {
 public:
  // For `display` of the system's displays, with XTest on $DISPLAY and a
  // new controller manager (whose four controllers appear now when the
  // HID backend allows).
  explicit MacDesktopInputInjector(std::uint32_t display);
  MacDesktopInputInjector(std::uint32_t display, std::unique_ptr<MacInputInjector> pad);
  // The display server keeps injected keys down after their client goes:
  // release everything on the way out, as neutral() does.
  ~MacDesktopInputInjector();
  MacDesktopInputInjector(const MacDesktopInputInjector&) = delete;
  MacDesktopInputInjector& operator=(const MacDesktopInputInjector&) = delete;

  // Whether the local user session can receive input at all (the display
  // server answers and the login session is not locked).
  static bool consoleAvailable();
  // Whether every device of `mask` may inject now: console and display
  // usable, pointer and keyboard with the sink's trust, controllers with a
  // ready backend. 0 passes; a bit of 8 or more never does.
  bool permitted(int mask);
  // One event object; malformed ones throw DesktopWire::Failure::invalid().
  // False when it is well formed but cannot be injected.
  bool inject(const platform::Json& event);
  // Releases held keys and buttons, the touch pointer and every controller.
  void neutral();
  // Up to 20 pending controller output records, each as 64 lower-case hex digits.
  std::vector<std::string> feedback();

  // From beginBatch() to endBatch(), permitted() and pointer motion use the
  // console state and the display as read at beginBatch(), rather than
  // asking the display server again for every event of one input batch.
  void beginBatch();
  void endBatch();

  MacInputInjector& pad() { return *pad_; }

 private:
  bool injectKey(const platform::Json& event);
  bool injectText(const platform::Json& event);
  bool injectButton(const platform::Json& event);
  bool injectMotion(const platform::Json& event, bool absolute);
  bool injectWheel(const platform::Json& event);
  bool injectGamepad(const platform::Json& event);
  bool mouseButton(int button, bool down, platform::InputPoint point);
  platform::DisplayBounds bounds();
  bool consoleState();
  std::optional<platform::DisplayDescription> displayState();

  struct Devices {
    bool console = false;
    std::optional<platform::DisplayDescription> display;
  };

  const std::unique_ptr<MacInputInjector> pad_;
  const std::uint32_t display_;
  std::set<std::uint16_t> keys_;  // keys this injector holds down
  std::set<int> buttons_;         // buttons it holds down: 0 left, 1 right, 2 and up others
  std::optional<Devices> held_;   // read at beginBatch(), until endBatch()
};

}  // namespace zyl::host
