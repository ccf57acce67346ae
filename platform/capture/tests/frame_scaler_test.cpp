// The scaler against a source of four known colours: each target format
// and placement gets the colours in place and black bars, whatever the
// target held before.
#include "platform/capture/impl/frame_scaler.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

using x11::Placement;

// Each colour fills 32 by 24 pixels, and the 4:3 shape decides which targets below need bars.
constexpr int kSourceWidth = 64;
constexpr int kSourceHeight = 48;
using Rgb = std::array<double, 3>;
// Top left, top right, bottom left, bottom right.
constexpr std::array<Rgb, 4> kQuadrants = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

// Builds tightly packed BGRA rows with one flat colour per quadrant, so a point at a quadrant's
// centre is far from any edge that scaling blurs.
std::vector<std::uint8_t> quadrantSource() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4);
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceWidth; ++x) {
      // The lower half adds 2 and the right half 1: pixel (40, 30) takes entry 3, white.
      const auto& rgb = kQuadrants[(y >= kSourceHeight / 2 ? 2 : 0) + (x >= kSourceWidth / 2 ? 1 : 0)];
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSourceWidth + static_cast<std::size_t>(x)) * 4];
      // The colours are listed as R, G, B, the pixels stored as B, G, R, hence the swapped
      // indices.
      p[0] = static_cast<std::uint8_t>(rgb[2]);
      p[1] = static_cast<std::uint8_t>(rgb[1]);
      p[2] = static_cast<std::uint8_t>(rgb[0]);
      p[3] = 0xff;
    }
  return pixels;
}

bool isYuv(FourCC format) { return format != kPixelFormatBGRA; }
// Other YUV formats count as video range, x420 included.
bool fullRange(FourCC format) { return format == kPixelFormat420f || format == kPixelFormat444f; }

// What a pixel of this colour reads as: R, G, B for BGRA; Y, Cb, Cr (BT.709,
// 8-bit scale) otherwise.
Rgb expected(FourCC format, Rgb rgb) {
  if (!isYuv(format)) return rgb;
  const double r = rgb[0] / 255, g = rgb[1] / 255, b = rgb[2] / 255;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556;
  const double cr = (r - y) / 1.5748;
  // Pure red has cr = 0.5, so 128 + 127.5 = 255.5 must be capped at 255. The lowest value is 0.5,
  // so no lower limit is needed.
  if (fullRange(format)) return {255 * y, std::min(255.0, 128 + 255 * cb), std::min(255.0, 128 + 255 * cr)};
  // White gives 235, 128, 128 and black 16, 128, 128, so a bar of zero bytes would not pass as
  // black.
  return {16 + 219 * y, 128 + 224 * cb, 128 + 224 * cr};
}

// Reads one pixel back in the component order of expected(), with x and y in luma pixels whatever
// the chroma resolution.
Rgb sample(const PixelBuffer& picture, int x, int y) {
  const FourCC format = picture.format();
  if (!isYuv(format)) {
    const std::uint8_t* p = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0) + static_cast<std::size_t>(x) * 4;
    // Checked for the bars as well as the picture, so black has to be opaque too.
    EXPECT_EQ(p[3], 0xff) << "alpha at " << x << "," << y;
    return {static_cast<double>(p[2]), static_cast<double>(p[1]), static_cast<double>(p[0])};
  }
  const bool wide = format == kPixelFormatX420;
  // Halves both chroma coordinates unless the format is 4:4:4. Pixel (33, 21) in 420v reads chroma
  // row 10 and pair 16, which starts at byte 32.
  const int shift = format == kPixelFormat444v || format == kPixelFormat444f ? 0 : 1;
  // An x420 sample has its low byte first, so the high byte is the second; leaving the low one out
  // costs less than one level.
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
  // Four levels leave room for the scaling filter and rounding, yet are far too few to confuse two
  // of the colours or accept the old fill as black.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], 4)
        << what << " at " << x << "," << y << " component " << c;
}

struct Case {
  std::string name;
  FourCC format;
  int width, height;
  bool scalesToFit, preservesAspectRatio;
  // Written out by hand and not taken from placeSource(), so the test checks the placement as well
  // as the colours.
  Placement where;
};

