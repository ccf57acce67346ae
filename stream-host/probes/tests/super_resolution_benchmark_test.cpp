/*
 * Drives the benchmark with a scripted scaler and a scripted spatial side that share one test
 * clock, then once with what this system really offers. Each side passes the frame's index to a
 * FrameScript, which advances the clock by that frame's time and completes, refuses, fails or
 * abandons it, so the milliseconds in the report are exact. The tests read the resulting JSON by
 * its keys. The processor that wraps the scaler is also tested directly for what it refuses.
 */
#include "stream-host/probes/super_resolution_benchmark.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-host/probes/video_toolbox_super_resolution_processor.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Plan = SuperResolutionBenchmark::Plan;

// What one frame does, by its index: how long it takes on the test clock,
// or that it is refused, hangs or ends with an error.
struct FrameScript {
  std::vector<double> milliseconds;  // per frame, the last repeats
  // In these three fields -1 matches no frame, as indices start at 0.
  int refuse = -1;
  int hang = -1;
  int fail = -1;

  // Advances the clock by the frame's time, then finishes it (or not).
  bool play(platform::ScopedTestClock& clock, int index, const std::function<void(std::optional<platform::DomainError>)>& done) const {
    // A refused frame takes no time and its completion is not called, as the submitter's contract
    // says.
    if (index == refuse) return false;
    if (index == hang) {
      // Exactly the benchmark's limit, so the frame times out at once in real time.
      clock.advance(10s);  // the completion never comes
      return true;
    }
    // With 50, 50, 10, 2, 1, 3 frame 2 takes 10 ms and every frame from 5 on takes 3 ms. The check
    // for an empty list comes first, because size() - 1 would wrap around; such frames take 1 ms.
    const auto step = milliseconds.empty() ? 1.0 : milliseconds[std::min<std::size_t>(index, milliseconds.size() - 1)];
    clock.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(step * 1'000'000)));
    if (index == fail) {
      // The error arrives on the submitting thread, before the submit call has returned, so the
      // benchmark must not hold a lock there that its completion needs.
      done(platform::DomainError{"Scripted", 7, "scripted failure"});
    } else {
      // From another thread, as real completions arrive.
      std::thread([done] { done(std::nullopt); }).join();
    }
    return true;
  }
};

// These helpers set one behaviour each. The indices they take count warm-up frames too.
FrameScript taking(std::vector<double> milliseconds) { return {std::move(milliseconds), -1, -1, -1}; }
FrameScript refusing(int index) { return {{}, index, -1, -1}; }
FrameScript hanging(int index) { return {{}, -1, index, -1}; }
FrameScript failing(int index) { return {{}, -1, -1, index}; }

class ScriptedScaler final : public platform::SuperResolutionScaler {
 public:
  ScriptedScaler(platform::ScopedTestClock& clock, std::vector<float> factors, FrameScript script)
      : clock_(clock), factors_(std::move(factors)), script_(std::move(script)) {}

  std::string name() const override { return "scripted scaler"; }
  // The same factors for any size, so a test controls support by the list alone.
  std::vector<float> supportedScaleFactors(int, int) const override { return factors_; }
  // BGRA is listed second on purpose for these tests: the session expects BGRA frames, so taking
  // the first format offered would show up.
  std::vector<platform::FourCC> supportedPixelFormats(int, int, float) const override {
    return {platform::fourCC("420v"), platform::kPixelFormatBGRA};
  }
  std::unique_ptr<Session> startSession(int, int, float, platform::FourCC) override {
    return std::make_unique<ScriptedSession>(*this);
  }

 private:
  struct ScriptedSession final : Session {
    // Keeps a reference to the scaler, which therefore has to outlive its sessions.
    explicit ScriptedSession(ScriptedScaler& owner) : owner(owner) {}
    bool process(const platform::PixelBuffer& source, const platform::PixelBuffer& destination, platform::MediaTime time,
                 Completion completion) override {
      EXPECT_EQ(source.format(), platform::kPixelFormatBGRA);
      EXPECT_EQ(destination.width(), 1920);
      // With a timescale of 60 the time's value is the frame index itself, and the script relies
      // on that.
      EXPECT_EQ(time.timescale, 60);
      return owner.script_.play(owner.clock_, static_cast<int>(time.value), completion);
    }
    ScriptedScaler& owner;
  };

  platform::ScopedTestClock& clock_;
  std::vector<float> factors_;
  FrameScript script_;
};

// The script is copied into both lambdas, but the clock is shared by reference, so it must outlive
// the benchmark run.
SuperResolutionBenchmark::SpatialBackend scriptedSpatial(platform::ScopedTestClock& clock, FrameScript script) {
  return {.name = "scripted spatial",
          .make = [&clock, script](int, int, int outputWidth, int outputHeight) -> SuperResolutionBenchmark::FrameSubmitter {
            // 1280 x 720 times 1.5; plans used with this backend have to keep that size and
            // factor.
            EXPECT_EQ(outputWidth, 1920);
            EXPECT_EQ(outputHeight, 1080);
            return [&clock, script](platform::MediaTime time, SuperResolutionBenchmark::FrameDone done) {
              return script.play(clock, static_cast<int>(time.value), done);
            };
          }};
}

