#include "platform/capture/impl/x11_display.hpp"

#include <X11/Xatom.h>

#include <mutex>

namespace zyl::platform::x11 {
namespace {

thread_local int errorsOnThisThread = 0;

// A window may vanish between any two requests; that is an answer, not a
// reason to end the process as Xlib's default handler would.
int countError(::Display*, XErrorEvent*) {
  ++errorsOnThisThread;
  return 0;
}

void prepareXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(&countError);
  });
}

}  // namespace

Display::Display() {
  prepareXlib();
  display_ = XOpenDisplay(nullptr);
}

Display::~Display() {
  if (display_) XCloseDisplay(display_);
}

std::optional<std::vector<unsigned long>> Display::cardinals(::Window window, const char* property) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(display_);
  const int status = XGetWindowProperty(display_, window, atom(property), 0, 1 << 16, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || !trap.synced() || type == None || format != 32) return std::nullopt;
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return std::vector<unsigned long>(items, items + count);
}

std::optional<std::string> Display::text(::Window window, const char* property, const char* typeName) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(display_);
  const int status = XGetWindowProperty(display_, window, atom(property), 0, 1 << 16, False, atom(typeName), &type,
                                        &format, &count, &after, &data);
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || !trap.synced() || type == None || format != 8 || !data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data), count);
}

ErrorTrap::ErrorTrap(::Display* display) : display_(display), previous_(errorsOnThisThread) {}

ErrorTrap::~ErrorTrap() = default;

bool ErrorTrap::synced() {
  XSync(display_, False);
  return errorsOnThisThread == previous_;
}

}  // namespace zyl::platform::x11
