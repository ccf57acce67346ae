#pragma once
// One Xlib connection with the helpers the X11 source needs: X errors
// trapped per thread instead of ending the process, atoms, and window
// properties. One thread at a time per connection.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyl::platform::x11 {

class Display {
 public:
  // Opens $DISPLAY; an empty connection when it cannot.
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  explicit operator bool() const { return display_ != nullptr; }
  ::Display* get() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // The property's items (format 32 as unsigned longs), absent when unset.
  std::optional<std::vector<unsigned long>> cardinals(::Window window, const char* property) const;
  std::optional<std::string> text(::Window window, const char* property, const char* type) const;

 private:
  ::Display* display_;
};

// Counts X errors raised on this thread while it lives; synced() flushes the
// connection and says whether none came.
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool synced();

 private:
  ::Display* display_;
  int previous_;
};

}  // namespace zyl::platform::x11
