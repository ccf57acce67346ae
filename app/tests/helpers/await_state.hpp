#pragma once
// Waits on state another process owns (an X server's windows, /proc), which
// no event of this process announces: it is asked again every 50 ms.
#include <chrono>
#include <functional>
#include <thread>

namespace zyl::app_test {

// Polls `done` until it holds (true) or `within` passes (false).
inline bool awaitState(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace zyl::app_test
