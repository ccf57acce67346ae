/*
 * Builds the host settings summary and the device card by moving the caller's strings into private
 * members that have no setters. Nothing is checked here, so an empty id or name is kept as given.
 */
#include "stream-ui/presentation/device_presentation.hpp"

#include <utility>

namespace zyl::ui {

ZYLHostSettingsPresentation::ZYLHostSettingsPresentation(std::string resolution, std::string audio,
                                                         std::string response)
    : resolution_(std::move(resolution)), audio_(std::move(audio)), response_(std::move(response)) {}

ZYLDevicePresentation::ZYLDevicePresentation(std::string id, std::string name, std::string detail,
                                             ZYLDevicePlatform platform, ZYLDeviceState state, bool supportsSteam,
                                             bool supportsGamepad)
    : id_(std::move(id)),
      name_(std::move(name)),
      detail_(std::move(detail)),
      platform_(platform),
      state_(state),
      supportsSteam_(supportsSteam),
      supportsGamepad_(supportsGamepad) {}

}  // namespace zyl::ui
