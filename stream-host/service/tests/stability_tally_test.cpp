// The stability test's length, its progress seconds and what it keeps of
// each second.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "stream-host/service/stability_tally.hpp"

namespace zyl::host {
namespace {

std::vector<std::int64_t> progressSeconds(std::int64_t requested) {
  const auto total = stabilitySeconds(requested);
  std::vector<std::int64_t> seconds;
  for (std::int64_t second = 1; second <= total; ++second)
    if (stabilityProgressSecond(second, total)) seconds.push_back(second);
  return seconds;
}

TEST(TVStabilityTally, ATestRunsAtLeastTenSecondsAndReportsAtOneTheEndAndEveryFifth) {
  EXPECT_EQ(stabilitySeconds(5), 10);
  EXPECT_EQ(stabilitySeconds(-3), 10);
  EXPECT_EQ(progressSeconds(5), (std::vector<std::int64_t>{1, 5, 10}));
  EXPECT_EQ(progressSeconds(12), (std::vector<std::int64_t>{1, 5, 10, 12}));
  EXPECT_EQ(progressSeconds(15), (std::vector<std::int64_t>{1, 5, 10, 15}));
}

EngineTelemetry second(double fps, double loss, std::int64_t maximumQueue, std::int64_t queue, std::uint32_t thermal,
                       std::uint32_t memory) {
  EngineTelemetry telemetry;
  telemetry.receiverFPS = fps;
  telemetry.lossPercent = loss;
  telemetry.receiverMaximumDecoderQueue = maximumQueue;
  telemetry.decoderQueue = queue;
  telemetry.receiverThermalStatus = thermal;
  telemetry.receiverAvailableMemoryMB = memory;
  return telemetry;
}

TEST(TVStabilityTally, KeepsTheRatesAndTheWorstOfEverySecond) {
  StabilityTally tally(10, 60);
  tally.add(second(60, 0.5, 2, 1, 1, 900), true);
  tally.add(second(0, std::numeric_limits<double>::quiet_NaN(), 1, 6, 0, 0), false);
  tally.add(second(54, 2.5, 4, 0, 3, 700), true);
  tally.add(second(57, 1.0, 0, 0, 2, 800), false);
  EXPECT_EQ(tally.report(), (StabilityTestReport{.durationSeconds = 10,
                                                 .targetFPS = 60,
                                                 .averageReceiverFPS = 57,
                                                 .minimumReceiverFPS = 54,
                                                 .maximumLossPercent = 2.5,
                                                 .maximumDecoderQueue = 6,
                                                 .disconnects = 2,
                                                 .maximumThermalStatus = 3,
                                                 .minimumAvailableMemoryMB = 700}));

  StabilityTally silent(12, 30);
  silent.add(second(0, 0, 0, 0, 0, 0), false);
  EXPECT_EQ(silent.report(), (StabilityTestReport{.durationSeconds = 12, .targetFPS = 30, .disconnects = 1}));
}

}  // namespace
}  // namespace zyl::host
