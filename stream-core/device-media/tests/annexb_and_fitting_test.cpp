/*
 * Checks the Annex B conversion and the picture geometry with tables of inputs and exact expected
 * results. The first two tests cover length-prefixed units and parameter sets turned into
 * start-code form; the other two cover placing a scaled picture in a target and cropping to whole
 * pixels. Each loop adds its row to the failure trace, so one failing row can be told from the
 * rest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "stream-core/device-media/annexb_access_unit.hpp"
#include "stream-core/device-media/impl/frame_fitter.hpp"

namespace zyl::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each unit comes behind a four-byte big-endian length, which a start code of the same size
// replaces. In the first row, lengths 2 and 1 frame the units 41 9A and 01, and 11 bytes in give
// 11 bytes out. A malformed tail voids the whole result, including good units before it.
TEST(DeviceAnnexB, LengthPrefixedUnitsBecomeStartCodeUnitsOrNothing) {
  struct Case {
    const char* name;
    Bytes prefix;
    Bytes data;
    std::optional<Bytes> result;
  };
  // The largest length is there for the bounds check: in 32-bit arithmetic 4 + 0xFFFFFFFF wraps to
  // 3, so a check that adds before comparing would accept it.
  const Case cases[] = {
      {"two units", {}, {0, 0, 0, 2, 0x41, 0x9A, 0, 0, 0, 1, 0x01}, Bytes{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 1, 0x01}},
      {"after a prefix", {0, 0, 0, 1, 0x67}, {0, 0, 0, 1, 0x65}, Bytes{0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x65}},
      {"empty: the prefix alone", {0, 0, 0, 1, 0x67}, {}, Bytes{0, 0, 0, 1, 0x67}},
      {"a zero length", {}, {0, 0, 0, 0, 0, 0, 0, 1, 0x41}, std::nullopt},
      {"the last unit cut short", {}, {0, 0, 0, 1, 0x41, 0, 0, 0, 3, 0x41, 0x9A}, std::nullopt},
      {"a length past the end", {}, {0xFF, 0xFF, 0xFF, 0xFF, 0x41}, std::nullopt},
      {"three bytes left over", {}, {0, 0, 0, 1, 0x41, 0, 0, 0}, std::nullopt},
      {"a length alone", {}, {0, 0, 0, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Bytes> result = annexBAccessUnit(c.prefix, c.data);
    EXPECT_EQ(result, c.result);
    if (result) {
      // Start codes are as long as the lengths they replace, so the result needs room for exactly
      // the prefix and the data together.
      EXPECT_GE(result->capacity(), c.prefix.size() + c.data.size());
    }
  }
}

// H.264 needs two sets and HEVC three, each written behind its own start code in stored order.
// Further H.264 sets are left out, and an empty set counts as missing.
TEST(DeviceAnnexB, ParameterSetsAreReadInOrderAndOnlyWhenAllArePresent) {
  using Sets = std::vector<Bytes>;
  struct Case {
    const char* name;
    codec::EncodeCodec format;
    Sets sets;
    ZYLVideoEncoderCodec codec;
    std::optional<Bytes> result;
  };
  // The last row holds enough sets for either codec, so only the mismatch between the format's
  // codec and the requested one can explain its empty result.
  const Case cases[] = {
      {"H.264", codec::EncodeCodec::h264, {{0x67, 1}, {0x68, 2}}, ZYLVideoEncoderCodec::h264,
       Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}},
      {"H.264 with a third set", codec::EncodeCodec::h264, {{0x67}, {0x68}, {0x06}}, ZYLVideoEncoderCodec::h264,
       Bytes{0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x68}},
      {"H.264 without a picture set", codec::EncodeCodec::h264, {{0x67}}, ZYLVideoEncoderCodec::h264, std::nullopt},
      {"H.264 with an empty set", codec::EncodeCodec::h264, {{0x67}, {}}, ZYLVideoEncoderCodec::h264, std::nullopt},
      {"HEVC", codec::EncodeCodec::hevc, {{0x40}, {0x42}, {0x44}}, ZYLVideoEncoderCodec::hevc,
       Bytes{0, 0, 0, 1, 0x40, 0, 0, 0, 1, 0x42, 0, 0, 0, 1, 0x44}},
      {"HEVC with two sets", codec::EncodeCodec::hevc, {{0x40}, {0x42}}, ZYLVideoEncoderCodec::hevc, std::nullopt},
      {"a format of the other codec", codec::EncodeCodec::hevc, {{0x40}, {0x42}, {0x44}}, ZYLVideoEncoderCodec::h264,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codec::EncodedFormatDescription format;
    format.codec = c.format;
    format.parameterSets = c.sets;
    EXPECT_EQ(annexBParameterSets(&format, c.codec), c.result);
  }
  // A missing format description gives no result.
  EXPECT_EQ(annexBParameterSets(nullptr, ZYLVideoEncoderCodec::h264), std::nullopt);
}

TEST(DeviceFrameFitting, PicturesAreScaledToFitAndCentredOnWholePixels) {
  struct Case {
    int width, height, targetWidth, targetHeight;
    PixelRect placed;
  };
  // The smaller of the two side ratios sets the scale. For 1080 x 1920 into 1920 x 1080 that is
  // 1080 / 1920 = 0.5625, and 1080 * 0.5625 = 607.5. The sliver scales by 0.1 to a height of 0.1,
  // which is kept at 1, with its centred top of 49.95 placed at row 50.
  const Case cases[] = {
      {1080, 1920, 1920, 1080, {656, 0, 608, 1080}},  // 607.5 wide from 656.25
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      {3840, 2160, 1920, 1080, {0, 0, 1920, 1080}},
      {1920, 1080, 1080, 1920, {0, 656, 1080, 608}},
      {1000, 1, 100, 100, {0, 50, 100, 1}},  // a sliver keeps one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.targetWidth << " x "
                                    << c.targetHeight);
    EXPECT_EQ(fittedPlacement(c.width, c.height, c.targetWidth, c.targetHeight), c.placed);
  }
}

TEST(DeviceFrameFitting, CropsAreTheIntersectionWidenedToWholePixels) {
  struct Case {
    const char* name;
    std::optional<ZYLImageRect> rect;
    std::optional<PixelRect> pixels;
    // Whether the crop covers the entire picture; not compared in rows that expect no crop.
    bool whole;
  };
  const double nan = std::nan("");
  // The picture is 100 x 50. The fractional row spans 10.5 to 30.5 across and 5.25 to 15.25 down;
  // starts round down and ends round up, giving 10 to 31 and 5 to 16, so 21 x 11. A negative size
  // reaches backwards from its origin: 30 with width -10 covers 20 to 30.
  const Case cases[] = {
      {"none: the picture", std::nullopt, PixelRect{0, 0, 100, 50}, true},
      {"the picture exactly", ZYLImageRect{0, 0, 100, 50}, PixelRect{0, 0, 100, 50}, true},
      {"larger than the picture", ZYLImageRect{-10, -10, 200, 200}, PixelRect{0, 0, 100, 50}, true},
      {"fractional", ZYLImageRect{10.5, 5.25, 20, 10}, PixelRect{10, 5, 21, 11}, false},
      {"negative size", ZYLImageRect{30, 20, -10, -10}, PixelRect{20, 10, 10, 10}, false},
      {"wholly outside", ZYLImageRect{200, 0, 10, 10}, std::nullopt, false},
      {"empty", ZYLImageRect{10, 10, 0, 0}, std::nullopt, false},
      {"not a number", ZYLImageRect{0, 0, nan, 10}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FrameCrop> crop = frameCrop(100, 50, c.rect);
    // Must stop the test on a mismatch, since both optionals are dereferenced below.
    ASSERT_EQ(crop.has_value(), c.pixels.has_value());
    if (!crop) continue;
    EXPECT_EQ(crop->pixels, *c.pixels);
    EXPECT_EQ(crop->whole, c.whole);
  }
}

}  // namespace
}  // namespace zyl::core
