#pragma once
// Where local input lands on the host: a pointer position over the session
// view as a point of the host's picture, and a key of this keyboard as the
// PC scan code the host injects. Pure functions; any thread.
#include <cstdint>
#include <optional>

#include "stream-host/desktop/desktop_scan_codes.hpp"

namespace zyl::player::DesktopKeyMap {

struct Point {
  double x = 0;
  double y = 0;
};
struct Size {
  double width = 0;
  double height = 0;
};
struct Absolute {
  int x = 0;
  int y = 0;
  friend bool operator==(const Absolute&, const Absolute&) = default;
};

// The picture is fitted into the view keeping its aspect ratio and centred,
// as the video is shown. The view's y axis points down; (0, 0) is the
// picture's top-left corner and (65535, 65535) its bottom-right one.
// Nothing for a point outside the picture or a size that is not positive.
std::optional<Absolute> absolute(Point point, Size view, Size source);

// The scan code of the key with this X keycode (evdev servers: the input
// event code + 8); nothing for a key the host's tables do not know.
std::optional<host::DesktopScanCodes::ScanCode> scan(std::uint32_t xKeycode);

}  // namespace zyl::player::DesktopKeyMap
