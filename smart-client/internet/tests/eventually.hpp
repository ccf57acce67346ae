#pragma once
// Polls until `done` holds, up to 30 s of real time: a bound against a hang,
// generous for a sanitised build on a loaded machine.
#include <chrono>
#include <functional>
#include <thread>

namespace zyl::smart::test {

inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace zyl::smart::test
