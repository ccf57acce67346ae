/*
 * Provides the scaler for a system that has none: its queries answer with empty lists, and
 * starting a session throws a DomainFailure.
 */
#include "platform/super_resolution_scaler.hpp"

namespace zyl::platform {
namespace {

class NoSuperResolutionScaler final : public SuperResolutionScaler {
 public:
  std::string name() const override { return "none"; }
  std::vector<float> supportedScaleFactors(int, int) const override { return {}; }
  std::vector<FourCC> supportedPixelFormats(int, int, float) const override { return {}; }
  std::unique_ptr<Session> startSession(int, int, float, FourCC) override {
    throw DomainFailure({"ZYLVideoToolboxSuperResolution", 1,
                         "This system has no low-latency super-resolution scaler"});
  }
};

}  // namespace

std::shared_ptr<SuperResolutionScaler> systemSuperResolutionScaler() {
  // Holds no state, so all callers can share one instance; it is created on the first call.
  static const auto scaler = std::make_shared<NoSuperResolutionScaler>();
  return scaler;
}

}  // namespace zyl::platform