TEST(FrameScaler, PutsThePictureInPlaceWithBlackBars) {
  // Fitting takes the smaller of the two ratios: 160x96 allows 2.5 across and 2 down, so the
  // picture is 128x96 and 32 spare columns split into 16 and 16. At width 131 the 3 spare columns
  // split into 1 and 2. At 138 the picture starts at column 5, in the middle of a chroma pair. At
  // 1:1 it sits in the top left corner.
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
  // One scaler serves all the cases, so whatever it keeps from one size or format must not disturb
  // the next.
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
    // Asserted, because after a failed draw the target would hold only the fill and each later
    // check would fail for that one reason.
    ASSERT_TRUE(scaler.draw(source.data(), kSourceWidth, kSourceHeight, kSourceWidth * 4, layout, target));
    if (isYuv(c.format)) {
      EXPECT_EQ(target.attachments().fullRange, fullRange(c.format));
    }

    const auto& w = c.where;
    // At 1:1 the factor must be 1 and not the ratio: the cropped case is 32 wide, and 32 / 64
    // would wrongly look for a shrunken picture.
    const double scaleX = c.scalesToFit ? static_cast<double>(w.width) / kSourceWidth : 1;
    const double scaleY = c.scalesToFit ? static_cast<double>(w.height) / kSourceHeight : 1;
    for (int q = 0; q < 4; ++q) {
      // The quadrant centres lie at columns 16 and 48 and rows 12 and 36 of the source. In the
      // pillarboxed 160x96 target, scaled by 2 and moved by 16, the columns become 48 and 112.
      const int x = w.x + static_cast<int>(((q % 2) * 2 + 1) * kSourceWidth / 4 * scaleX);
      const int y = w.y + static_cast<int>(((q / 2) * 2 + 1) * kSourceHeight / 4 * scaleY);
      // A centre that was cropped away is skipped: in the 32x24 target only the first, at (16,
      // 12), is left.
      if (x < w.x + w.width && y < w.y + w.height) expectAt(target, x, y, kQuadrants[static_cast<std::size_t>(q)], "picture");
    }
    const Rgb black = {0, 0, 0};
    const int right = w.x + w.width;
    const int bottom = w.y + w.height;
    // Bars are probed in their middle: with 16 columns on each side of 160, at columns 8 and 152.
    // A bar of one column is probed at column 0.
    if (w.x > 0) expectAt(target, w.x / 2, c.height / 2, black, "left bar");
    if (right < c.width) expectAt(target, (right + c.width) / 2, c.height / 2, black, "right bar");
    if (w.y > 0) expectAt(target, c.width / 2, w.y / 2, black, "top bar");
    if (bottom < c.height) expectAt(target, c.width / 2, (bottom + c.height) / 2, black, "bottom bar");
    // The last pixel is probed as well, since a fill that stops short of the final row or column
    // would miss it while the middle of the bar is black.
    if (right < c.width || bottom < c.height) expectAt(target, c.width - 1, c.height - 1, black, "corner");
  }
}

TEST(FrameScaler, AnEmptySourceDrawsNothing) {
  const auto source = quadrantSource();
  x11::FrameScaler scaler;
  const auto target = PixelBuffer::create(kPixelFormatBGRA, 64, 48);
  // The pixel pointer is valid and the target usable, so the zero width alone has to make draw()
  // refuse.
  EXPECT_FALSE(scaler.draw(source.data(), 0, 48, 0, CaptureConfiguration{}, target));
}

// A smooth picture (under one level per pixel at the larger sizes, so that
// chroma filters of the same centre agree), or one saturated colour.
std::vector<std::uint8_t> testSource(int width, int height, bool saturated) {
  // Rows are packed without padding, which referenceNV12() relies on when it steps by width * 4.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
      // Blue climbs 200 levels across the width: about 0.1 per pixel at 1920, but 40 at width 5.
      // The saturated picture is pure blue, which drives full-range Cb to its upper limit.
      p[0] = saturated ? 255 : static_cast<std::uint8_t>(30 + 200 * x / width);
      p[1] = saturated ? 0 : static_cast<std::uint8_t>(220 - 180 * y / height);
      p[2] = saturated ? 0 : static_cast<std::uint8_t>(90 + 100 * (x + y) / (width + height));
      p[3] = 0;  // as X leaves it
    }
  return pixels;
}

