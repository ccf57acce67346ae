#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "stream-ui/color_conversion.hpp"
#include "stream-ui/display_sample.hpp"
#include "stream-ui/video_geometry.hpp"

namespace zyl::ui {
namespace {

using core::ZYLVideoFrame;

ZYLVideoFrame::Ptr frameOf(platform::PixelBuffer pixelBuffer) {
  return std::make_shared<const ZYLVideoFrame>(std::move(pixelBuffer), 0, false, 1, core::UUID{});
}

ZYLVideoFrame::Ptr frame(platform::FourCC format, int width, int height) {
  return frameOf(platform::PixelBuffer::create(format, width, height));
}

TEST(DisplaySample, ShowsAtOnceWithoutTimingAndSharesThePicture) {
  ZYLDisplaySampleFactory factory;
  const auto picture = frame(platform::kPixelFormatX420, 64, 48);
  const auto sample = factory.sampleBuffer(*picture);
  ASSERT_TRUE(sample.has_value());
  EXPECT_TRUE(sample->displayImmediately);
  EXPECT_FALSE(sample->presentationTime.isValid());
  EXPECT_FALSE(sample->decodeTime.isValid());
  EXPECT_FALSE(sample->duration.isValid());
  EXPECT_EQ(sample->pixelBuffer.plane(0), picture->pixelBuffer.plane(0)) << "no copy of the pixels";
  EXPECT_EQ(sample->format->bitDepth, 10);
}

TEST(DisplaySample, FactoryDescribesTheShapeAgainOnlyWhenItChanges) {
  ZYLDisplaySampleFactory factory;
  ASSERT_TRUE(factory.sampleBuffer(*frame(platform::kPixelFormat420v, 64, 48)));
  const auto first = factory.cachedFormat();
  ASSERT_TRUE(factory.sampleBuffer(*frame(platform::kPixelFormat420v, 64, 48)));
  EXPECT_EQ(factory.cachedFormat(), first);

  const struct {
    platform::FourCC format;
    int width;
    int height;
  } changes[] = {{platform::kPixelFormat420v, 128, 48},
                 {platform::kPixelFormat420v, 128, 72},
                 {platform::kPixelFormatBGRA, 128, 72}};
  for (const auto& change : changes) {
    const auto before = factory.cachedFormat();
    const auto sample = factory.sampleBuffer(*frame(change.format, change.width, change.height));
    ASSERT_TRUE(sample);
    EXPECT_NE(factory.cachedFormat(), before);
    EXPECT_EQ(sample->format->width, change.width);
    EXPECT_EQ(sample->format->height, change.height);
    EXPECT_EQ(sample->format->pixelFormat, change.format);
  }
}

TEST(DisplaySample, PicturesThatCannotBeDescribedGiveNoSampleAndKeepTheCache) {
  ZYLDisplaySampleFactory factory;
  ASSERT_TRUE(factory.sampleBuffer(*frame(platform::kPixelFormat420v, 64, 48)));
  const auto cached = factory.cachedFormat();
  EXPECT_FALSE(factory.sampleBuffer(*frameOf(platform::PixelBuffer())));
  EXPECT_EQ(factory.cachedFormat(), cached);

  // The one-shot form refuses a description of another shape.
  const auto other = platform::PixelBuffer::create(platform::kPixelFormat420v, 32, 48);
  EXPECT_FALSE(zylDisplaySampleBuffer(other, cached));
  EXPECT_FALSE(zylDisplaySampleBuffer(other, nullptr));
  EXPECT_TRUE(zylDisplaySampleBuffer(other, ZYLDisplayFormatDescription::forImageBuffer(other)));
}

TEST(VideoGeometry, PlacesThePictureToFitOrFill) {
  const struct {
    double ratio;
    double width;
    double height;
    ZYLVideoGravity gravity;
    VideoRect expected;
  } cases[] = {
      {16.0 / 9, 320, 240, ZYLVideoGravity::resizeAspect, {0, 30, 320, 180}},
      {16.0 / 9, 320, 240, ZYLVideoGravity::resizeAspectFill, {-53.333333, 0, 426.666667, 240}},
      {0.5, 320, 240, ZYLVideoGravity::resizeAspect, {100, 0, 120, 240}},
      {0.5, 320, 240, ZYLVideoGravity::resizeAspectFill, {0, -200, 320, 640}},
      {4.0 / 3, 320, 240, ZYLVideoGravity::resizeAspectFill, {0, 0, 320, 240}},
      {0, 320, 240, ZYLVideoGravity::resizeAspect, {0, 0, 320, 240}},
      {2, 0, 240, ZYLVideoGravity::resizeAspect, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const VideoRect placed = placeVideo(c.ratio, c.width, c.height, c.gravity);
    EXPECT_NEAR(placed.x, c.expected.x, 1e-5) << c.ratio;
    EXPECT_NEAR(placed.y, c.expected.y, 1e-5) << c.ratio;
    EXPECT_NEAR(placed.width, c.expected.width, 1e-5) << c.ratio;
    EXPECT_NEAR(placed.height, c.expected.height, 1e-5) << c.ratio;
  }
}

TEST(VideoGeometry, AspectRatiosCountDegenerateSidesAsOne) {
  EXPECT_DOUBLE_EQ(surfaceAspectRatio({1920, 1080, 0, false}), 1920.0 / 1080);
  EXPECT_DOUBLE_EQ(surfaceAspectRatio({0, 0, 0, false}), 1.0);
  EXPECT_DOUBLE_EQ(surfaceAspectRatio({-5, 10, 0, false}), 0.1);
  EXPECT_DOUBLE_EQ(surfaceAspectRatio({640, 0, 0, false}), 640.0);
  EXPECT_DOUBLE_EQ(presentationAspectRatio(frame(platform::kPixelFormatBGRA, 64, 48).get()), 64.0 / 48);
  EXPECT_DOUBLE_EQ(presentationAspectRatio(nullptr), 1.0);
}

// Converts one sample triple (texture values) with the matrix, to 0..255.
std::array<double, 3> convert(const YCbCrToRGB& conversion, std::array<double, 3> sample) {
  std::array<double, 3> rgb{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      rgb[row] += conversion.matrix[row * 3 + column] * (sample[column] - conversion.offset[column]);
    rgb[row] *= 255;
  }
  return rgb;
}

TEST(ColorConversion, KnownCodesGiveKnownColours) {
  const auto eight = [](int y, int cb, int cr) { return std::array<double, 3>{y / 255.0, cb / 255.0, cr / 255.0}; };
  const auto ten = [](int y, int cb, int cr) {
    return std::array<double, 3>{(y << 6) / 65535.0, (cb << 6) / 65535.0, (cr << 6) / 65535.0};
  };
  const ColorDescription bt709{ColorMatrix::bt709, false};
  const struct {
    const char* name;
    ColorDescription color;
    platform::FourCC format;
    std::array<double, 3> sample;
    std::array<double, 3> rgb;
  } cases[] = {
      {"709 limited white", bt709, platform::kPixelFormat420v, eight(235, 128, 128), {255, 255, 255}},
      {"709 limited black", bt709, platform::kPixelFormat420v, eight(16, 128, 128), {0, 0, 0}},
      {"709 limited red", bt709, platform::kPixelFormat420v, eight(63, 102, 240), {255, 0, 0}},
      {"709 limited blue", bt709, platform::kPixelFormat420v, eight(32, 240, 118), {0, 0, 255}},
      {"709 full grey", {ColorMatrix::bt709, true}, platform::kPixelFormat420v, eight(128, 128, 128), {128, 128, 128}},
      {"601 limited green", {ColorMatrix::bt601, false}, platform::kPixelFormat420v, eight(145, 54, 34), {0, 255, 0}},
      {"10-bit limited white", bt709, platform::kPixelFormatX420, ten(940, 512, 512), {255, 255, 255}},
      {"10-bit limited black", bt709, platform::kPixelFormatX420, ten(64, 512, 512), {0, 0, 0}},
      {"2020 10-bit red", {ColorMatrix::bt2020, false}, platform::kPixelFormatX420, ten(294, 387, 960), {255, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto rgb = convert(yCbCrToRGB(c.color, c.format), c.sample);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(rgb[channel], c.rgb[channel], 2.5) << c.name;
  }
}

TEST(ColorConversion, AttachmentsChooseMatrixAndRange) {
  platform::ColorAttachments attachments;
  EXPECT_EQ(describeColor(attachments), (ColorDescription{ColorMatrix::bt709, false}));
  attachments.matrix = 9;
  attachments.fullRange = true;
  EXPECT_EQ(describeColor(attachments), (ColorDescription{ColorMatrix::bt2020, true}));
  attachments.matrix = 6;
  EXPECT_EQ(describeColor(attachments).matrix, ColorMatrix::bt601);
}

}  // namespace
}  // namespace zyl::ui
