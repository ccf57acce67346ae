/*
 * Checks the picture size of each resolution and the policy word of each codec.
 */
#include "stream-ui/presentation/video_choice_words.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zyl::ui {
namespace {

TEST(VideoChoiceWords, SizesAndWordsOfEveryCase) {
  // Listed in the order of allCases(), since the loop pairs both by index: entry 0 is automatic,
  // without a size, and entry 3 is 1280 x 720.
  const std::optional<ZYLPixelSize> sizes[] = {
      std::nullopt,            ZYLPixelSize{640, 360},   ZYLPixelSize{854, 480},   ZYLPixelSize{1280, 720},
      ZYLPixelSize{1920, 1080}, ZYLPixelSize{2560, 1440}, ZYLPixelSize{3840, 2160}};
  const auto resolutions = ZYLResolution::allCases();
  ASSERT_EQ(resolutions.size(), std::size(sizes));
  for (std::size_t index = 0; index < resolutions.size(); ++index) {
    EXPECT_EQ(pixelSize(resolutions[index]), sizes[index]) << resolutions[index].rawValue();
  }
  EXPECT_EQ(codecWord(ZYLVideoCodec::automatic), "auto");
  EXPECT_EQ(codecWord(ZYLVideoCodec::h264), "h264");
  EXPECT_EQ(codecWord(ZYLVideoCodec::hevc), "hevc");
  EXPECT_EQ(codecWord(ZYLVideoCodec::av1), "av1");
}

}  // namespace
}  // namespace zyl::ui
