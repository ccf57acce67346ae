// The session's start-up decisions: bitrate shares, codec, channels, hello.
#include "stream-host/engine/native_session_plan.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hdr_metadata.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/engine_server.hpp"

namespace zyl::host {
namespace {

using Flags = core::ZYLCapabilityFlags;

// Fields other than version and flags keep their defaults, so a case differs from its neighbours
// by its flag bits alone.
ZYLCapability capability(std::uint16_t flags) {
  ZYLCapability capability;
  capability.version = 3;
  capability.flags = flags;
  return capability;
}

StreamProfile profile(std::int64_t width, std::int64_t height, std::int64_t fps, StreamVideoCodec codec) {
  StreamProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = fps;
  profile.bitrateMbps = 20;
  profile.videoCodec = codec;
  return profile;
}

// The result is in whole Mbit/s, rounded down: 14988 kbit/s gives 14, 18988 gives 18 and 17452
// gives 17. The last row sits on the 80 % limit, where the share is still taken: 3000 kbit/s
// leaves 600 before audio and overhead, so the floor of 1 applies.
TEST(NativeSessionPlan, SharesTheBitrateBetweenParityAudioOverheadAndVideo) {
  struct Case {
    std::int64_t total;
    bool parity;
    std::int64_t percentage;
    int channels;
    std::int64_t encoder;
  };
  const Case cases[] = {
      {20, true, 20, 2, 14},   // 16000 - 512 - 500 = 14988
      {20, false, 20, 2, 18},  // no parity share without the flag
      {20, true, 81, 2, 18},   // above 80 % no share is taken
      {20, true, 0, 8, 17},    // 20000 - 2048 - 500
      {1, true, 20, 2, 1},     // 800 - 160 - 64: at least 1
      {0, false, 0, 2, 1},
      {3, true, 80, 2, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encoderBitrateMbps(c.total, c.parity, c.percentage, c.channels), c.encoder)
        << c.total << " Mbit/s, parity " << c.parity << " " << c.percentage << " %, " << c.channels << " channels";
  // The wire rate lies a little below the total, but a total of 1 or even 0 still gives 1, so a
  // sender is not handed a rate of zero.
  EXPECT_EQ(wireBitrateMbps(20), 19);
  EXPECT_EQ(wireBitrateMbps(1), 1);
  EXPECT_EQ(wireBitrateMbps(0), 1);
}

// Bit 0x0020 raises the ceiling from stereo to 6 channels, and 0x0040 on top of it to 8. The last
// case keeps both bits set.
TEST(NativeSessionPlan, TakesTheChannelCeilingFromTheCapability) {
  EXPECT_EQ(maximumAudioChannels(capability(0x0001)), 2);
  EXPECT_EQ(maximumAudioChannels(capability(0x0021)), 6);
  EXPECT_EQ(maximumAudioChannels(capability(0x0061)), 8);
}

// In the flags, 0x0008 stands for a player with HEVC and 0x0080 for one that refuses H.264. An
// explicit choice is not swapped for the other codec: H.264 at 1440p fails although the player has
// HEVC, while automatic may settle on either.
TEST(NativeSessionPlan, SelectsTheCodecThePlayerAndTheProductRuleAllow) {
  struct Case {
    const char* what;
    StreamProfile profile;
    std::uint16_t flags;
    std::optional<StreamVideoCodec> codec;  // none: no media profile
  };
  const Case cases[] = {
      {"automatic, HEVC player", profile(1920, 1080, 60, StreamVideoCodec::automatic), 0x0008, StreamVideoCodec::hevc},
      {"automatic, H.264 player", profile(1920, 1080, 60, StreamVideoCodec::automatic), 0x0000, StreamVideoCodec::h264},
      {"automatic 4K, H.264 player", profile(3840, 2160, 60, StreamVideoCodec::automatic), 0x0000, std::nullopt},
      {"automatic, noAVC without HEVC", profile(1280, 720, 30, StreamVideoCodec::automatic), 0x0080, std::nullopt},
      {"automatic, noAVC with HEVC", profile(1280, 720, 30, StreamVideoCodec::automatic), 0x0088, StreamVideoCodec::hevc},
      {"H.264 at 1440p", profile(2560, 1440, 60, StreamVideoCodec::h264), 0x0008, std::nullopt},
      {"H.264 at 120 fps", profile(1920, 1080, 120, StreamVideoCodec::h264), 0x0008, std::nullopt},
      {"HEVC at 120 fps", profile(1920, 1080, 120, StreamVideoCodec::hevc), 0x0008, StreamVideoCodec::hevc},
      {"HEVC, player without it", profile(1920, 1080, 60, StreamVideoCodec::hevc), 0x0000, std::nullopt},
      {"H.264, player with noAVC", profile(1920, 1080, 60, StreamVideoCodec::h264), 0x0088, std::nullopt},
  };
  // Both ways out check the expectation: a codec returned where none was expected differs from
  // nullopt, and a failure thrown where a codec was expected is caught below. An exception of
  // another type leaves the loop and fails the test.
  for (const auto& c : cases) {
    try {
      const auto codec = selectCodec(c.profile, 14, capability(c.flags));
      EXPECT_EQ(std::optional(codec), c.codec) << c.what;
    } catch (const platform::DomainFailure& failure) {
      EXPECT_EQ(c.codec, std::nullopt) << c.what;
      EXPECT_EQ(failure.error(), (platform::DomainError{"ZYLHost", 8, Tr("pc_media_no_profile")})) << c.what;
    }
  }
}

// The first hello goes through the player's parser, which shows that both sides agree; the later
// ones are checked as bytes, which also catches a mistake that writer and parser share.
TEST(NativeSessionPlan, WritesTheHelloAndTheHDRBlockPlayersRead) {
  auto hevc = profile(2560, 1440, 120, StreamVideoCodec::hevc);
  const auto plain = core::ZYLHello::parse(streamHello(hevc, 2, true));
  EXPECT_EQ(plain.fields(), (core::ZYLHello::Fields{2560, 1440, 120, 3, 2, false, false, false, true}));

  // Sizes are big-endian: 0x0500 is 1280, 0x02D0 is 720 and 0x001E is 30. The last byte joins
  // codec 2, H.264, with 0x40 for 4:4:4 colour, giving 0x42.
  auto h264 = profile(1280, 720, 30, StreamVideoCodec::h264);
  h264.chromaSampling = StreamChromaSampling::yuv444;
  EXPECT_EQ(streamHello(h264, 0, false),
            (core::Bytes{'Z', 'Y', 'L', '2', 0x05, 0x00, 0x02, 0xD0, 0x00, 0x1E, 0x00, 0x42}));
  // HDR sets the top bit of the same byte, so HEVC, codec 3, becomes 0x83; the byte before it
  // holds the 8 channels.
  hevc.dynamicRange = StreamDynamicRange::hdr;
  const auto surround = streamHello(hevc, 8, false);
  EXPECT_EQ(surround[10], 8);
  EXPECT_EQ(surround[11], 0x83);

  const auto block = hdrMetadataBlock();
  // A block of the wrong size ends the test here, before it is parsed and indexed.
  ASSERT_EQ(block.size(), core::ZYLHDRMetadata::wireSize);
  const auto metadata = core::ZYLHDRMetadata::parse(block);
  // Green first in the decoder's order: BT.2020 green is (0.170, 0.797).
  EXPECT_EQ(metadata.masteringDisplayColorVolume[0] << 8 | metadata.masteringDisplayColorVolume[1], 8500);
  // Each coordinate is a big-endian 16-bit count of steps of 0.00002: 0.170 / 0.00002 = 8500 for x
  // and 0.797 / 0.00002 = 39850 for y.
  EXPECT_EQ(metadata.masteringDisplayColorVolume[2] << 8 | metadata.masteringDisplayColorVolume[3], 39850);
}

}  // namespace
}  // namespace zyl::host

namespace zyl::host {
namespace {

// The lower bounds are 2 for dropEvery, 0 for the delay and 0.1 for the duration; values above
// them pass unchanged. NaN must end at the bound as well, and since it compares false with every
// number, a clamp with its operands the other way round could let it through. The NaN row guards
// against that.
TEST(NativeSessionRecoveryProbe, ClampsWhatTheImpairmentIsGiven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::uint32_t dropEvery;
    double delay, duration;
    UDPMediaSender::VideoImpairment expected;
  } cases[] = {
      {4, 1.0, 3.0, {4, 1.0, 3.0}},
      {0, 0, 1, {2, 0, 1}},
      {1, 0, 1, {2, 0, 1}},
      {3, -2.5, 1, {3, 0, 1}},
      {3, nan, nan, {3, 0, 0.1}},
      {3, 0, 0, {3, 0, 0.1}},
      {3, 0, -4, {3, 0, 0.1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recoveryImpairment(c.dropEvery, c.delay, c.duration), c.expected)
        << c.dropEvery << " " << c.delay << " " << c.duration;
  }
}

}  // namespace
}  // namespace zyl::host
