#pragma once
// Times one frame through the system's low-latency super-resolution scaler
// and through the spatial upscaler the host streams with, on the same input
// size and factor, and reports both and which is faster as a JSON object
// (the keys "videoToolbox" and "metalFX" stay as scripts read them).
//
// run() blocks its caller until both sides are measured, never throws and
// always sets "status". One frame is in flight at a time; a frame that
// does not finish within 10 s on the monotonic clock fails its side.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/domain_error.hpp"
#include "platform/json.hpp"
#include "platform/media_time.hpp"
#include "platform/super_resolution_scaler.hpp"

namespace zyl::host {

class SuperResolutionBenchmark {
 public:
  struct Plan {
    int inputWidth = 0;
    int inputHeight = 0;
    float scaleFactor = 1;
    int measuredFrames = 0;
    int warmupFrames = 0;
  };

  static constexpr std::string_view kErrorDomain = "ZYLSuperResolutionBenchmark";

  // Called once when a submitted frame has finished: no error on success.
  using FrameDone = std::function<void(std::optional<platform::DomainError>)>;
  // Submits one frame; false when it was refused (done is then not called).
  using FrameSubmitter = std::function<bool(platform::MediaTime, FrameDone)>;

  // The spatial upscaler side: its name in reports and how to make its
  // submitter for an input and output size (throws platform::DomainFailure).
  struct SpatialBackend {
    std::string name;
    std::function<FrameSubmitter(int inputWidth, int inputHeight, int outputWidth, int outputHeight)> make;
    std::string pixelFormat = "BGRA";  // of the frames it is given
  };

  SuperResolutionBenchmark() = delete;

  // MetalFXSpatialProcessor (libswscale) with two slots on one source in the
  // capture's 4:2:0 format, the only one it takes.
  static SpatialBackend softwareSpatial();

  static platform::Json run(const Plan& plan);
  static platform::Json run(const Plan& plan, const std::shared_ptr<platform::SuperResolutionScaler>& scaler,
                            const SpatialBackend& spatial);

  // Mean, p50, p95 and max in milliseconds, three decimals; empty with no samples.
  static platform::Json timingReport(std::vector<double> samples);
};

}  // namespace zyl::host