// Two warm-up and four measured frames, so the indices run from 0 to 5 and measuring starts at
// frame 2.
const Plan kPlan{1280, 720, 1.5F, 4, 2};

class SuperResolutionBenchmarkTest : public testing::Test {
 protected:
  platform::ScopedTestClock clock;

  // The default factors include the 1.5 of the plan, so the scaler is measured unless a test
  // passes other ones.
  Json run(FrameScript scaler, FrameScript spatial, std::vector<float> factors = {1.0F, 1.5F, 2.0F},
           Plan plan = kPlan) {
    return SuperResolutionBenchmark::run(plan, std::make_shared<ScriptedScaler>(clock, std::move(factors), scaler),
                                         scriptedSpatial(clock, spatial));
  }
};

TEST_F(SuperResolutionBenchmarkTest, BothMeasuredGiveTheComparison) {
  struct Row {
    const char* name;
    double scaler, spatial;
    const char* faster;
    double percent;
  };
  // The percentage is the scaler's mean against the spatial one: (2 - 4) / 4 is -50, (3 - 2) / 2
  // is 50 and (2 - 3) / 3 is -33.333. A tie goes to the spatial side.
  const Row rows[] = {
      {"scaler faster", 2.0, 4.0, "scripted scaler", -50.0},
      {"equal means name the spatial side", 3.0, 3.0, "scripted spatial", 0.0},
      {"spatial faster", 3.0, 2.0, "scripted spatial", 50.0},
      {"rounded half away from zero", 2.0, 3.0, "scripted scaler", -33.333},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = run(taking({row.scaler}), taking({row.spatial}));
    EXPECT_EQ(result["status"], "measured");
    EXPECT_EQ(result["input"], "1280x720");
    EXPECT_EQ(result["output"], "1920x1080");
    EXPECT_EQ(result["scaleFactor"], 1.5);
    EXPECT_EQ(result["sdkTarget"], "linux");
    EXPECT_FALSE(result["runtimeOS"].get<std::string>().empty());
    const auto& scaler = result["videoToolbox"];
    EXPECT_EQ(scaler["status"], "measured");
    EXPECT_EQ(scaler["available"], true);
    EXPECT_EQ(scaler["backend"], "scripted scaler");
    EXPECT_EQ(scaler["pixelFormat"], "BGRA");
    EXPECT_EQ(scaler["supportedScaleFactors"], (Json{1.0, 1.5, 2.0}));
    EXPECT_EQ(scaler["meanMilliseconds"], row.scaler);
    EXPECT_EQ(result["metalFX"]["backend"], "scripted spatial");
    EXPECT_EQ(result["metalFX"]["pixelFormat"], "BGRA");
    EXPECT_EQ(result["comparison"]["fasterBackend"], row.faster);
    EXPECT_DOUBLE_EQ(result["comparison"]["videoToolboxVersusMetalFXPercent"].get<double>(), row.percent);
  }
}

TEST_F(SuperResolutionBenchmarkTest, TimingSkipsWarmUpAndPicksSortedIndices) {
  // Two warm-up frames of 50 ms, then 10, 2, 1, 3 ms.
  const auto result = run(taking({50, 50, 10, 2, 1, 3}), {});
  const auto& scaler = result["videoToolbox"];
  // (10 + 2 + 1 + 3) / 4. Had the warm-up frames counted, the mean would be above 19.
  EXPECT_EQ(scaler["meanMilliseconds"], 4.0);
  // Sorted, the samples are 1, 2, 3, 10. The median is the element at index 2, not the average 2.5
  // of the middle two.
  EXPECT_EQ(scaler["p50Milliseconds"], 3.0);
  EXPECT_EQ(scaler["p95Milliseconds"], 10.0);
  EXPECT_EQ(scaler["maxMilliseconds"], 10.0);

}

TEST_F(SuperResolutionBenchmarkTest, NoMeasuredFramesMeansNoTimingAndNoComparison) {
  // Three warm-up frames and none measured: the sides still run and count as measured, but there
  // are no samples to take a mean of or to compare.
  const auto result = run({}, {}, {1.5F}, Plan{1280, 720, 1.5F, 0, 3});
  EXPECT_EQ(result["status"], "measured");
  for (const char* side : {"videoToolbox", "metalFX"}) {
    EXPECT_EQ(result[side]["status"], "measured") << side;
    EXPECT_FALSE(result[side].contains("meanMilliseconds")) << side;
  }
  EXPECT_FALSE(result.contains("comparison"));
}

