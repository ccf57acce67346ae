/*
 * Stores a device's capabilities as given, without checking that they agree with one another; for
 * instance, an empty resolution set or a frame rate of 0 is accepted.
 */
#include "stream-ui/presentation/mobile_capabilities.hpp"

#include <utility>

namespace zyl::ui {

// Ten bools stand side by side, so swapped arguments compile without an error; callers must follow
// this order exactly. Parameters and members share their names: in an initializer the outer name
// is the member and the inner one the parameter, so std::move empties the parameter.
ZYLMobileCapabilities::ZYLMobileCapabilities(bool supportsHDR, bool supportsHEVC, bool supportsAV1,
                                             bool supportsSurround, bool supportsEqualizer, bool supportsCamera,
                                             bool supportsScreenBroadcast, bool supportsVideoImport,
                                             bool supportsGameControllers, bool supportsPictureInPicture,
                                             std::set<ZYLResolution> supportedResolutions,
                                             int maximumFramesPerSecond, std::string unavailableReason)
    : supportsHDR(supportsHDR),
      supportsHEVC(supportsHEVC),
      supportsAV1(supportsAV1),
      supportsSurround(supportsSurround),
      supportsEqualizer(supportsEqualizer),
      supportsCamera(supportsCamera),
      supportsScreenBroadcast(supportsScreenBroadcast),
      supportsVideoImport(supportsVideoImport),
      supportsGameControllers(supportsGameControllers),
      supportsPictureInPicture(supportsPictureInPicture),
      supportedResolutions(std::move(supportedResolutions)),
      maximumFramesPerSecond(maximumFramesPerSecond),
      unavailableReason(std::move(unavailableReason)) {}

}  // namespace zyl::ui
