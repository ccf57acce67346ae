/*
 * Checks how one native streaming profile is chosen from a request, probe rows for encoder and
 * decoder, the display, and a player's settings. Each case edits a default Selection, whose run()
 * packs the decoder rows into receiver evidence and calls select. The result is either a codec
 * with its profile or a mediaUnavailable error. Without a player the choice may fall back to
 * smaller or unverified candidates, while a player's fixed values are strict. A last test covers
 * what else the choice carries: generations, decoder profile and unavailable encoder properties.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/protocol/tests/support/thrown_error.hpp"

namespace zyl::core {
namespace {

using C = ZYLVideoEncoderCodec;

// Starts from the standard profile, so a case differs from the default request only in the values
// it names. The default bitrate is also that of the standard profile.
ZYLDeviceCodecProfile at(std::int64_t width, std::int64_t height, std::int64_t fps,
                         std::int64_t bitrate = 20'000'000) {
  auto profile = ZYLDeviceCodecProfile::standard();
  profile.width = width;
  profile.height = height;
  profile.fps = fps;
  profile.bitrate = bitrate;
  return profile;
}

ZYLDeviceCodecResult encodeRow(std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                               const char* support = "Supported", std::vector<std::string> unavailable = {}) {
  return {codec, "Encode", support, "probed", profile, std::move(unavailable), std::nullopt};
}

ZYLDeviceCodecResult decodeRow(std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                               const char* support = "Supported") {
  // Decode rows are stored in decoder form, as the probe plan produces them; encode rows keep the
  // full profile.
  return {codec, "Decode", support, "decoded", profile.decoderProfile(), {}, std::nullopt};
}

// A player's settings with a fixed or automatic size and bitrate.
ZYLReceiverStreamingSettings player(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t mbps,
                                    const char* codec, bool automatic = false) {
  ZYLReceiverStreamingSettings settings;
  settings.width = width;
  settings.height = height;
  settings.framesPerSecond = fps;
  // Megabits here, but bits per second in a profile, so 10 becomes 10,000,000. The 4,295 case is
  // chosen for this conversion: 4,295,000,000 is past 2^32 and would wrap to 32,704 in 32 bits,
  // which would look like a small, acceptable bitrate. It has to be refused instead.
  settings.bitrateMbps = mbps;
  // One argument drives both flags; no case here mixes an automatic size with a fixed bitrate.
  settings.automaticResolution = automatic;
  settings.automaticBitrate = automatic;
  settings.codec = codec;
  return settings;
}

// The defaults describe a 1080p60 request on a 1080p display at 60 Hz, with no probe rows and no
// player. This combination succeeds, so a failing case fails because of its own edit.
struct Selection {
  std::optional<C> codec;
  ZYLDeviceCodecProfile requested = ZYLDeviceCodecProfile::standard();
  std::vector<ZYLDeviceCodecResult> encoders;
  std::vector<ZYLDeviceCodecResult> decoders;
  std::int64_t displayWidth = 1920;
  std::int64_t displayHeight = 1080;
  // Zero or less is a matter of degree, not of form: the table accepts a negative rate as unknown
  // but refuses NaN and infinity.
  double refreshRate = 60;
  std::optional<ZYLReceiverStreamingSettings> player;

  ZYLIOSNativeProfile run() const {
    // The generation texts for decoder and encoder differ, so a mix-up of the two would show in
    // the last test.
    const ZYLIOSReceiverEvidence receiver{1, "dec-3", decoders, "auto"};
    return ZYLIOSNativeProfile::select(codec, requested, "enc-9", encoders, receiver, displayWidth, displayHeight,
                                       refreshRate, player);
  }
};

struct Chosen {
  C codec;
  ZYLDeviceCodecProfile profile;
};

TEST(IOSNativeProfileSelection, ChoiceTable) {
  // Returns an edited copy of the defaults, which keeps each table entry down to what is special
  // about it.
  const auto base = [](auto edit) {
    Selection selection;
    edit(selection);
    return selection;
  };
  // Shared by two cases that differ only in the unlock flag. With it, 120 fps is granted although
  // the display stays at the default 60 Hz.
  const auto unlocked = [] {
    auto settings = player(1280, 720, 120, 10, "hevc");
    settings.unlockFrameRate = true;
    return settings;
  }();
  struct Case {
    const char* label;
    Selection selection;
    std::optional<Chosen> chosen;  // nothing: mediaUnavailable
  } cases[] = {
      {"no player and no evidence: the request, unverified, HEVC first", base([](auto&) {}),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"the codec argument wins over HEVC", base([](auto& s) { s.codec = C::h264; }),
       Chosen{C::h264, at(1920, 1080, 60)}},
      {"an unsupported decode row counts only under player rules",
       base([](auto& s) { s.decoders = {decodeRow(3, at(1920, 1080, 60), "Unsupported")}; }),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"a display smaller than the request: a ladder step",
       base([](auto& s) { s.displayWidth = 1280, s.displayHeight = 720; }), Chosen{C::hevc, at(1280, 720, 60)}},
      {"a portrait display of the same size fits", base([](auto& s) { s.displayWidth = 1080, s.displayHeight = 1920; }),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"120 fps on a 60 Hz display: 60", base([](auto& s) { s.requested = at(1920, 1080, 120); }),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"120 fps on a 120 Hz display: HEVC at 120",
       base([](auto& s) { s.requested = at(1920, 1080, 120), s.refreshRate = 120; }),
       Chosen{C::hevc, at(1920, 1080, 120)}},
      // In millihertz it would pass 2^32 and wrap to 4 unless it is held to 1,000 Hz first.
      {"a refresh rate above 1,000 Hz is held there",
       base([](auto& s) { s.requested = at(1920, 1080, 120), s.refreshRate = 4'294'967.3; }),
       Chosen{C::hevc, at(1920, 1080, 120)}},
      {"a negative refresh rate counts as unknown: up to 61 Hz",
       base([](auto& s) { s.requested = at(1920, 1080, 120), s.refreshRate = -5; }),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"verified beats unverified",
       base([](auto& s) {
         // Evidence on both sides outweighs size and codec preference: without these rows the
         // unverified 1080p HEVC candidate would win.
         s.encoders = {encodeRow(2, at(1280, 720, 60))};
         s.decoders = {decodeRow(2, at(1280, 720, 60))};
       }),
       Chosen{C::h264, at(1280, 720, 60)}},
      {"an encode row of its own size joins the list",
       base([](auto& s) {
         // The bitrate comes from the encode row, 15 Mbit/s instead of the requested 20. The
         // decode row was probed at 20 Mbit/s and verifies the candidate all the same.
         s.encoders = {encodeRow(3, at(1600, 900, 60, 15'000'000))};
         s.decoders = {decodeRow(3, at(1600, 900, 60))};
       }),
       Chosen{C::hevc, at(1600, 900, 60, 15'000'000)}},
      {"HEVC wins a tie of verified candidates",
       base([](auto& s) {
         // H.264 is listed first on purpose, so that HEVC cannot win by its position in the list.
         s.encoders = {encodeRow(2, at(1920, 1080, 60)), encodeRow(3, at(1920, 1080, 60))};
         s.decoders = {decodeRow(2, at(1920, 1080, 60)), decodeRow(3, at(1920, 1080, 60))};
       }),
       Chosen{C::hevc, at(1920, 1080, 60)}},
      {"a player with fixed size and bitrate gets exactly them",
       base([](auto& s) { s.player = player(1280, 720, 60, 10, "h264"); }),
       Chosen{C::h264, at(1280, 720, 60, 10'000'000)}},
      {"a player's automatic size and bitrate take a verified row within the automatic rate",
       base([](auto& s) {
         // With automatic values the player's 640x360 and 50 Mbit/s do not count. The single
         // decode row backs both encode rows, yet the 18 Mbit/s one is taken because 30 Mbit/s
         // lies above the automatic rate.
         s.player = player(640, 360, 60, 50, "hevc", true);
         s.encoders = {encodeRow(3, at(1920, 1080, 60, 18'000'000)), encodeRow(3, at(1920, 1080, 60, 30'000'000))};
         s.decoders = {decodeRow(3, at(1920, 1080, 60))};
       }),
       Chosen{C::hevc, at(1920, 1080, 60, 18'000'000)}},
      {"a player's fixed 120 fps with the frame rate unlocked",
       base([&](auto& s) { s.requested = at(1920, 1080, 120), s.player = unlocked; }),
       Chosen{C::hevc, at(1280, 720, 120, 10'000'000)}},
      {"a player's fixed 120 fps above a 60 Hz display",
       base([&](auto& s) {
         // Without a player, 120 fps on this display was lowered to 60. A player's fixed frame
         // rate is not lowered, so the selection fails.
         s.requested = at(1920, 1080, 120);
         s.player = unlocked;
         // Changes this case's own copy of the settings; the shared object keeps its flag.
         s.player->unlockFrameRate = false;
       }),
       std::nullopt},
      {"a player's encoder proven unsupported",
       base([](auto& s) {
         // A missing row would leave the candidate merely unverified and still allowed, as in the
         // fixed size case above. An "Unsupported" row for exactly this profile rules it out.
         s.player = player(1280, 720, 60, 10, "h264");
         s.encoders = {encodeRow(2, at(1280, 720, 60, 10'000'000), "Unsupported")};
       }),
       std::nullopt},
      {"a player's other rows need proof on both sides",
       base([](auto& s) {
         // The 8 Mbit/s row could replace the refused 10 Mbit/s, but it is not what the player
         // asked for and has no decode row, so it may not be used.
         s.player = player(1280, 720, 60, 10, "h264");
         s.encoders = {encodeRow(2, at(1280, 720, 60, 10'000'000), "Unsupported"),
                       encodeRow(2, at(1280, 720, 60, 8'000'000))};
       }),
       std::nullopt},
      {"a player's row proven on both sides",
       base([](auto& s) {
         s.player = player(1280, 720, 60, 10, "h264");
         s.encoders = {encodeRow(2, at(1280, 720, 60, 10'000'000), "Unsupported"),
                       encodeRow(2, at(1280, 720, 60, 8'000'000))};
         // This one row is the only difference from the case before, and it turns the 8 Mbit/s
         // candidate into the answer.
         s.decoders = {decodeRow(2, at(1280, 720, 60))};
       }),
       Chosen{C::h264, at(1280, 720, 60, 8'000'000)}},
      {"a player asking for AV1", base([](auto& s) { s.player = player(1920, 1080, 60, 20, "av1"); }), std::nullopt},
      {"a player's fixed 5,000 Mbit/s", base([](auto& s) { s.player = player(1280, 720, 60, 5000, "h264"); }),
       std::nullopt},
      {"a player's fixed 4,295 Mbit/s", base([](auto& s) { s.player = player(1280, 720, 60, 4295, "h264"); }),
       std::nullopt},
      {"a 10-bit request has no native candidate",
       base([](auto& s) { s.requested.bitDepth = 10; }), std::nullopt},
      {"NaN refresh rate", base([](auto& s) { s.refreshRate = std::nan(""); }), std::nullopt},
      {"infinite refresh rate",
       base([](auto& s) { s.refreshRate = std::numeric_limits<double>::infinity(); }), std::nullopt},
      {"requested bitrate 0", base([](auto& s) { s.requested.bitrate = 0; }), std::nullopt},
      {"requested bitrate 100,000,001", base([](auto& s) { s.requested.bitrate = 100'000'001; }), std::nullopt},
      {"requested width 0", base([](auto& s) { s.requested.width = 0; }), std::nullopt},
      {"requested HDR at 8 bits", base([](auto& s) { s.requested.hdr = true; }), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<ZYLIOSNativeProfile> chosen;
    // Captures the error instead of letting it end the test, so one loop serves both outcomes. If
    // nothing is thrown, the optional stays empty and the comparison for a failing case does not
    // hold.
    const auto error = thrownError<ZYLAppleHostError>([&] { chosen = c.selection.run(); });
    if (!c.chosen) {
      EXPECT_EQ(error, ZYLAppleHostError::mediaUnavailable());
      continue;
    }
    // A fatal check, because the lines after it dereference the choice; the remaining cases are
    // then not run.
    ASSERT_FALSE(error) << error->text();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->codec, c.chosen->codec);
    EXPECT_EQ(chosen->profile, c.chosen->profile);
    EXPECT_TRUE(chosen->valid());
  }
}

TEST(IOSNativeProfileSelection, CarriesGenerationsDecoderProfileAndUnavailableProperties) {
  // The decode row differs from the chosen profile in bitrate and low latency, which makes it
  // possible to see whose values are carried over.
  auto decoded = at(1920, 1080, 60, 8'000'000);
  decoded.lowLatency = false;
  Selection selection;
  // Two rows for the same profile, the unsupported one first. Only the properties of the supported
  // row may be carried, so DataRateLimits is expected and MaxFrameDelayCount is not.
  selection.encoders = {encodeRow(3, at(1920, 1080, 60), "Unsupported", {"MaxFrameDelayCount"}),
                        encodeRow(3, at(1920, 1080, 60), "Supported", {"DataRateLimits"})};
  selection.decoders = {decodeRow(3, at(1920, 1080, 60), "Unsupported"), decodeRow(3, decoded)};
  const auto chosen = selection.run();
  // The decoder profile is that of the supported row, 8 Mbit/s without low latency, and not one
  // derived from the 20 Mbit/s encode profile.
  EXPECT_EQ(chosen, (ZYLIOSNativeProfile{C::hevc, at(1920, 1080, 60), decoded.decoderProfile(), "enc-9", "dec-3",
                                         {"DataRateLimits"}}));

  // Without a supported row the decoder profile is the encode profile's decode form.
  selection.decoders.clear();
  selection.encoders.clear();
  const auto unverified = selection.run();
  EXPECT_EQ(unverified.decoderProfile, at(1920, 1080, 60).decoderProfile());
  EXPECT_TRUE(unverified.encoderUnavailableProperties.empty());
}

}  // namespace
}  // namespace zyl::core
