#pragma once
// The two translations the client's video settings share with the media
// policy: a resolution's fixed picture size and a codec's policy word. The
// coordinator derives its receiver settings through them too. Pure.
#include <cstdint>
#include <optional>
#include <string_view>

#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

struct ZYLPixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const ZYLPixelSize&, const ZYLPixelSize&) = default;
};

// Width x height of a manual resolution (p480 is 854 x 480); nothing for
// automatic, whose size each caller decides.
std::optional<ZYLPixelSize> pixelSize(ZYLResolution resolution);

// "auto", "h264", "hevc" or "av1": the words the media checks take.
std::string_view codecWord(ZYLVideoCodec codec);

}  // namespace zyl::ui
