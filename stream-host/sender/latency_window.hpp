#pragma once
// The last 240 samples of one latency, in milliseconds, with their average,
// 95th percentile and maximum. A plain value; its owner serializes it.
#include <cstddef>
#include <deque>
#include <optional>

namespace zyl::host {

class LatencyWindow {
 public:
  static constexpr std::size_t kCapacity = 240;

  struct Summary {
    double average = 0;
    double p95 = 0;  // the sorted sample at min(n - 1, floor((n - 1) * 0.95))
    double maximum = 0;
  };

  // Adds one sample and summarizes the window; a negative, infinite or NaN
  // sample is ignored and reports nothing.
  std::optional<Summary> add(double milliseconds);
  void clear() { values_.clear(); }
  std::size_t size() const { return values_.size(); }

 private:
  std::deque<double> values_;  // oldest first
};

}  // namespace zyl::host
