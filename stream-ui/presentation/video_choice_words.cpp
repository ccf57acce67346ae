/*
 * Translates by a switch over value(), without state.
 */
#include "stream-ui/presentation/video_choice_words.hpp"

namespace zyl::ui {

std::optional<ZYLPixelSize> pixelSize(ZYLResolution resolution) {
  switch (resolution.value()) {
    case ZYLResolution::automatic: return std::nullopt;
    case ZYLResolution::p360: return ZYLPixelSize{640, 360};
    case ZYLResolution::p480: return ZYLPixelSize{854, 480};
    case ZYLResolution::p720: return ZYLPixelSize{1280, 720};
    case ZYLResolution::p1080: return ZYLPixelSize{1920, 1080};
    case ZYLResolution::p1440: return ZYLPixelSize{2560, 1440};
    case ZYLResolution::p4K: return ZYLPixelSize{3840, 2160};
  }
  // Reached only for a value outside the named cases, which is then treated like automatic.
  return std::nullopt;
}

std::string_view codecWord(ZYLVideoCodec codec) {
  switch (codec.value()) {
    case ZYLVideoCodec::automatic: return "auto";
    case ZYLVideoCodec::h264: return "h264";
    case ZYLVideoCodec::hevc: return "hevc";
    case ZYLVideoCodec::av1: return "av1";
  }
  // The same fallback for codecs: an unnamed value yields the word for automatic.
  return "auto";
}

}  // namespace zyl::ui
