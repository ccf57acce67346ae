#pragma once
// Where injected keyboard, pointer, wheel and text input goes: the system's
// input, as if it came from local devices.
//
// Keys are named by the layout-independent virtual key codes of the
// ANSI/ISO keyboard that the remote-input tables use (0x00 A, 0x24 Return,
// 0x37 left Command …); points are in the global pixel space of the
// display service. The X server sink injects through XTest on a connection
// of its own; every method may be called from any thread (one lock).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::platform {

struct InputPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const InputPoint&, const InputPoint&) = default;
};

// Pointer events, numbered as the remote-input rules name them.
enum class MouseEventType : std::uint8_t {
  leftDown = 1,
  leftUp = 2,
  rightDown = 3,
  rightUp = 4,
  moved = 5,
  leftDragged = 6,
  rightDragged = 7,
  otherDown = 25,
  otherUp = 26,
  otherDragged = 27,
};

class InputSink {
 public:
  virtual ~InputSink() = default;

  // Whether this process may inject at all (the server offers XTest).
  virtual bool trusted() = 0;
  // Whether a local user session is there to receive input: the display
  // answers and the login session is not locked (a blanked screen is not
  // locked: the first event wakes it).
  virtual bool consoleAvailable() = 0;
  // The pointer's position; nothing when it cannot be read.
  virtual std::optional<InputPoint> cursorPosition() = 0;

  // Each returns false when the event could not be made or posted.
  virtual bool postKey(std::uint16_t keyCode, bool down) = 0;
  // Types the text (UTF-8) as it stands, whatever the keyboard layout.
  virtual bool postText(std::string_view text) = 0;
  // Moves the pointer to `point`, then presses or releases `button` (0 left,
  // 1 right, 2 middle, 3 and 4 back and forward) for down and up types.
  virtual bool postMouse(MouseEventType type, InputPoint point, int button) = 0;
  // Scrolls by pixels (positive up); the sink turns them into whatever
  // steps the system has, carrying what is left to the next call. One call
  // scrolls at most 100 steps; what lies beyond is dropped.
  virtual bool postScrollPixels(std::int32_t vertical) = 0;
  // Scrolls by lines (vertical positive up, horizontal positive left), at
  // most 100 each per call.
  virtual bool postScrollLines(std::int32_t vertical, std::int32_t horizontal) = 0;
};

// A sink over XTest on the X server of `displayName` (empty: $DISPLAY), with
// its own connection (one per injector, so the wheel remainder is its own),
// made when first needed and again after the server went away. Without a
// server it is neither trusted nor available and posts nothing.
std::unique_ptr<InputSink> makeXTestInputSink(const std::string& displayName = {});

// Whether the X server of $DISPLAY answers and the login session is not locked.
bool consoleSessionAvailable();
// Whether the X server of $DISPLAY takes injected input (XTest is present).
bool inputInjectionTrusted();

}  // namespace zyl::platform
