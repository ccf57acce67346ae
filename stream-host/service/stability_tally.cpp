/*
 * Folds one telemetry sample per second into running extremes and leaves the frame-rate figures
 * until they are asked for. add() updates report_ and collects rates_; report() completes a copy,
 * so it can be called midway and counting can go on.
 */
#include "stream-host/service/stability_tally.hpp"

#include <algorithm>
#include <numeric>

namespace zyl::host {

std::int64_t stabilitySeconds(std::int64_t requested) { return std::max<std::int64_t>(requested, 10); }

bool stabilityProgressSecond(std::int64_t second, std::int64_t total) {
  // A test of 12 seconds reports at 1, 5, 10 and 12.
  return second == 1 || second == total || second % 5 == 0;
}

StabilityTally::StabilityTally(std::int64_t durationSeconds, std::int64_t targetFPS) {
  report_.durationSeconds = durationSeconds;
  report_.targetFPS = targetFPS;
}

void StabilityTally::add(const EngineTelemetry& second, bool connected) {
  // A second without a positive rate is left out, so it lowers neither the average nor the
  // minimum.
  if (second.receiverFPS > 0) rates_.push_back(second.receiverFPS);
  // A loss that is not a number is no measurement and never the worst.
  if (second.lossPercent > report_.maximumLossPercent) report_.maximumLossPercent = second.lossPercent;
  report_.maximumDecoderQueue =
      std::max({report_.maximumDecoderQueue, second.receiverMaximumDecoderQueue, second.decoderQueue});
  report_.maximumThermalStatus = std::max(report_.maximumThermalStatus, second.receiverThermalStatus);
  // 0 stands for no reading on both sides: samples of 0, 900 and 700 leave 700, and a later 0 does
  // not replace it.
  if (second.receiverAvailableMemoryMB != 0 &&
      (report_.minimumAvailableMemoryMB == 0 || second.receiverAvailableMemoryMB < report_.minimumAvailableMemoryMB))
    report_.minimumAvailableMemoryMB = second.receiverAvailableMemoryMB;
  if (!connected) ++report_.disconnects;
}

StabilityTestReport StabilityTally::report() const {
  auto report = report_;
  // With no rates there is nothing to divide by and no smallest element to read, so both figures
  // keep their initial values.
  if (!rates_.empty()) {
    report.averageReceiverFPS = std::accumulate(rates_.begin(), rates_.end(), 0.0) / static_cast<double>(rates_.size());
    report.minimumReceiverFPS = *std::min_element(rates_.begin(), rates_.end());
  }
  return report;
}

}  // namespace zyl::host
