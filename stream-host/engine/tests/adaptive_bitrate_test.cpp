// The bitrate and resolution adaptation, report by report on a test clock.
#include "stream-host/engine/adaptive_bitrate.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-host/engine/session_feedback.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

const ReceiverConditions kHealthy{};
const ReceiverConditions kLossy{2.0, 0, 0, 0, 0, HostTransportPressure::none};
const ReceiverConditions kBad{5.0, 0, 0, 0, 0, HostTransportPressure::none};

TEST(AdaptiveBitrate, StepsDownUnderSteadyLossAfterTheWarmUpAndStaysAtTheFloor) {
  AdaptiveBitrateController controller(20);
  std::vector<std::int64_t> steps{20};
  // One report every 2 s: the first 5 s (reports at 2 and 4 s) are warm-up.
  for (int second = 2; second <= 60; second += 2) {
    if (const auto next = controller.report(kLossy, second >= 5)) {
      steps.push_back(*next);
      // At most every third report: the cool-down holds the next two.
      EXPECT_FALSE(controller.report(kLossy, true));
      EXPECT_FALSE(controller.report(kLossy, true));
      second += 4;
    }
  }
  EXPECT_EQ(steps, (std::vector<std::int64_t>{20, 16, 12, 9, 7, 5, 4, 3}));
  EXPECT_EQ(controller.currentMbps, 3);
}

TEST(AdaptiveBitrate, SeverePressureStepsDownAfterOneReport) {
  AdaptiveBitrateController controller(20);
  ReceiverConditions severe = kHealthy;
  severe.pressure = HostTransportPressure::severe;
  EXPECT_EQ(controller.report(severe, true), 16);
  ReceiverConditions moderate = kHealthy;
  moderate.pressure = HostTransportPressure::moderate;
  for (int i = 0; i < 3; ++i) controller.report(kHealthy, true);  // the cool-down
  EXPECT_EQ(controller.report(moderate, true), std::nullopt) << "moderate needs two";
  EXPECT_EQ(controller.report(moderate, true), 12);
}

TEST(AdaptiveBitrate, RisesByTwoAfterFifteenHealthyReportsUpToTheBase) {
  AdaptiveBitrateController controller(20);
  ASSERT_EQ(controller.report(kLossy, true), std::nullopt);
  ASSERT_EQ(controller.report(kLossy, true), 16);
  auto healthyUntilChange = [&] {
    for (int report = 1; report <= 40; ++report) {
      if (controller.report(kHealthy, true)) return report;
    }
    return 0;
  };
  EXPECT_EQ(healthyUntilChange(), 15);
  EXPECT_EQ(controller.currentMbps, 18);

  // One bad report among the healthy ones restarts the count.
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(controller.report(kHealthy, true));
  ASSERT_FALSE(controller.report(kLossy, true));
  EXPECT_EQ(healthyUntilChange(), 15);
  EXPECT_EQ(controller.currentMbps, 20);
  EXPECT_EQ(healthyUntilChange(), 0) << "never above the base";
}

TEST(AdaptiveBitrate, JudgesEachFigureAgainstItsThreshold) {
  struct Case {
    const char* what;
    ReceiverConditions conditions;
    bool healthy;
    bool resolutionPressure;
  };
  const Case cases[] = {
      {"all quiet, no performance report yet", {}, true, false},
      {"thermal 1", {0, 0, 0, 1, 0, HostTransportPressure::none}, true, false},
      {"thermal 2", {0, 0, 0, 2, 0, HostTransportPressure::none}, false, false},
      {"thermal 3", {0, 0, 0, 3, 0, HostTransportPressure::none}, false, true},
      {"loss 0.99 %", {0.99, 0, 0, 0, 0, HostTransportPressure::none}, true, false},
      {"loss 1 %", {1.0, 0, 0, 0, 0, HostTransportPressure::none}, false, false},
      {"loss 3 %", {3.0, 0, 0, 0, 0, HostTransportPressure::none}, false, true},
      {"decoder queue 3", {0, 3, 0, 0, 0, HostTransportPressure::none}, false, false},
      {"decoder queue 5", {0, 5, 0, 0, 0, HostTransportPressure::none}, false, true},
      {"media queue 8", {0, 0, 8, 0, 0, HostTransportPressure::none}, false, false},
      {"media queue 12", {0, 0, 12, 0, 0, HostTransportPressure::none}, false, true},
      {"256 MB free", {0, 0, 0, 0, 256, HostTransportPressure::none}, true, false},
      {"200 MB free", {0, 0, 0, 0, 200, HostTransportPressure::none}, false, false},
      {"191 MB free", {0, 0, 0, 0, 191, HostTransportPressure::none}, false, true},
      {"moderate send pressure", {0, 0, 0, 0, 0, HostTransportPressure::moderate}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdaptiveBitrateController::healthy(c.conditions), c.healthy) << c.what;
    EXPECT_EQ(resolutionPressure(c.conditions), c.resolutionPressure) << c.what;
  }
}

