/*
 * Keeps a bounded run of samples and works out the summary afresh from a sorted copy on each
 * accepted one.
 */
#include "stream-host/sender/latency_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace zyl::host {

std::optional<LatencyWindow::Summary> LatencyWindow::add(double milliseconds) {
  if (!std::isfinite(milliseconds) || milliseconds < 0) return std::nullopt;
  values_.push_back(milliseconds);
  if (values_.size() > kCapacity) values_.pop_front();

  // Only the copy is sorted: values_ must stay in arrival order for pop_front to drop the oldest
  // sample.
  std::array<double, kCapacity> sorted{};
  const std::size_t count = values_.size();
  std::copy(values_.begin(), values_.end(), sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count));
  // 240 samples give 239 * 0.95 = 227.05, so index 227; a single sample gives index 0.
  const auto p95Index = std::min(count - 1, static_cast<std::size_t>(static_cast<double>(count - 1) * 0.95));
  return Summary{
      .average = std::accumulate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count), 0.0) /
                 static_cast<double>(count),
      .p95 = sorted[p95Index],
      .maximum = sorted[count - 1],
  };
}

}  // namespace zyl::host
