#pragma once
// The tests' X server (started by the "xvfb" CTest fixture, see
// tests/support/x_server.sh) and windows a test puts on it. Header-only so that
// every component's tests can use it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.hpp"

namespace zyl::test {

inline std::string xvfbDisplayName() {
  std::ifstream file(ZYL_TEST_XVFB_DISPLAY_FILE);
  std::string name;
  std::getline(file, name);
  if (name.empty()) throw std::runtime_error("the Xvfb fixture is not running");
  return name;
}

// Points DISPLAY at the fixture's server and holds a connection for drawing.
class XvfbTestDisplay {
 public:
  XvfbTestDisplay() : environment_("DISPLAY", xvfbDisplayName()), display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the Xvfb display");
  }
  ~XvfbTestDisplay() {
    for (const Window window : windows_) XDestroyWindow(display_, window);
    XCloseDisplay(display_);
  }
  XvfbTestDisplay(const XvfbTestDisplay&) = delete;
  XvfbTestDisplay& operator=(const XvfbTestDisplay&) = delete;

  ::Display* get() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }

  // Fills a rectangle of a drawable with a 0xRRGGBB colour.
  void fill(Drawable drawable, int x, int y, int width, int height, unsigned long rgb) {
    GC gc = XCreateGC(display_, drawable, 0, nullptr);
    XSetForeground(display_, gc, rgb);
    XFillRectangle(display_, drawable, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    XSync(display_, False);
  }

  // A top-level window filled with a colour; mapped unless asked otherwise.
  Window window(int x, int y, int width, int height, unsigned long rgb, const std::string& title,
                const std::string& instance, bool mapped = true) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // no window manager: keep the position
    attributes.background_pixel = rgb;
    const Window window = XCreateWindow(display_, root(), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    windows_.push_back(window);
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    std::string className = instance;
    if (!className.empty()) className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    XClassHint hint{const_cast<char*>(instance.c_str()), const_cast<char*>(className.c_str())};
    XSetClassHint(display_, window, &hint);
    if (mapped) XMapRaised(display_, window);
    XSync(display_, False);
    if (mapped) fill(window, 0, 0, width, height, rgb);
    return window;
  }

  void destroy(Window window) {
    XDestroyWindow(display_, window);
    std::erase(windows_, window);
    XSync(display_, False);
  }

 private:
  ScopedEnvironment environment_;
  ::Display* display_;
  std::vector<Window> windows_;
};

}  // namespace zyl::test
