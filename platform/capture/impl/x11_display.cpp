/*
 * Reads window properties from the X server and folds an unset property, a wrong format and a
 * failed request into one empty optional. Both readers ask under an error trap, take ownership of
 * Xlib's buffer and only then judge the reply.
 */
#include "platform/capture/impl/x11_display.hpp"

#include <X11/Xatom.h>

namespace zyl::platform::x11 {

Display::Display() : connection_(XConnection::open("")) {}

std::optional<std::vector<unsigned long>> Display::cardinals(::Window window, const char* property) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XErrorTrap trap(*connection_);
  // The length counts 32-bit units, so one read returns at most 65536 * 4 = 262144 bytes of the
  // value.
  const int status = XGetWindowProperty(get(), window, atom(property), 0, 1 << 16, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  // Owned before the checks, so that the early return frees the buffer too.
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || !trap.synced() || type == None || format != 32) return std::nullopt;
  // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return std::vector<unsigned long>(items, items + count);
}

std::optional<std::string> Display::text(::Window window, const char* property, const char* typeName) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XErrorTrap trap(*connection_);
  const int status = XGetWindowProperty(get(), window, atom(property), 0, 1 << 16, False, atom(typeName), &type,
                                        &format, &count, &after, &data);
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success || !trap.synced() || type == None || format != 8 || !data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data), count);
}

}  // namespace zyl::platform::x11
