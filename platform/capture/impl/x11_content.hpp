#pragma once
// The displays (RandR monitors), client windows and their applications of
// an X display.
#include "platform/capture/impl/x11_display.hpp"
#include "platform/capture/screen_source.hpp"

namespace zyl::platform::x11 {

ShareableContent readContent(const Display& display, bool onScreenWindowsOnly);
// The displays alone, with the main one.
std::vector<CaptureDisplay> readDisplays(const Display& display, std::optional<std::uint32_t>& main);

// Client windows bottom to top: the window manager's stacking list, else
// the root's children.
std::vector<::Window> clientWindowsBottomUp(const Display& display);
std::optional<CaptureWindow> describeWindow(const Display& display, ::Window window);

}  // namespace zyl::platform::x11
