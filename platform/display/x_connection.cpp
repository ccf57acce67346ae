#include "platform/display/x_connection.hpp"

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

namespace zyl::platform {
namespace {

// Our connections, in fixed slots of plain atomics: nothing here is ever
// destroyed, so connections closed during process exit (held by static
// services) still find it. More connections than slots lose only the
// quiet handling of their errors.
constexpr std::size_t kSlots = 256;
constinit std::array<std::atomic<::Display*>, kSlots> owned{};
constinit XErrorHandler previousHandler = nullptr;
constinit XIOErrorHandler previousIOHandler = nullptr;
constinit thread_local int errorsOnThisThread = 0;

void remember(::Display* display) {
  for (auto& slot : owned) {
    ::Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, display)) return;
  }
}

void forget(::Display* display) {
  for (auto& slot : owned) {
    ::Display* expected = display;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

bool ours(::Display* display) {
  return std::any_of(owned.begin(), owned.end(), [display](const auto& slot) { return slot.load() == display; });
}

// Errors on our connections are answers (a vanished output, a refused
// request); errors on anyone else's go to the handler that was there.
int onError(::Display* display, XErrorEvent* event) {
  if (ours(display)) {
    ++errorsOnThisThread;
    return 0;
  }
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
    // A write to a server that went away raises SIGPIPE, whose default ends
    // the process before the lost-server handler runs; a handler someone
    // else installed stays.
    struct sigaction pipe {};
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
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
  remember(display_);
  XSetIOErrorExitHandler(display_, &XConnection::lost, this);
}

XConnection::~XConnection() {
  // Still ours while it closes: closing flushes, and a server gone since the
  // last request raises the lost-server error there. Forgotten after: a new
  // connection with the same address is remembered in a slot of its own.
  XCloseDisplay(display_);
  forget(display_);
}

void XConnection::lost(_XDisplay*, void* connection) {
  static_cast<XConnection*>(connection)->broken_ = true;
}

XErrorTrap::XErrorTrap(const XConnection& connection) : connection_(connection), previous_(errorsOnThisThread) {}

bool XErrorTrap::synced() {
  XSync(connection_.get(), False);
  return errorsOnThisThread == previous_ && !connection_.broken();
}

}  // namespace zyl::platform
