/*
 * Times two upscalers on the same plan and reports them as one JSON object. Both backends are
 * reduced to a submit function with a completion, and a single loop sends frames through it one at
 * a time, drops the warm-up frames and keeps the rest as milliseconds. An exception while a
 * backend is set up or measured becomes a "failed" entry, so the other backend's result is still
 * reported. The overall status and the comparison are then derived from the two entries.
 */
#include "stream-host/probes/super_resolution_benchmark.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <numeric>
#include <utility>
#include <variant>

#include "platform/clock.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/this_platform.hpp"
#include "stream-host/encoding/metalfx_spatial_processor.hpp"
#include "stream-host/probes/video_toolbox_super_resolution_processor.hpp"

namespace zyl::host {
namespace {

using platform::DomainError;
using platform::DomainFailure;
using platform::Json;
using Submitter = SuperResolutionBenchmark::FrameSubmitter;

// The time-out message in measure() spells out the ten seconds as well, so the two change
// together.
constexpr auto kFrameTimeout = std::chrono::seconds(10);
constexpr std::string_view kUnsupportedReason = "GPU ini tidak mendukung 1.5x pada dimensi benchmark";

DomainFailure benchmarkError(std::string text) {
  return DomainFailure({std::string(SuperResolutionBenchmark::kErrorDomain), 1, std::move(text)});
}

// One submitted frame's outcome, shared with its completion: a hung frame's
// completion may still come after the run has moved on.
struct FrameBox {
  // Guards `done` and `stored`. With `done` set, an empty `stored` means the frame succeeded.
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::optional<DomainError> stored;
};

// Waits on the platform's monotonic clock, so that a test clock can pass the
// deadline; the real wait is sliced to notice that.
bool waitForFrame(FrameBox& box, platform::Nanoseconds submitted) {
  // Counted from before the submission, so a submit call that blocks for 4 s leaves 6 s to wait.
  // `done` is tested before the deadline, so a frame that finished during a very long submit call
  // still counts.
  const auto deadline = submitted + kFrameTimeout;
  std::unique_lock guard(box.lock);
  while (!box.done) {
    const auto remaining = deadline - platform::monotonicNow();
    if (remaining <= platform::Nanoseconds::zero()) return false;
    box.finished.wait_for(guard, std::min<platform::Nanoseconds>(remaining, std::chrono::milliseconds(20)));
  }
  return true;
}

// The samples of the measured frames in milliseconds; throws DomainFailure.
std::vector<double> measure(const SuperResolutionBenchmark::Plan& plan, const Submitter& submit) {
  std::vector<double> samples;
  // Negative counts are taken as zero. With 5 warm-up and 60 measured frames the loop runs 65
  // times and returns 60 samples; with no measured frames it returns none.
  const int total = std::max(0, plan.warmupFrames) + std::max(0, plan.measuredFrames);
  for (int i = 0; i < total; ++i) {
    // A new box per frame, owned by the completion too: a completion that comes after a time-out
    // writes to its own frame's box, not to freed memory or a later frame.
    auto box = std::make_shared<FrameBox>();
    // Taken before submit, so a sample covers the submit call, the processing and the wake-up of
    // this thread. The next frame is sent only after this one is done, so samples are the latency
    // of single frames.
    const auto started = platform::monotonicNow();
    const bool accepted = submit(platform::MediaTime{i, 60}, [box](std::optional<DomainError> error) {
      {
        std::lock_guard guard(box->lock);
        // Only the first completion counts; a second one cannot replace the outcome the waiting
        // thread may be reading.
        if (box->done) return;
        box->done = true;
        box->stored = std::move(error);
      }
      box->finished.notify_all();
    });
    if (!accepted) throw benchmarkError("Frame " + std::to_string(i) + " ditolak");
    if (!waitForFrame(*box, started)) throw benchmarkError("Frame " + std::to_string(i) + " melewati timeout 10 detik");
    {
      std::lock_guard guard(box->lock);
      // Checked before warm-up frames are skipped, so an error in a warm-up frame ends the run as
      // well.
      if (box->stored) throw DomainFailure(*box->stored);
    }
    if (i < plan.warmupFrames) continue;
    // Nanoseconds to milliseconds: 4,250,000 ns become 4.25.
    samples.push_back(static_cast<double>((platform::monotonicNow() - started).count()) / 1'000'000.0);
  }
  return samples;
}

// Meant for std::current_exception() inside a handler, since rethrowing an empty pointer is
// undefined.
std::string errorText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The four bytes most significant first when they are printable ASCII.
std::string formatText(platform::FourCC code) {
  // 0x34323076 gives "420v". A single unprintable byte turns the whole code into hex: 0x00000020
  // gives "0x00000020", ten characters and the terminator, which fill `hex` exactly.
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[11];
      std::snprintf(hex, sizeof hex, "0x%08x", code);
      return hex;
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

double threeDecimals(double value) { return std::round(value * 1000.0) / 1000.0; }

int scaled(float factor, int size) { return static_cast<int>(std::lround(static_cast<double>(factor) * size)); }

// Without samples the timing keys are absent although the status is "measured", which is why run()
// looks for the means before it compares them.
Json measuredObject(const std::string& backend, const std::string& pixelFormat, const std::vector<double>& samples) {
  Json object = SuperResolutionBenchmark::timingReport(samples);
  if (object.is_null()) object = Json::object();
  object["available"] = true;
  object["status"] = "measured";
  object["backend"] = backend;
  object["pixelFormat"] = pixelFormat;
  return object;
}

Json failedObject(const std::string& error) {
  return Json{{"available", true}, {"status", "failed"}, {"error", error}};
}

Json spatialBenchmark(const SuperResolutionBenchmark::Plan& plan, const SuperResolutionBenchmark::SpatialBackend& spatial) {
  try {
    // make() stands inside the try, so a processor that cannot be built gives a "failed" entry
    // just like a frame that fails.
    const auto submit = spatial.make(plan.inputWidth, plan.inputHeight, scaled(plan.scaleFactor, plan.inputWidth),
                                     scaled(plan.scaleFactor, plan.inputHeight));
    return measuredObject(spatial.name, spatial.pixelFormat, measure(plan, submit));
  } catch (...) {
    return failedObject(errorText(std::current_exception()));
  }
}

Json scalerBenchmark(const SuperResolutionBenchmark::Plan& plan,
                     const std::shared_ptr<platform::SuperResolutionScaler>& scaler) {
  // No scaler is treated as one that supports no factor, so both cases go through the same check
  // below.
  const auto factors = scaler ? scaler->supportedScaleFactors(plan.inputWidth, plan.inputHeight) : std::vector<float>{};
  Json factorList = Json::array();
  for (const float factor : factors) factorList.push_back(static_cast<double>(factor));
  if (!VideoToolboxSuperResolutionProcessor::offers(factors, plan.scaleFactor)) {
    return Json{{"available", false},
                {"status", "unsupported"},
                {"supportedScaleFactors", factorList},
                {"reason", kUnsupportedReason}};
  }
  try {
    auto processor =
        std::make_shared<VideoToolboxSuperResolutionProcessor>(plan.inputWidth, plan.inputHeight, plan.scaleFactor, scaler);
    const auto source = processor->makeSourceBuffer();
    // Reduces the processor's result to error or no error; the upscaled picture is dropped. The
    // captured pointer keeps the processor alive as long as the submitter, and every frame reuses
    // the one source buffer.
    const Submitter submit = [processor, source](platform::MediaTime time, SuperResolutionBenchmark::FrameDone done) {
      return processor->process(source, time, [done](std::variant<platform::PixelBuffer, DomainError> result) {
        if (auto* error = std::get_if<DomainError>(&result)) {
          done(std::move(*error));
        } else {
          done(std::nullopt);
        }
      });
    };
    auto object = measuredObject(scaler->name(), formatText(processor->pixelFormat()), measure(plan, submit));
    object["supportedScaleFactors"] = factorList;
    return object;
  } catch (...) {
    auto object = failedObject(errorText(std::current_exception()));
    object["supportedScaleFactors"] = factorList;
    return object;
  }
}

std::string runtimeOS() {
  utsname name{};
  if (uname(&name) != 0) return std::string(platform::kThisPlatform);
  return std::string(name.sysname) + " " + name.release + " " + name.version;
}

}  // namespace

SuperResolutionBenchmark::SpatialBackend SuperResolutionBenchmark::softwareSpatial() {
  return {
      .name = "libswscale spatial (software)",
      .make = [](int inputWidth, int inputHeight, int outputWidth, int outputHeight) -> FrameSubmitter {
        auto processor =
            std::make_shared<MetalFXSpatialProcessor>(inputWidth, inputHeight, outputWidth, outputHeight, 2);
        platform::PixelBuffer source;
        try {
          // The backend's `pixelFormat` text below names this format by hand, so both change
          // together.
          source = platform::PixelBuffer::create(platform::kPixelFormat420v, inputWidth, inputHeight);
        } catch (const std::exception&) {
          throw benchmarkError("Gagal membuat source MetalFX (-1)");
        }
        return [processor, source](platform::MediaTime time, FrameDone done) {
          return processor->process(
              source, time,
              [done](platform::PixelBuffer, platform::MediaTime, MetalFXSpatialProcessor::Release release) {
                // Released before done(), because done() wakes the measuring thread, which may
                // submit the next frame at once.
                release();
                done(std::nullopt);
              },
              [done](platform::MediaTime) {
                // Reports a failed pass as an error straight away; without this call the frame
                // would be waited for until the time-out.
                done(MetalFXSpatialProcessor::error("The upscaling pass did not complete").error());
              });
        };
      },
      .pixelFormat = "420v",
  };
}

Json SuperResolutionBenchmark::timingReport(std::vector<double> samples) {
  // Needed before the arithmetic below: with no samples, count - 1 would wrap around and the mean
  // would divide by zero.
  if (samples.empty()) return Json::object();
  std::sort(samples.begin(), samples.end());
  const auto count = samples.size();
  // Picks an existing sample, rounding the position up, and relies on the sort above. With 10
  // samples p50 is ceil(0.5 × 9) = 5, the sixth smallest, and p95 is ceil(0.95 × 9) = 9, the
  // largest. A single sample is every percentile.
  const auto percentile = [&](double p) {
    const auto index = static_cast<std::size_t>(
        std::clamp(std::ceil(p * static_cast<double>(count - 1)), 0.0, static_cast<double>(count - 1)));
    return samples[index];
  };
  return Json{{"meanMilliseconds", threeDecimals(std::accumulate(samples.begin(), samples.end(), 0.0) / count)},
              {"p50Milliseconds", threeDecimals(percentile(0.5))},
              {"p95Milliseconds", threeDecimals(percentile(0.95))},
              {"maxMilliseconds", threeDecimals(samples.back())}};
}

Json SuperResolutionBenchmark::run(const Plan& plan) {
  return run(plan, platform::systemSuperResolutionScaler(), softwareSpatial());
}

Json SuperResolutionBenchmark::run(const Plan& plan, const std::shared_ptr<platform::SuperResolutionScaler>& scaler,
                                   const SpatialBackend& spatial) {
  Json result{{"input", std::to_string(plan.inputWidth) + "x" + std::to_string(plan.inputHeight)},
              {"output", std::to_string(scaled(plan.scaleFactor, plan.inputWidth)) + "x" +
                             std::to_string(scaled(plan.scaleFactor, plan.inputHeight))},
              {"scaleFactor", static_cast<double>(plan.scaleFactor)},
              {"measuredFrames", plan.measuredFrames},
              {"warmupFrames", plan.warmupFrames},
              {"runtimeOS", runtimeOS()},
              {"sdkTarget", platform::kThisPlatform}};
  // One backend after the other, so their timing loops do not compete for the machine.
  result["metalFX"] = spatialBenchmark(plan, spatial);
  result["videoToolbox"] = scalerBenchmark(plan, scaler);

  const auto& metal = result["metalFX"];
  const auto& upscaler = result["videoToolbox"];
  const auto status = [](const Json& side) { return side.value("status", std::string()); };
  // A failure on either side decides the overall status. Otherwise the scaler's side does: with
  // the spatial side measured and the scaler unsupported, the whole result is "unsupported".
  if (status(upscaler) == "failed" || status(metal) == "failed") {
    result["status"] = "failed";
  } else if (status(upscaler) == "measured") {
    result["status"] = "measured";
  } else {
    result["status"] = "unsupported";
  }

  if (result["status"] == "measured" && metal.contains("meanMilliseconds") && upscaler.contains("meanMilliseconds")) {
    const double metalMean = metal["meanMilliseconds"].get<double>();
    const double scalerMean = upscaler["meanMilliseconds"].get<double>();
    // The means are already rounded to three decimals, so a mean below 0.0005 ms reads as 0 and
    // would be divided by.
    if (metalMean > 0) {
      // Positive means the scaler is slower: means of 4 ms spatial and 5 ms scaler give 25, while
      // 3 ms for the scaler gives -25. Equal means name the spatial backend as the faster one.
      result["comparison"] = Json{
          {"fasterBackend", scalerMean < metalMean ? upscaler["backend"] : metal["backend"]},
          {"videoToolboxVersusMetalFXPercent", threeDecimals((scalerMean - metalMean) / metalMean * 100.0)}};
    }
  }
  return result;
}

}  // namespace zyl::host
