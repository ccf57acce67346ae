#include "stream-host/desktop/desktop_masks.hpp"

namespace zyl::host {

std::optional<int> DesktopInputMask::device(std::string_view eventKind) {
  if (eventKind == "absolute" || eventKind == "relative" || eventKind == "button" || eventKind == "wheel")
    return kPointer;
  if (eventKind == "key" || eventKind == "text") return kKeyboard;
  if (eventKind == "gamepad") return kGamepad;
  return std::nullopt;
}

std::uint16_t DesktopCodecMask::bit(std::string_view codec) {
  if (codec == "h264") return kH264;
  if (codec == "hevc") return kHEVC;
  if (codec == "av1") return kAV1;
  return 0;
}

}  // namespace zyl::host
