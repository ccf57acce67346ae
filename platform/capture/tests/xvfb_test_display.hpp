#pragma once
// The test process's own X server (an Xvfb on a display number it picks
// itself, so tests side by side never share a screen) and windows a test
// puts on it. Header-only so that every component's tests can use it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::test {

// Started on first use and kept until the process ends.
inline std::string xvfbDisplayName() {
  static const auto server = XvfbServer::start("1280x720x24");
  if (!server) throw std::runtime_error("the tests' Xvfb did not start");
  return server->display();
}

// Points DISPLAY at the process's server and holds a connection for drawing.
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
