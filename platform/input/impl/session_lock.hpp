#pragma once
// Whether the login session this process runs in is locked, as logind
// records it: every screen locker sets the session's LockedHint. A blanked
// screen is not a lock (the first injected event wakes it), so the X
// screen saver's state is no part of this.
#include <mutex>
#include <optional>

#include "platform/clock.hpp"

namespace zyl::platform::input {

// Asks logind on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set), waiting
// at most a quarter of a second. Nothing when there is no bus, no logind or
// no session to ask (a host started outside a login session).
std::optional<bool> askSessionLocked();

// The answer, asked again once it is a second old: callers ask before
// every batch of input, and a lock that holds input a second late loses
// nothing. Thread-safe.
class SessionLockCache {
 public:
  bool locked();

 private:
  std::mutex lock_;
  std::optional<Nanoseconds> asked_;
  bool locked_ = false;
};

}  // namespace zyl::platform::input
