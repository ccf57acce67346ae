#pragma once
// The X11 source's view of a shared X connection: the root window, atoms
// and window properties. A lost server ends nothing but this connection
// (lost() turns true). One thread at a time per connection.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/x_connection.hpp"

namespace zyl::platform::x11 {

class Display {
 public:
  // Opens $DISPLAY; an empty connection when it cannot.
  Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  explicit operator bool() const { return connection_ != nullptr; }
  ::Display* get() const { return connection_->get(); }
  const XConnection& connection() const { return *connection_; }
  // The server went away; every request on it fails from now on.
  bool lost() const { return connection_->broken(); }
  ::Window root() const { return DefaultRootWindow(get()); }
  Atom atom(const char* name) const { return XInternAtom(get(), name, False); }

  // The property's items (format 32 as unsigned longs), absent when unset.
  std::optional<std::vector<unsigned long>> cardinals(::Window window, const char* property) const;
  std::optional<std::string> text(::Window window, const char* property, const char* type) const;

 private:
  std::unique_ptr<XConnection> connection_;
};

}  // namespace zyl::platform::x11
