#include "platform/display/x_connection.hpp"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace zyl::platform {
namespace {

std::mutex ownedLock;
std::set<::Display*>& owned() {
  static std::set<::Display*> displays;
  return displays;
}
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;

bool ours(::Display* display) {
  std::lock_guard guard(ownedLock);
  return owned().contains(display);
}

// Errors on our connections are answers (a vanished output, a refused
// request); errors on anyone else's go to the handler that was there.
int onError(::Display* display, XErrorEvent* event) {
  if (ours(display)) return 0;
  return previousHandler ? previousHandler(display, event) : 0;
}

// Xlib's own handler ends the process when a server goes away; for our
// connections returning lets the connection's exit handler mark it broken.
int onLostServer(::Display* display) {
  if (ours(display)) return 0;
  return previousIOHandler ? previousIOHandler(display) : 0;
}

void prepareXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    previousHandler = XSetErrorHandler(&onError);
    previousIOHandler = XSetIOErrorHandler(&onLostServer);
  });
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open(const std::string& name) {
  prepareXlib();
  ::Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return nullptr;
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(_XDisplay* display) : display_(display) {
  {
    std::lock_guard guard(ownedLock);
    owned().insert(display_);
  }
  XSetIOErrorExitHandler(display_, &XConnection::lost, this);
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
  std::lock_guard guard(ownedLock);
  owned().erase(display_);
}

void XConnection::lost(_XDisplay*, void* connection) {
  static_cast<XConnection*>(connection)->broken_ = true;
}

}  // namespace zyl::platform