// The reference: libswscale's BT.709 conversion of the whole target, built
// as opaque black with the picture at `place`. libswscale pairs an odd last
// column with memory past the row; the reference repeats that column, as
// the conversion under test does.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> referenceNV12(const std::vector<std::uint8_t>& source,
                                                                              int width, int targetWidth,
                                                                              int targetHeight, Placement place,
                                                                              bool full) {
  // A target 7 wide gets a canvas 8 wide, and one with an even width stays as it is.
  const int evenWidth = targetWidth + targetWidth % 2;
  const auto canvasStride = static_cast<std::size_t>(evenWidth) * 4;
  std::vector<std::uint8_t> canvas(canvasStride * static_cast<std::size_t>(targetHeight), 0);
  // The canvas starts as zeros; setting each fourth byte makes that opaque black, so only the
  // picture remains to be copied in.
  for (std::size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 0xff;
  for (int row = 0; row < place.height; ++row) {
    std::uint8_t* line = &canvas[static_cast<std::size_t>(place.y + row) * canvasStride];
    // Copies pixels without scaling, so the placed width must not exceed the source's; the caller
    // asserts that they are equal.
    std::memcpy(line + static_cast<std::size_t>(place.x) * 4, &source[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4],
                static_cast<std::size_t>(place.width) * 4);
  }
  if (evenWidth != targetWidth)
    for (int row = 0; row < targetHeight; ++row) {
      std::uint8_t* line = &canvas[static_cast<std::size_t>(row) * canvasStride];
      std::memcpy(line + static_cast<std::size_t>(targetWidth) * 4, line + static_cast<std::size_t>(targetWidth - 1) * 4, 4);
    }
  // Input and output have the same size, so only the colour conversion and the chroma averaging
  // are at work here.
  SwsContext* context = sws_getContext(evenWidth, targetHeight, AV_PIX_FMT_BGRA, evenWidth, targetHeight,
                                       AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The input counts as full range and the output as the case asks. Brightness 0 with contrast and
  // saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours unadjusted.
  sws_setColorspaceDetails(context, bt709, 1, bt709, full ? 1 : 0, 0, 1 << 16, 1 << 16);
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(evenWidth) * static_cast<std::size_t>(targetHeight) + 64);
  std::vector<std::uint8_t> chroma(static_cast<std::size_t>(evenWidth) * static_cast<std::size_t>((targetHeight + 1) / 2) + 64);
  const std::uint8_t* sourcePlanes[] = {canvas.data()};
  const int sourceStrides[] = {evenWidth * 4};
  std::uint8_t* planes[] = {luma.data(), chroma.data()};
  // Half as many chroma pairs as pixels, two bytes each, make a chroma row as long as a luma row.
  const int strides[] = {evenWidth, evenWidth};
  sws_scale(context, sourcePlanes, sourceStrides, 0, targetHeight, planes, strides);
  sws_freeContext(context);
  return {luma, chroma};
}

struct ConversionCase {
  int width, height;              // source, drawn 1:1
  int targetWidth, targetHeight;  // wider: side bars, the picture in the middle
};

TEST(FrameScaler, ConvertsLikeTheReferenceWithinOneLevel) {
  // Source and target heights agree in each case, so bars appear only at the sides. A picture 5
  // wide in 7 starts at column 1, where a chroma pair straddles bar and picture.
  const ConversionCase cases[] = {
      {1, 1, 1, 1},          {3, 2, 3, 2},           {1366, 768, 1366, 768}, {1920, 1080, 1920, 1080},
      {2560, 1440, 2560, 1440}, {1366, 768, 1920, 768}, {5, 3, 7, 3},          {4, 2, 9, 2},
  };
  x11::FrameScaler scaler;
  for (const bool full : {false, true})
    for (const bool saturated : {false, true})
      for (const auto& c : cases) {
        // A few pixels wide, a gradient is steep: the filters' shapes differ there.
        if (!saturated && c.width < 64) continue;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight) + (full ? " full" : " video") +
                     (saturated ? " saturated" : " smooth"));
        const auto source = testSource(c.width, c.height, saturated);
        const auto target = PixelBuffer::create(full ? kPixelFormat420f : kPixelFormat420v, c.targetWidth, c.targetHeight);
        CaptureConfiguration layout;
        // Only the fitting mode centres the picture, so it is on where there are bars. It still
        // does not scale: 768 rows in 768 hold the factor at 1 although 1920 columns would allow
        // more.
        layout.scalesToFit = c.width != c.targetWidth;
        const auto place = x11::placeSource(c.width, c.height, c.targetWidth, c.targetHeight, layout.scalesToFit, true);
        // The reference copies pixels one to one, so a scaled placement would make the comparison
        // meaningless and the copy run past its rows.
        ASSERT_EQ(place.width, c.width);  // never scaled
        ASSERT_TRUE(scaler.draw(source.data(), c.width, c.height, static_cast<std::size_t>(c.width) * 4, layout, target));
        const auto [luma, chroma] = referenceNV12(source, c.width, c.targetWidth, c.targetHeight, place, full);
        // The row length of both reference planes; the target's own rows are stepped by its stride
        // instead.
        const int evenWidth = c.targetWidth + c.targetWidth % 2;

        int worst = 0;
        const auto compare = [&](int plane, int rows, int bytes) {
          for (int y = 0; y < rows; ++y)
            for (int x = 0; x < bytes; ++x) {
              const int got = target.plane(plane)[static_cast<std::size_t>(y) * target.stride(plane) + static_cast<std::size_t>(x)];
              const int want = (plane == 0 ? luma : chroma)[static_cast<std::size_t>(y) * static_cast<std::size_t>(evenWidth) +
                                                            static_cast<std::size_t>(x)];
              // Both values are widened to int first, so the difference may be negative.
              worst = std::max(worst, std::abs(got - want));
            }
        };
        // Luma stops at the true width, leaving out the column repeated in the reference. Chroma
        // runs to the even width, because the last odd column has a full pair: 8 bytes a row for a
        // target 7 wide.
        compare(0, c.targetHeight, c.targetWidth);
        compare(1, (c.targetHeight + 1) / 2, evenWidth);
        EXPECT_LE(worst, 1);
      }
}

}  // namespace
}  // namespace zyl::platform
