#pragma once
// Counts code attempts at a pairing target: at most 5 per 60-second window
// of system uptime. The window starts with its first attempt and is not
// extended by refused ones, which are counted too.
//
// One limiter per accepting service, shared by all its connections
// (shared_ptr); allowAttempt() may be called from any thread.
#include <mutex>

namespace zyl::core {

class ZYLPairingAttemptLimiter {
 public:
  static constexpr double kWindowSeconds = 60;
  static constexpr int kAttemptsPerWindow = 5;

  // Whether this attempt may proceed.
  bool allowAttempt();

 private:
  std::mutex lock_;
  double windowStarted_ = 0;  // uptime seconds; 0 = no window yet
  int attempts_ = 0;
};

}  // namespace zyl::core
