/*
 * Checks how the player picks codec, size and bitrate for a native session from what the host
 * encodes and this device decodes. Each case fills an Ask with sensible defaults and changes what
 * it is about; outcome() passes it to selectMedia() and turns the choice or the error into a short
 * text to compare. The second test covers the checks that need no host: whether settings are
 * allowed at all, and whether a bitrate is below the standard for them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stream-core/desktop-session/tests/support/decode_row.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"

namespace {

using zyl::core::ZYLControlError;
using zyl::core::ZYLDeviceCodecProfile;
using zyl::core::ZYLDeviceCodecResult;
using zyl::core::ZYLLocalDesktopMediaError;
using Session = zyl::core::ZYLLocalDesktopSession;

// Each codec has one bit, used alike in the host's profiles and in the transport mask. The decoder
// rows name codecs by number instead, with 2, 3 and 4 for H.264, HEVC and AV1.
constexpr std::uint16_t kH264 = 0x2;
constexpr std::uint16_t kHEVC = 0x8;
constexpr std::uint16_t kAV1 = 0x100;
constexpr std::uint16_t kAll = kH264 | kHEVC | kAV1;

using zyl::core::test::decodeRow;

// This device decodes all three codecs at 1080p60 and 720p60 (H.264 also in
// its RTP High-profile test) and HEVC at 2160p60.
std::vector<ZYLDeviceCodecResult> decoders() {
  // Nine rows in all: three codecs at two sizes make six, then two H.264 rows of the RTP test and
  // one for HEVC at 2160p. The last exists so that an oversize profile is refused by the size
  // limit and not for want of a decoder.
  std::vector<ZYLDeviceCodecResult> rows;
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 720}})
    for (std::uint32_t codec : {2U, 3U, 4U}) rows.push_back(decodeRow(codec, width, height));
  rows.push_back(decodeRow(2, 1920, 1080, true));
  rows.push_back(decodeRow(2, 1280, 720, true));
  rows.push_back(decodeRow(3, 3840, 2160));
  return rows;
}

// The defaults permit nearly everything, so a case shows just what it restricts. The list of
// profiles starts empty; the cases with a target, rate or size that is too small leave it so and
// still get invalidResponse, which shows that those numbers are checked before candidates are
// sought.
struct Ask {
  std::vector<ZYLAppleLocalEncoderProfile> profiles;
  std::vector<ZYLDeviceCodecResult> decoderRows = decoders();
  std::int64_t fps = 60;
  std::optional<std::int64_t> bitrate;
  std::string codec = "auto";
  std::uint16_t transport = kAll;
  std::uint32_t route = 0;
  std::int64_t maxWidth = 1920;
  std::int64_t maxHeight = 1080;
  // In Mbit/s, like the bitrate and the profiles, whereas the chosen profile holds bit/s.
  std::int64_t maxRate = 100;
  bool automaticResolution = true;
  bool detectedEncoders = false;
};

// "h264 1920x1080 20" for a choice, else the error's name.
std::string outcome(const Ask& a) {
  // Besides giving the text, this checks on each successful choice what must hold for all of them:
  // the asked frame rate, 8 bits and low latency.
  try {
    const Session::MediaChoice choice =
        Session::selectMedia(a.profiles, a.decoderRows, a.fps, a.bitrate, a.codec, a.transport, a.route, a.maxWidth,
                             a.maxHeight, a.maxRate, a.automaticResolution, a.detectedEncoders);
    const ZYLCodecProfile& p = choice.media.profile;
    EXPECT_EQ(p.fps, a.fps);
    EXPECT_EQ(p.bitDepth, 8U);
    EXPECT_EQ(p.lowLatency, 1);
    // One sum checks four members at once; it is zero when HDR, 4:4:4, full range and the mode are
    // all off.
    EXPECT_EQ(p.hdr + p.chroma444 + choice.media.fullRange + choice.media.mode, 0);
    // The bitrate is divided down to whole Mbit/s, so 18000000 reads as "18".
    return choice.name + " " + std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
           std::to_string(p.bitrate / 1'000'000);
  } catch (const ZYLLocalDesktopMediaError& e) {
    return "bitrateLimit(" + std::to_string(e.megabits()) + ")";
  } catch (const ZYLControlError& e) {
    return e.kind() == ZYLControlError::Case::invalidRequest    ? "invalidRequest"
           : e.kind() == ZYLControlError::Case::invalidResponse ? "invalidResponse"
                                                                : "other";
  }
}

// The unknown mask is for codecs whose encoder support the host could not tell. It counts only
// when detectedEncoders is set.
ZYLAppleLocalEncoderProfile profile(std::uint32_t width, std::uint32_t height, std::uint32_t mbps,
                                    std::uint16_t supported, std::uint16_t unknown = 0) {
  return ZYLAppleLocalEncoderProfile{width, height, mbps, supported, unknown};
}

TEST(LocalDesktopMediaChoice, CandidatesFollowTheHostTheDecoderAndTheLimits) {
  struct Case {
    const char* name;
    Ask ask;
    std::string expected;
  };
  // Returns a changed copy of the defaults, so the cases do not affect each other.
  const auto with = [](auto change) {
    Ask a;
    change(a);
    return a;
  };
  const Case cases[] = {
      {"av1 asked of an H.264 and HEVC host",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 18, kH264 | kHEVC)};
         a.codec = "av1";
       }),
       "invalidRequest"},
      {"auto takes the better codec",
       with([](Ask& a) { a.profiles = {profile(1920, 1080, 18, kH264 | kHEVC)}; }), "hevc 1920x1080 18"},
      {"an oversize profile is no candidate",
       with([](Ask& a) {
         // The decoder and the bitrate of 50 would both permit this profile; only the limit of
         // 1920x1080 excludes it.
         a.profiles = {profile(3840, 2160, 18, kHEVC)};
         a.bitrate = 50;
       }),
       "invalidRequest"},
      {"an oversize profile leaves the one that fits",
       with([](Ask& a) {
         a.profiles = {profile(3840, 2160, 18, kHEVC), profile(1280, 720, 10, kHEVC)};
         a.bitrate = 50;
       }),
       "hevc 1280x720 10"},
      // Were it a candidate, only its bitrate would refuse it: bitrateLimit.
      {"a profile above the host's rate is no candidate",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 60, kHEVC)};
         a.bitrate = 80;
         a.maxRate = 50;
       }),
       "invalidRequest"},
      {"route 0 uses the plain H.264 decode row",
       with([](Ask& a) {
         // The two H.264 rows are not interchangeable: route 0 counts only the plain row and route
         // 1 only the RTP one, as these four cases show from both sides.
         a.profiles = {profile(1920, 1080, 20, kH264)};
         a.decoderRows = {decodeRow(2, 1920, 1080)};
       }),
       "h264 1920x1080 20"},
      {"route 1 needs the RTP High-profile row",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 20, kH264)};
         a.decoderRows = {decodeRow(2, 1920, 1080)};
         a.route = 1;
       }),
       "invalidRequest"},
      {"route 1 with the RTP High-profile row",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 20, kH264)};
         a.decoderRows = {decodeRow(2, 1920, 1080, true)};
         a.route = 1;
       }),
       "h264 1920x1080 20"},
      {"route 0 does not count the RTP test's row",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 20, kH264)};
         a.decoderRows = {decodeRow(2, 1920, 1080, true)};
       }),
       "invalidRequest"},
      {"a decode row at another frame rate",
       with([](Ask& a) {
         // The only decoder row is for 60 frames, so it proves nothing about 30.
         a.profiles = {profile(1920, 1080, 20, kH264)};
         a.decoderRows = {decodeRow(2, 1920, 1080)};
         a.fps = 30;
       }),
       "invalidRequest"},
      {"the transport lacks the codec",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 18, kHEVC)};
         a.transport = kH264;
       }),
       "invalidRequest"},
      {"unknown encoder support without detected encoders",
       with([](Ask& a) { a.profiles = {profile(1920, 1080, 18, 0, kHEVC)}; }), "invalidRequest"},
      {"unknown encoder support with detected encoders",
       with([](Ask& a) {
         a.profiles = {profile(1920, 1080, 18, 0, kHEVC)};
         a.detectedEncoders = true;
       }),
       "hevc 1920x1080 18"},
      {"bitrate 8 under 20 Mbit/s profiles",
       with([](Ask& a) {
         // Both profiles need 20 and the user allows 8, so the bitrate is the only obstacle. The
         // error then carries the 8 instead of being a general refusal.
         a.profiles = {profile(1920, 1080, 20, kHEVC), profile(1280, 720, 20, kHEVC)};
         a.bitrate = 8;
       }),
       "bitrateLimit(8)"},
      {"the same host with automatic bitrate",
       with([](Ask& a) { a.profiles = {profile(1920, 1080, 20, kHEVC), profile(1280, 720, 20, kHEVC)}; }),
       "invalidRequest"},
      {"bitrate 150 targets the host's 100",
       with([](Ask& a) {
         // The target is the smaller of the two, min(150, 100) = 100, which the profile just
         // meets.
         a.profiles = {profile(1920, 1080, 100, kHEVC)};
         a.bitrate = 150;
       }),
       "hevc 1920x1080 100"},
      {"a target below 3", with([](Ask& a) { a.bitrate = 2; }), "invalidResponse"},
      {"a host rate below 3", with([](Ask& a) { a.maxRate = 2; }), "invalidResponse"},
      {"a size limit below 2", with([](Ask& a) { a.maxHeight = 1; }), "invalidResponse"},
      {"a frame rate beyond 32 bits",
       with([](Ask& a) {
         // Cut to 32 bits this would be 60 and would match the decoder rows, so a conversion
         // without a range check would wrongly succeed.
         a.profiles = {profile(1920, 1080, 18, kHEVC)};
         a.fps = 4'294'967'296 + 60;
       }),
       "invalidRequest"},
      {"a host rate beyond 32 bits of bit/s",
       with([](Ask& a) {
         // 4295 Mbit/s is 4295000000 bit/s, just above the 32-bit maximum of 4294967295; 4294
         // would still fit.
         a.profiles = {profile(1920, 1080, 18, kHEVC)};
         a.maxRate = 4'295;
       }),
       "invalidRequest"},
      {"a size limit beyond 32 bits",
       with([](Ask& a) {
         // Cut to 32 bits this would be 1920, a limit the profile fits.
         a.profiles = {profile(1920, 1080, 18, kHEVC)};
         a.maxWidth = 4'294'967'296 + 1920;
       }),
       "invalidRequest"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.ask), c.expected) << c.name;
}

TEST(LocalDesktopMediaChoice, StaticChecksOfTheSettings) {
  // The same size and rate are tried with two codecs, so the difference lies in the codec's own
  // limit: H.264 is refused at 2160p60 and at 1080p120, HEVC is allowed at both.
  EXPECT_FALSE(Session::videoSettingsAllowed(3840, 2160, 60, "h264", false));
  EXPECT_TRUE(Session::videoSettingsAllowed(3840, 2160, 60, "hevc", false));
  EXPECT_FALSE(Session::videoSettingsAllowed(1920, 1080, 120, "h264", false));
  EXPECT_TRUE(Session::videoSettingsAllowed(1920, 1080, 120, "hevc", false));
  EXPECT_FALSE(Session::videoSettingsAllowed(1920, 1080, 60, "h264", true));
  // "auto" passes where "h264" fails, because one codec able to meet the settings is enough.
  EXPECT_TRUE(Session::videoSettingsAllowed(1920, 1080, 60, "auto", true));
  // A width beyond 32 bits is held to the largest, never wrapped to 1920.
  EXPECT_FALSE(Session::videoSettingsAllowed(4'294'967'296 + 1920, 1080, 60, "hevc", false));
  EXPECT_FALSE(Session::videoSettingsAllowed(-1920, 1080, 60, "hevc", false));

  // A bitrate equal to the standard is not below it, as 18 shows. 2 and 101 give false on both
  // settings, although 2 is less than each standard: values outside the range are not judged here.
  struct Case {
    std::int64_t bitrate;
    bool nativeOnly;
    bool expected;
  };
  // 1080p60 HEVC: standard 18 natively, 16 on the smart route, 8 on the third.
  const Case cases[] = {{15, true, true}, {18, true, false}, {10, false, false}, {7, false, true},
                        {2, true, false}, {101, true, false}, {2, false, false}, {101, false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Session::bitrateBelowStandard(1920, 1080, 60, c.bitrate, "hevc", false, c.nativeOnly), c.expected)
        << c.bitrate << (c.nativeOnly ? " native only" : " all routes");
  // No codec the policy allows at that size: no standard, so never below it.
  EXPECT_FALSE(Session::bitrateBelowStandard(3840, 2160, 60, 3, "h264", false, false));
  // "auto" compares against every allowed codec: AV1's 6 on the third route is the lowest.
  EXPECT_TRUE(Session::bitrateBelowStandard(1920, 1080, 60, 5, "auto", false, false));
  // 5 is below the lowest standard and 6 is equal to it, so the pair fixes the boundary exactly.
  EXPECT_FALSE(Session::bitrateBelowStandard(1920, 1080, 60, 6, "auto", false, false));
  // With native routes only, the boundary moves to 15. That is under HEVC's 18, so "auto" again
  // takes the lowest standard among the allowed codecs.
  EXPECT_TRUE(Session::bitrateBelowStandard(1920, 1080, 60, 14, "auto", false, true));
  EXPECT_FALSE(Session::bitrateBelowStandard(1920, 1080, 60, 15, "auto", false, true));
}

}  // namespace
