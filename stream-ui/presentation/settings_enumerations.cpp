/*
 * Lists the resolutions a user can pick by hand, and formats a camera rotation as a degree label.
 */
#include "stream-ui/presentation/settings_enumerations.hpp"

#include <charconv>

namespace zyl::ui {

std::vector<ZYLResolution> ZYLResolution::manualChoices() {
  std::vector<ZYLResolution> choices;
  for (const ZYLResolution resolution : allCases()) {
    if (resolution != automatic) choices.push_back(resolution);
  }
  return choices;
}

std::string ZYLCameraRotation::label() const {
  char digits[8];
  // The longest value, 270, needs three of the eight characters, so the conversion cannot run out
  // of room.
  const auto written = std::to_chars(digits, digits + sizeof digits, rawValue());
  return std::string(digits, written.ptr) + "\u00B0";
}

}  // namespace zyl::ui
