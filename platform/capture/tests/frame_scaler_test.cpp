// The scaler against a source of four known colours: each target format
// and placement gets the colours in place and black bars, whatever the
// target held before.
#include "platform/capture/impl/frame_scaler.hpp"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

using x11::Placement;

constexpr int kSourceWidth = 64;
constexpr int kSourceHeight = 48;
using Rgb = std::array<double, 3>;
// Top left, top right, bottom left, bottom right.
constexpr std::array<Rgb, 4> kQuadrants = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

std::vector<std::uint8_t> quadrantSource() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4);
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceWidth; ++x) {
      const auto& rgb = kQuadrants[(y >= kSourceHeight / 2 ? 2 : 0) + (x >= kSourceWidth / 2 ? 1 : 0)];
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSourceWidth + static_cast<std::size_t>(x)) * 4];
      p[0] = static_cast<std::uint8_t>(rgb[2]);
      p[1] = static_cast<std::uint8_t>(rgb[1]);
      p[2] = static_cast<std::uint8_t>(rgb[0]);
      p[3] = 0xff;
    }
  return pixels;
}

bool isYuv(FourCC format) { return format != kPixelFormatBGRA; }
bool fullRange(FourCC format) { return format == kPixelFormat420f || format == kPixelFormat444f; }

// What a pixel of this colour reads as: R, G, B for BGRA; Y, Cb, Cr (BT.709,
// 8-bit scale) otherwise.
Rgb expected(FourCC format, Rgb rgb) {
  if (!isYuv(format)) return rgb;
  const double r = rgb[0] / 255, g = rgb[1] / 255, b = rgb[2] / 255;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556;
  const double cr = (r - y) / 1.5748;
  if (fullRange(format)) return {255 * y, std::min(255.0, 128 + 255 * cb), std::min(255.0, 128 + 255 * cr)};
  return {16 + 219 * y, 128 + 224 * cb, 128 + 224 * cr};
}

Rgb sample(const PixelBuffer& picture, int x, int y) {
  const FourCC format = picture.format();
  if (!isYuv(format)) {
    const std::uint8_t* p = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0) + static_cast<std::size_t>(x) * 4;
    EXPECT_EQ(p[3], 0xff) << "alpha at " << x << "," << y;
    return {static_cast<double>(p[2]), static_cast<double>(p[1]), static_cast<double>(p[0])};
  }
  const bool wide = format == kPixelFormatX420;
  const int shift = format == kPixelFormat444v || format == kPixelFormat444f ? 0 : 1;
  const std::size_t bytes = wide ? 2 : 1;
  // 16-bit samples carry their value in the high bits; their high byte is the 8-bit value.
  const auto read = [&](const std::uint8_t* p) { return static_cast<double>(wide ? p[1] : p[0]); };
  const std::uint8_t* luma = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0) + static_cast<std::size_t>(x) * bytes;
  const std::uint8_t* chroma = picture.plane(1) + static_cast<std::size_t>(y >> shift) * picture.stride(1) +
                               static_cast<std::size_t>(x >> shift) * 2 * bytes;
  return {read(luma), read(chroma), read(chroma + bytes)};
}

void expectAt(const PixelBuffer& picture, int x, int y, Rgb rgb, const std::string& what) {
  const auto want = expected(picture.format(), rgb);
  const auto got = sample(picture, x, y);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], 4)
        << what << " at " << x << "," << y << " component " << c;
}

struct Case {
  std::string name;
  FourCC format;
  int width, height;
  bool scalesToFit, preservesAspectRatio;
  Placement where;
};

TEST(FrameScaler, PutsThePictureInPlaceWithBlackBars) {
  const Case cases[] = {
      {"BGRA same size", kPixelFormatBGRA, 64, 48, true, true, {0, 0, 64, 48}},
      {"BGRA scaled", kPixelFormatBGRA, 128, 96, true, true, {0, 0, 128, 96}},
      {"420v scaled", kPixelFormat420v, 128, 96, true, true, {0, 0, 128, 96}},
      {"420v pillarboxed", kPixelFormat420v, 160, 96, true, true, {16, 0, 128, 96}},
      {"420f letterboxed", kPixelFormat420f, 128, 160, true, true, {0, 32, 128, 96}},
      {"x420 pillarboxed", kPixelFormatX420, 160, 96, true, true, {16, 0, 128, 96}},
      {"444f on an odd pixel", kPixelFormat444f, 131, 96, true, true, {1, 0, 128, 96}},
      {"420v on an odd pixel", kPixelFormat420v, 138, 96, true, true, {5, 0, 128, 96}},
      {"420v stretched to an odd size", kPixelFormat420v, 65, 49, true, false, {0, 0, 65, 49}},
      {"444v at 1:1", kPixelFormat444v, 96, 64, false, true, {0, 0, 64, 48}},
      {"420v at 1:1", kPixelFormat420v, 96, 64, false, true, {0, 0, 64, 48}},
      {"BGRA at 1:1, cropped", kPixelFormatBGRA, 32, 24, false, true, {0, 0, 32, 24}},
  };
  const auto source = quadrantSource();
  x11::FrameScaler scaler;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = PixelBuffer::create(c.format, c.width, c.height);
    // Left over from an earlier frame: nothing of it may show.
    for (int plane = 0; plane < target.planeCount(); ++plane)
      std::memset(target.plane(plane), 0x5a, target.stride(plane) * static_cast<std::size_t>(target.planeHeight(plane)));
    CaptureConfiguration layout;
    layout.scalesToFit = c.scalesToFit;
    layout.preservesAspectRatio = c.preservesAspectRatio;
    ASSERT_TRUE(scaler.draw(source.data(), kSourceWidth, kSourceHeight, kSourceWidth * 4, layout, target));
    if (isYuv(c.format)) {
      EXPECT_EQ(target.attachments().fullRange, fullRange(c.format));
    }

    const auto& w = c.where;
    const double scaleX = c.scalesToFit ? static_cast<double>(w.width) / kSourceWidth : 1;
    const double scaleY = c.scalesToFit ? static_cast<double>(w.height) / kSourceHeight : 1;
    for (int q = 0; q < 4; ++q) {
      const int x = w.x + static_cast<int>(((q % 2) * 2 + 1) * kSourceWidth / 4 * scaleX);
      const int y = w.y + static_cast<int>(((q / 2) * 2 + 1) * kSourceHeight / 4 * scaleY);
      if (x < w.x + w.width && y < w.y + w.height) expectAt(target, x, y, kQuadrants[static_cast<std::size_t>(q)], "picture");
    }
    const Rgb black = {0, 0, 0};
    const int right = w.x + w.width;
    const int bottom = w.y + w.height;
    if (w.x > 0) expectAt(target, w.x / 2, c.height / 2, black, "left bar");
    if (right < c.width) expectAt(target, (right + c.width) / 2, c.height / 2, black, "right bar");
    if (w.y > 0) expectAt(target, c.width / 2, w.y / 2, black, "top bar");
    if (bottom < c.height) expectAt(target, c.width / 2, (bottom + c.height) / 2, black, "bottom bar");
    if (right < c.width || bottom < c.height) expectAt(target, c.width - 1, c.height - 1, black, "corner");
  }
}

TEST(FrameScaler, AnEmptySourceDrawsNothing) {
  const auto source = quadrantSource();
  x11::FrameScaler scaler;
  const auto target = PixelBuffer::create(kPixelFormatBGRA, 64, 48);
  EXPECT_FALSE(scaler.draw(source.data(), 0, 48, 0, CaptureConfiguration{}, target));
}

}  // namespace
}  // namespace zyl::platform
