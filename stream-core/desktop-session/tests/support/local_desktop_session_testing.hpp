/*
 * Reads and writes a session's private state while holding the session's own mutex. Both templates
 * take the lock and run the caller's function on the state; the named helpers go through them, so
 * none touches the state unlocked.
 */
#pragma once
// Test access to the fields of a local desktop session that start, status
// and stop write, and to those the exchange pins.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "stream-core/desktop-session/local_desktop_session.hpp"

namespace zyl::core {

class ZYLLocalDesktopSessionTesting {
 public:
  using Session = ZYLLocalDesktopSession;

  // Fields set within one call appear together to any thread that takes the mutex.
  template <typename Change>
  static void change(Session& session, Change change) {
    std::lock_guard lock(session.mutex_);
    change(session.state_);
  }
  // The plain auto return type drops references, so the caller gets a copy made before the lock is
  // released.
  template <typename Read>
  static auto read(const Session& session, Read read) {
    std::lock_guard lock(session.mutex_);
    return read(session.state_);
  }

  // nullopt leaves the session without a lease.
  static void setLease(Session& session, std::optional<ZYLLocalDesktopLease> lease) {
    change(session, [&](auto& state) { state.lease = std::move(lease); });
  }
  static void setClosing(Session& session) {
    change(session, [](auto& state) { state.closing = true; });
  }
  // With smart false, a profile already in the state stays as it is; it is not cleared.
  static void setEnd(Session& session, ZYLLocalDesktopEnd end, std::string source, bool smart) {
    change(session, [&](auto& state) {
      state.terminal = end;
      state.source = std::move(source);
      if (smart) state.smartProfile = platform::Json::object();
    });
  }
  static std::string route(const Session& session) {
    return read(session, [](const auto& state) { return state.route; });
  }
  static std::string localRoute(const Session& session) {
    return read(session, [](const auto& state) { return state.localRoute; });
  }
  static bool submitted(const Session& session) {
    return read(session, [](const auto& state) { return state.submitted; });
  }
  static std::uint64_t keyboardSequence(const Session& session) {
    return read(session, [](const auto& state) { return state.keyboardSequence; });
  }
};

}  // namespace zyl::core
