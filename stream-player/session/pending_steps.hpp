#pragma once
// The production body of a road step whose operation is not built yet: a
// task that fails with ZYLSmartError "unavailable".
#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

template <class T>
platform::MainTask<T> unavailableStep() {
  throw smart::ZYLSmartError("unavailable", false, 0);
  co_return T();
}

template <>
inline platform::MainTask<void> unavailableStep<void>() {
  throw smart::ZYLSmartError("unavailable", false, 0);
  co_return;
}

[[noreturn]] inline void unavailable() { throw smart::ZYLSmartError("unavailable", false, 0); }

}  // namespace zyl::player
