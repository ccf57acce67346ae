/*
 * Pins the standard bitrate, the automatic bitrate table and the product rule to literal values.
 * The expected bitrates are written out again as text instead of being read from the rates array,
 * so a changed cell there fails here. Most rows start from one well-formed selection and alter
 * what they are about. The product test checks the mask and the reason of the same selection side
 * by side, since the two treat an automatic codec differently.
 */
#include "smart-bridge/media/media_rules.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/media/zyl_media.h"

namespace {

// The baseline is 8 bit at 20 Mbit/s with low latency on and HDR, 4:4:4 and full range off. The
// profile is filled by position, so a reordered record would change the meaning of these values.
ZYLMediaSelection selection(std::uint32_t codec, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                            std::uint32_t mode = 0) {
  ZYLMediaSelection s{};
  s.codec = codec;
  s.mode = mode;
  s.profile = {width, height, fps, 8, 20'000'000, 1, 0, 0};
  return s;
}

TEST(MediaRules, StandardBitrate) {
  struct Case {
    std::uint32_t width, height, fps, mbps;
  };
  // Sizes sit on both sides of tier limits: 640x360 is exactly 230,400 pixels and stays at tier 3,
  // 641x360 moves to 6. At 59 fps 20 * 59 / 60 rounds down to 19. 640x360 at 1 fps computes 0 and
  // is raised to 3; 3840x2160 at 120 computes 160 and is lowered to 100.
  const Case cases[] = {
      {1920, 1080, 60, 20}, {640, 360, 1, 3},     {3840, 2160, 120, 100}, {640, 360, 60, 3},
      {641, 360, 60, 6},    {1280, 720, 60, 12},  {1281, 720, 60, 20},    {2560, 1440, 60, 45},
      {2561, 1440, 60, 80}, {1920, 1080, 30, 10}, {1920, 1080, 59, 19},   {3840, 2160, 75, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zyl::video::standard_bitrate(c.width, c.height, c.fps), c.mbps)
        << c.width << "x" << c.height << "@" << c.fps;
}

// The automatic bitrate table as written down for the product: per size row
// and frame-rate class, "h264/hevc/av1" for local native, local smart, internet.
TEST(MediaRules, AutomaticBitrateAtEachRowsOwnSizeIsTheTableValue) {
  struct Row {
    std::uint32_t width, height, fps;
    const char* routes[3];
  };
  // Each row uses its class's reference frame rate, where own and reference bitrate are equal and
  // cancel out, leaving the bare table value. Even 3840x2160 at 120 works, as both are clamped to
  // 100.
  const Row rows[] = {
      {1280, 720, 30, {"8/6/5", "7/4/3", "3/3/3"}},
      {1280, 720, 60, {"12/10/8", "12/8/6", "6/4/3"}},
      {1280, 720, 120, {"0/16/14", "0/12/10", "0/6/5"}},
      {1920, 1080, 30, {"14/10/8", "14/9/7", "7/4/3"}},
      {1920, 1080, 60, {"20/18/15", "20/16/13", "12/8/6"}},
      {1920, 1080, 120, {"0/30/25", "0/25/20", "0/12/10"}},
      {2560, 1440, 30, {"0/22/18", "0/17/14", "0/8/6"}},
      {2560, 1440, 60, {"0/40/35", "0/28/23", "0/13/11"}},
      {2560, 1440, 120, {"0/70/60", "0/40/33", "0/20/16"}},
      {3840, 2160, 30, {"0/40/35", "0/30/25", "0/16/13"}},
      {3840, 2160, 60, {"0/70/60", "0/45/38", "0/28/23"}},
      {3840, 2160, 120, {"0/90/80", "0/75/60", "0/45/38"}},
  };
  for (const auto& row : rows) {
    for (std::uint32_t route = 0; route < 3; ++route) {
      std::istringstream values(row.routes[route]);
      // The order has to follow the text, H.264 first; the codecs array of the header runs the
      // other way.
      for (const std::uint32_t codec : {zyl::video::h264, zyl::video::hevc, zyl::video::av1}) {
        std::uint32_t expected = 0;
        values >> expected;
        // Skips the slash, at which the number extraction stopped. After the third number there is
        // nothing left to skip, and the next route starts with a new stream.
        values.ignore(1);
        const auto s = selection(codec, row.width, row.height, row.fps);
        EXPECT_EQ(ZYLMediaAutoBitrate(route, &s), expected)
            << row.width << "x" << row.height << "@" << row.fps << " route " << route << " codec " << codec;
      }
    }
  }
}

TEST(MediaRules, AutomaticBitrateScalesAndRefuses) {
  struct Case {
    const char* name;
    std::uint32_t route;
    ZYLMediaSelection s;
    std::uint32_t mbps;
  };
  // HEVC 1600x900 at 50 fps falls into the 1920x1080 row with rate 16; own is 20 * 50 / 60 = 16,
  // the reference 20, and 16 * 16 / 20 gives 12. The AV1 row at 24 fps has rate 3, own 3 and
  // reference 6, so it computes 1 and the clamp lifts it to 3. The rows expecting 0 return before
  // any clamp.
  const Case cases[] = {
      {"h264 1080p30 internet", 2, selection(zyl::video::h264, 1920, 1080, 30), 7},
      {"portrait uses the same row", 2, selection(zyl::video::h264, 1080, 1920, 30), 7},
      {"hevc 1600x900@50 local smart", 1, selection(zyl::video::hevc, 1600, 900, 50), 12},
      {"below the floor", 2, selection(zyl::video::av1, 640, 360, 24), 3},
      {"av1 4096x2160: no row", 0, selection(zyl::video::av1, 4096, 2160, 60), 0},
      {"h264 above 60", 0, selection(zyl::video::h264, 1280, 720, 61), 0},
      {"route 3", 3, selection(zyl::video::hevc, 1920, 1080, 60), 0},
      {"automatic codec", 0, selection(zyl::video::automatic, 1920, 1080, 60), 0},
      {"zero fps", 0, selection(zyl::video::hevc, 1920, 1080, 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ZYLMediaAutoBitrate(c.route, &c.s), c.mbps) << c.name;
  EXPECT_EQ(ZYLMediaAutoBitrate(0, nullptr), 0u);
}

TEST(MediaRules, ProductRule) {
  using namespace zyl::video;
  struct Case {
    const char* name;
    ZYLMediaSelection s;
    std::uint16_t mask;
    // 0 is admitted, 1 is malformed or without a single named codec, 2 is well formed but outside
    // that codec's limits.
    std::uint32_t reason;
  };
  // The selection is taken by value, so editing the shared automatic selection for one row leaves
  // it intact for the others.
  const auto edit = [](ZYLMediaSelection s, auto change) {
    change(s);
    return s;
  };
  // An automatic codec gets a mask but also reason 1, because the reason function accepts named
  // codecs only.
  const auto any = selection(automatic, 1920, 1080, 60);
  // 0x10A is 0x100 for AV1, 0x008 for HEVC and 0x002 for H.264; with HDR the H.264 bit drops out
  // and 0x108 remains. A width of 3842 is well formed and gives reason 2, while a width of 0 is
  // malformed and gives 1. The last row shows that 4:4:4 and full range do not affect admission.
  const Case cases[] = {
      {"any codec at 1080p60", any, 0x10A, 1},
      {"h264 at 1080p60", selection(h264, 1920, 1080, 60), 0x002, 0},
      {"h264 portrait", selection(h264, 1080, 1920, 60), 0x002, 0},
      {"h264 at 61 fps", selection(h264, 1920, 1080, 61), 0, 2},
      {"h264 at 1440p", selection(h264, 2560, 1440, 30), 0, 2},
      {"h264 with HDR", edit(selection(h264, 1920, 1080, 60), [](auto& s) { s.profile.bitDepth = 10, s.profile.hdr = 1; }),
       0, 2},
      {"h264 at 10 bit", edit(selection(h264, 1920, 1080, 60), [](auto& s) { s.profile.bitDepth = 10; }), 0, 2},
      {"any codec at 10 bit with HDR",
       edit(any, [](auto& s) { s.profile.bitDepth = 10, s.profile.hdr = 1; }), 0x108, 1},
      {"hevc at 2160p120", selection(hevc, 3840, 2160, 120), 0x008, 0},
      {"hevc uncapped", selection(hevc, 1920, 1080, 60, 1), 0, 2},
      {"hevc at 121 fps", selection(hevc, 1920, 1080, 121), 0, 2},
      {"av1 uncapped at 240", selection(av1, 1920, 1080, 240, 1), 0x100, 0},
      {"any codec uncapped at 240", selection(automatic, 1920, 1080, 240, 1), 0x100, 1},
      {"any codec normal at 144", selection(automatic, 1920, 1080, 144), 0, 1},
      {"av1 wider than 3840", selection(av1, 3842, 2160, 60), 0, 2},
      {"unrecognised codec", selection(1, 1920, 1080, 60), 0, 1},
      {"codec 5", selection(5, 1920, 1080, 60), 0, 1},
      {"mode 2", selection(av1, 1920, 1080, 60, 2), 0, 1},
      {"bit depth 12", edit(any, [](auto& s) { s.profile.bitDepth = 12; }), 0, 1},
      {"HDR at 8 bit", edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.profile.hdr = 1; }), 0, 1},
      {"low latency 2", edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.profile.lowLatency = 2; }), 0, 1},
      {"chroma444 2", edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.profile.chroma444 = 2; }), 0, 1},
      {"full range 2", edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.fullRange = 2; }), 0, 1},
      {"bitrate 0", edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.profile.bitrate = 0; }), 0, 1},
      {"bitrate above 100 Mbit/s",
       edit(selection(av1, 1920, 1080, 60), [](auto& s) { s.profile.bitrate = 100'000'001; }), 0, 1},
      {"width 0", selection(av1, 0, 1080, 60), 0, 1},
      {"fps 1001 uncapped", selection(av1, 1920, 1080, 1001, 1), 0, 1},
      {"flags set", edit(selection(hevc, 1920, 1080, 60), [](auto& s) { s.profile.chroma444 = 1, s.fullRange = 1; }),
       0x008, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZYLMediaProductMask(&c.s), c.mask) << c.name;
    EXPECT_EQ(ZYLMediaProductReason(&c.s), c.reason) << c.name;
  }
  // Null counts as malformed: no codec in the mask, and reason 1.
  EXPECT_EQ(ZYLMediaProductMask(nullptr), 0);
  EXPECT_EQ(ZYLMediaProductReason(nullptr), 1u);
}

}  // namespace