TEST_F(SuperResolutionBenchmarkTest, FailuresBecomeFailedSidesAndTheOverallStatus) {
  struct Row {
    const char* name;
    FrameScript scaler, spatial;
    std::vector<float> factors;
    const char* scalerStatus;
    const char* spatialStatus;
    const char* error;  // of the failed side
  };
  // Frame 0 is a warm-up frame and frame 5 the last one, so a failure at either end fails the
  // side. In the last row one side is unsupported and the other failed, and the overall status is
  // failed.
  const Row rows[] = {
      {"refused frame", refusing(3), {}, {1.5F}, "failed", "measured", "Frame 3 ditolak"},
      {"hung frame", hanging(0), {}, {1.5F}, "failed", "measured", "Frame 0 melewati timeout 10 detik"},
      {"frame error", failing(5), {}, {1.5F}, "failed", "measured", "scripted failure"},
      {"spatial hangs, no scaler factor", {}, hanging(2), {2.0F}, "unsupported", "failed",
       "Frame 2 melewati timeout 10 detik"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = run(row.scaler, row.spatial, row.factors);
    EXPECT_EQ(result["status"], "failed");
    EXPECT_EQ(result["videoToolbox"]["status"], row.scalerStatus);
    EXPECT_EQ(result["metalFX"]["status"], row.spatialStatus);
    // No row has two failed sides, so the error is looked up on the one that failed.
    const auto& failed = std::string(row.scalerStatus) == "failed" ? result["videoToolbox"] : result["metalFX"];
    EXPECT_EQ(failed["error"], row.error);
    // The backend was there and started, so it stays available although its run failed.
    EXPECT_EQ(failed["available"], true);
    EXPECT_FALSE(failed.contains("meanMilliseconds"));
    EXPECT_FALSE(result.contains("comparison"));
  }
}

TEST_F(SuperResolutionBenchmarkTest, AFactorTheScalerDoesNotOfferIsUnsupported) {
  // 1.4985 is 0.0015 away from the requested 1.5 and does not count as a match, whereas the
  // processor test below accepts a difference of 0.0004.
  const auto result = run({}, {}, {2.0F, 1.4985F});
  EXPECT_EQ(result["status"], "unsupported");
  // The whole object is compared, so an extra key would fail too. The factor is widened from
  // float, because 1.4985 as a double is a different number.
  EXPECT_EQ(result["videoToolbox"],
            (Json{{"available", false},
                  {"status", "unsupported"},
                  {"supportedScaleFactors", Json{2.0, static_cast<double>(1.4985F)}},
                  {"reason", "GPU ini tidak mendukung 1.5x pada dimensi benchmark"}}));
  // An unsupported scaler does not stop the spatial side from being measured.
  EXPECT_EQ(result["metalFX"]["status"], "measured");
}

TEST(VideoToolboxSuperResolutionProcessor, RefusesWhatItCannotScale) {
  platform::ScopedTestClock clock;
  const auto scaler = std::make_shared<ScriptedScaler>(clock, std::vector<float>{1.5F}, FrameScript{});
  try {
    // The constructor itself throws, so no processor exists for a factor the scaler does not
    // offer.
    VideoToolboxSuperResolutionProcessor processor(1280, 720, 2.0F, scaler);
    FAIL() << "a factor not offered was accepted";
  } catch (const platform::DomainFailure& failure) {
    EXPECT_EQ(failure.error(), (platform::DomainError{"ZYLVideoToolboxSuperResolution", 1,
                                                      "Scale factor 2x tidak didukung untuk 1280x720"}));
  }
  // Close enough to the offered 1.5 to be accepted, but the output width is still computed from
  // the 1.5004 asked for: 1920.512, rounded up.
  VideoToolboxSuperResolutionProcessor processor(1280, 720, 1.5004F, scaler);
  EXPECT_EQ(processor.pixelFormat(), platform::kPixelFormatBGRA);
  EXPECT_EQ(processor.outputWidth(), 1921);  // round(1.5004 × 1280)
  std::optional<std::string> error;
  const auto wrong = platform::PixelBuffer::create(platform::kPixelFormatBGRA, 640, 360);
  // A source of the wrong size returns false and also reports an error through the callback, so a
  // caller gets both.
  EXPECT_FALSE(processor.process(wrong, {0, 60}, [&](auto result) {
    error = std::get<platform::DomainError>(result).description;
  }));
  // If the callback had not run, error would be empty and this would fail.
  EXPECT_EQ(error, "Source buffer tidak cocok dengan konfigurasi");
}

TEST(SuperResolutionBenchmarkOnThisSystem, NoScalerAndTheSoftwareSpatialSideMeasures) {
  // No scaler, backend or test clock is passed, so real frames are timed. The mean is therefore
  // only required to be above zero.
  const auto result = SuperResolutionBenchmark::run(Plan{1280, 720, 1.5F, 3, 1});
  EXPECT_EQ(result["status"], "unsupported");
  // An empty array, not null: the scaler was asked and offers no factor.
  EXPECT_EQ(result["videoToolbox"]["supportedScaleFactors"], Json::array());
  EXPECT_EQ(result["metalFX"]["status"], "measured");
  EXPECT_EQ(result["metalFX"]["backend"], "libswscale spatial (software)");
  EXPECT_EQ(result["metalFX"]["pixelFormat"], "420v");
  EXPECT_GT(result["metalFX"]["meanMilliseconds"].get<double>(), 0.0);
  EXPECT_EQ(result["output"], "1920x1080");
}

}  // namespace
}  // namespace zyl::host
