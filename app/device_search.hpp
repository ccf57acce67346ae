#pragma once
// The shell's search for local devices to stream to: one discovery scan at
// a time, off the main thread; the local-access receivers it found reach
// `found` on the main queue. A scan that fails hands nothing on, as the
// player's own search does (the host window ends such a search itself).
// Main thread only; the search may go while a scan runs, whose answer is
// then dropped.
#include <functional>
#include <memory>
#include <vector>

#include "stream-host/window/rules/host_destination.hpp"

namespace zyl::app {

class DeviceSearch {
 public:
  using Found = std::function<void(std::vector<host::ZYLHostDestination>)>;
  // How long one scan listens for answers.
  static constexpr double kScanSeconds = 1.5;

  explicit DeviceSearch(Found found);
  // Starts a scan unless one runs.
  void search();

 private:
  struct State {
    Found found;
    bool running = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zyl::app
