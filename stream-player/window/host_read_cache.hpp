#pragma once
// The two host reads the internet sessions coordinator makes on the main
// queue every tick, answered from values a worker thread of its own
// refreshes every 250 ms and at once when asked (a display change): the
// input devices the host can inject (a round trip to the engine worker)
// and the desktop source's snapshot (a display read).
//
// Any thread. The reads must be callable from the worker thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/json.hpp"

namespace zyl::player {

class HostReadCache {
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{250};

  struct Reads {
    std::function<int()> inputs;                // a failure counts as none
    std::function<platform::Json()> source;     // throws when no source can be read
  };

  // Starts the worker, whose first read follows at once.
  explicit HostReadCache(Reads reads);
  ~HostReadCache();
  HostReadCache(const HostReadCache&) = delete;
  HostReadCache& operator=(const HostReadCache&) = delete;

  // 0 until the first read.
  int inputs() const;
  // The last read's snapshot; ZYLSmartError "desktop_not_ready" when it
  // failed or none was made yet.
  platform::Json source() const;
  // Asks the worker for a read now.
  void refreshNow();
  // How many reads completed.
  std::uint64_t reads() const;
  // Waits until more than `count` reads completed, at most `longest`.
  bool waitForReads(std::uint64_t count, std::chrono::milliseconds longest) const;

 private:
  void run(std::stop_token stop);

  const Reads reads_;
  mutable std::mutex lock_;
  mutable std::condition_variable_any changed_;
  bool due_ = false;
  int inputs_ = 0;
  std::optional<platform::Json> source_;
  std::uint64_t completed_ = 0;
  // Declared last: stopped and joined before the fields it writes go.
  std::jthread worker_;
};

}  // namespace zyl::player
