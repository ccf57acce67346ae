#include <X11/Xlib.h>

#include <cstdlib>

#include "app/x_display.hpp"

namespace zyl::app {

// Apart from the Qt code: Xlib's macros clash with Qt's names.
bool xDisplayReachable() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace zyl::app
