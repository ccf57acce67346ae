#pragma once
// A client of a test's X server that sees what injected input does: one
// window that takes the focus, the pointer, held keys, typed text (through
// a local input method, as UTF-8) and wheel clicks. Header-only; a test
// that includes it links libX11. Include it after gtest: Xlib's macros
// (None, Bool, Status) would break gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <clocale>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zyl::test {

class XClient {
 public:
  explicit XClient(const std::string& name) {
    // Text arrives as UTF-8 through Xlib's own input method.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("@im=none");
    display_ = XOpenDisplay(name.c_str());
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | ButtonPressMask | StructureNotifyMask);
    XMapRaised(display_, window_);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~XClient() {
    if (context_) XDestroyIC(context_);
    if (method_) XCloseIM(method_);
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }
  ::Display* display() const { return display_; }

  std::pair<int, int> pointer() const {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return {x, y};
  }
  unsigned buttonMask() const {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return mask;
  }
  bool keyHeld(int keycode) const {
    char keys[32];
    XQueryKeymap(display_, keys);
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  }

  // Text of the key presses that arrive within `limit`, until `expected` bytes came.
  std::string typed(std::size_t expected, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    if (!method_) {
      method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
      if (!method_) return "(no input method)";
      context_ = XCreateIC(method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                           XNFocusWindow, window_, nullptr);
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (text.size() < expected && std::chrono::steady_clock::now() < deadline) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (XFilterEvent(&event, None)) continue;
      if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
      if (event.type != KeyPress) continue;
      char buffer[64];
      KeySym keysym = 0;
      Status status = 0;
      const int length = Xutf8LookupString(context_, &event.xkey, buffer, sizeof buffer, &keysym, &status);
      if (status == XLookupChars || status == XLookupBoth) text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
  }

  // Wheel buttons pressed over the window within `limit`.
  std::vector<unsigned> wheel(std::chrono::milliseconds limit = std::chrono::milliseconds(500)) {
    std::vector<unsigned> buttons;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ButtonPress) buttons.push_back(event.xbutton.button);
    }
    return buttons;
  }

 private:
  ::Display* display_ = nullptr;
  ::Window window_ = 0;
  XIM method_ = nullptr;
  XIC context_ = nullptr;
};

}  // namespace zyl::test