TEST(AdaptiveResolution, StepsOneSizeAfterFourBadReportsAndBackAfterThirty) {
  AdaptiveResolutionController controller(StreamDimensions(1920, 1080));
  EXPECT_FALSE(adaptResolution(controller, kBad, false)) << "nothing during the warm-up";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(adaptResolution(controller, kBad, true));
  EXPECT_EQ(adaptResolution(controller, kBad, true), StreamDimensions(1440, 810));

  // Down to the smallest step; there nothing changes and no cool-down starts.
  int reports = 0;
  while (controller.current != StreamDimensions(720, 404) && reports < 100) {
    adaptResolution(controller, kBad, true);
    ++reports;
  }
  ASSERT_EQ(controller.current, StreamDimensions(720, 404));
  for (int i = 0; i < 8; ++i) adaptResolution(controller, kHealthy, true);  // cool-down of the last step
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(adaptResolution(controller, kBad, true));
  EXPECT_EQ(controller.cooldownReports, 0);

  for (int i = 0; i < 29; ++i) EXPECT_FALSE(adaptResolution(controller, kHealthy, true));
  EXPECT_EQ(adaptResolution(controller, kHealthy, true), StreamDimensions(960, 540));
  EXPECT_EQ(controller.cooldownReports, 15);
}

TEST(SessionFeedback, KeepsTheFiguresAndAppliesTheEncoderShareOfANewTotal) {
  platform::ScopedTestClock clock;
  const auto telemetry = std::make_shared<TelemetryAccumulator>();
  std::vector<std::int64_t> encoderRates;
  std::vector<RemoteInputEvent> injected;
  SessionFeedback::Session session;
  session.bitrateMbps = 20;
  session.size = StreamDimensions(1920, 1080);
  session.remoteInputEnabled = true;
  session.playerTakesParity = true;
  session.parityPercentage = 20;
  session.startNanoseconds = static_cast<std::uint64_t>(clock.now().count());
  SessionFeedback feedback(session, telemetry,
                           {[] { return HostTransportPressure::none; },
                            [&](const RemoteInputEvent& event) {
                              injected.push_back(event);
                              return event.code != 99;  // code 99 "cannot be injected"
                            },
                            [&](std::int64_t mbps) { encoderRates.push_back(mbps); }, nullptr});

  feedback({ZYLPerformanceFeedback{1, 57.5, 60, 1, 2, 0.5, 3, 192}});
  feedback({ZYLTransportFeedback::Network{12'500, 98, 2, 1, 3}});
  auto t = telemetry->snapshot();
  EXPECT_DOUBLE_EQ(t.rttMs, 12.5);
  EXPECT_DOUBLE_EQ(t.lossPercent, 2.0);
  EXPECT_EQ(t.mediaQueue, 3);
  EXPECT_EQ(t.receiverThermalStatus, 3u);
  EXPECT_EQ(t.receiverAvailableMemoryMB, 192u);
  EXPECT_DOUBLE_EQ(t.receiverFPS, 57.5);

  clock.advance(5s);
  feedback({ZYLTransportFeedback::Network{12'500, 98, 2, 1, 3}});
  EXPECT_EQ(encoderRates, std::vector<std::int64_t>{11}) << "16 Mbit/s total: 12800 - 512 - 500";
  EXPECT_EQ(telemetry->snapshot().targetBitrateMbps, 16);

  RemoteInputEvent key;
  key.kind = RemoteInputEvent::key;
  feedback({key});
  key.code = 99;
  feedback({key});
  feedback({ZYLTransportFeedback::Recovery{}});
  feedback({ZYLTransportFeedback::Recovered{42'000}});
  feedback({ZYLTransportFeedback::Startup{250'000}});
  feedback({ZYLTransportFeedback::AVSync{-3'000, 4}});
  t = telemetry->snapshot();
  EXPECT_EQ(injected.size(), 2U);
  EXPECT_EQ(t.inputEvents, 1u) << "only what was injected counts";
  EXPECT_EQ(t.recoveryRequests, 1u);
  EXPECT_EQ(t.recoveryEvents, 1u);
  EXPECT_DOUBLE_EQ(t.lastRecoveryMs, 42.0);
  EXPECT_DOUBLE_EQ(t.startupMs, 250.0);
  EXPECT_DOUBLE_EQ(t.avDriftMs, -3.0);
  EXPECT_EQ(t.audioUnderruns, 4u);
}

TEST(SessionFeedback, DropsInputWhenRemoteInputIsOff) {
  const auto telemetry = std::make_shared<TelemetryAccumulator>();
  int calls = 0;
  SessionFeedback::Session session;
  session.bitrateMbps = 20;
  session.size = StreamDimensions(1920, 1080);
  SessionFeedback feedback(session, telemetry, {nullptr, [&](const RemoteInputEvent&) { return ++calls > 0; }, nullptr, nullptr});
  RemoteInputEvent key;
  key.kind = RemoteInputEvent::key;
  feedback({key});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(telemetry->snapshot().inputEvents, 0u);
}

}  // namespace
}  // namespace zyl::host
