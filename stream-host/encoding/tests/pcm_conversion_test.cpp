/*
 * Checks how captured PCM becomes input for the encoder: which source channel feeds each output
 * channel, how other rates become 48 kHz and how media time becomes microseconds. The helpers are
 * tested alone with numbers worked out by hand, and OpusAudioEncoder::decodePCM on whole synthetic
 * blocks. Its output is interleaved in Opus's channel order, and a block it can't use gives an
 * empty optional.
 */
#include "stream-host/encoding/pcm_conversion.hpp"

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "stream-host/encoding/opus_audio_encoder.hpp"

namespace zyl::host {
namespace {

using platform::MediaTime;
using platform::OwnedPcmBlock;
using platform::PcmFormat;
using platform::PcmSampleFormat;

// Frame i, channel c holds (c + 1) / 10 + i / 1000.
std::vector<float> labelled(int channels, int frames) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<float>(c + 1) / 10 + static_cast<float>(i) / 1000);
  return samples;
}

TEST(PcmConversion, SourceChannelOfEachOutputChannel) {
  struct Case {
    int outputChannels;
    int sourceChannels;
    std::vector<int> sources;
  };
  // Entry j is the source for output j. Capture order has centre and LFE at 2 and 3, while Opus
  // wants them second and last, so 5.1 reads {0, 2, 1, 4, 5, 3}. A source number past the end
  // falls back to the last channel: 7.1 from six channels wants 6 and 7 and gets 5 for both.
  // Stereo output takes the first two without reordering.
  const Case cases[] = {
      {2, 1, {0, 0}},
      {2, 2, {0, 1}},
      {2, 6, {0, 1}},
      {6, 1, {0, 0, 0, 0, 0, 0}},
      {6, 2, {0, 1, 1, 1, 1, 1}},  // left in front left, right everywhere else
      {6, 6, {0, 2, 1, 4, 5, 3}},
      {8, 8, {0, 2, 1, 4, 5, 6, 7, 3}},
      {8, 6, {0, 2, 1, 4, 5, 5, 5, 3}},
      {6, 4, {0, 2, 1, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    std::vector<int> sources;
    for (int j = 0; j < c.outputChannels; ++j) sources.push_back(sourceChannel(j, c.outputChannels, c.sourceChannels));
    EXPECT_EQ(sources, c.sources) << c.sourceChannels << " into " << c.outputChannels;
  }
}

TEST(PcmConversion, DecodingReordersScalesAndClamps) {
  // Planar 16-bit stereo into 5.1: 16,384 is half scale.
  const auto planar = OwnedPcmBlock::fromFloats({PcmSampleFormat::int16, false, 2, 48'000},
                                                {0.5f, -0.25f, 0.5f, -0.25f}, MediaTime::microseconds(7));
  const auto surround = OpusAudioEncoder::decodePCM(planar.view(), 6);
  ASSERT_TRUE(surround.has_value());
  // Two source channels into six: the left one goes to output 0 and the right one to the other
  // five. The block holds two such frames.
  const std::vector<float> frame = {0.5f, -0.25f, -0.25f, -0.25f, -0.25f, -0.25f};
  std::vector<float> expected = frame;
  expected.insert(expected.end(), frame.begin(), frame.end());
  ASSERT_EQ(surround->samples.size(), expected.size());
  // One step of a 16-bit sample is 1/32,768, the most that rounding may cost.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(surround->samples[i], expected[i], 1.0 / 32'768) << i;
  EXPECT_EQ(surround->timestampMicros, 7u);

  // Interleaved float 7.1 in the capture order comes out in Opus's order,
  // clamped to full scale.
  auto samples = labelled(8, 1);
  samples[0] = 1.5f;
  const auto block = OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, true, 8, 48'000}, samples, {});
  const auto ordered = OpusAudioEncoder::decodePCM(block.view(), 8);
  ASSERT_TRUE(ordered.has_value());
  // The sources held 0.1 to 0.8 in channel order, so the values show the path: output 1 reads
  // source 2 (0.3) and output 7 reads source 3 (0.4). The 1.5 in channel 0 became 1.0.
  EXPECT_EQ(ordered->samples, (std::vector<float>{1.0f, 0.3f, 0.2f, 0.5f, 0.6f, 0.7f, 0.8f, 0.4f}));

  // A mono source feeds every channel.
  const auto mono = OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, true, 1, 48'000}, {0.125f}, {});
  EXPECT_EQ(OpusAudioEncoder::decodePCM(mono.view(), 2)->samples, (std::vector<float>{0.125f, 0.125f}));
}

TEST(PcmConversion, OtherRatesAreResampledTo48kHz) {
  // 441 frames at 44.1 kHz last 10 ms, which is 480 frames at 48 kHz.
  const auto block = OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, true, 2, 44'100}, labelled(2, 441), {});
  const auto decoded = OpusAudioEncoder::decodePCM(block.view(), 2);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->samples.size(), 2u * 480);

  // 96 kHz to 48 kHz takes every other frame of a ramp.
  const auto fast = labelled(2, 960);
  const auto halved = resampleLinear(fast, 2, 96'000, 48'000);
  ASSERT_EQ(halved.size(), 2u * 480);
  // Output frame 100 lies at source position 100 * 96,000 / 48,000 = 200. The factor 2 in the
  // index is the channel count.
  EXPECT_FLOAT_EQ(halved[2 * 100], fast[2 * 200]);
  EXPECT_FLOAT_EQ(halved[2 * 100 + 1], fast[2 * 200 + 1]);
  // Upsampling interpolates between neighbours.
  const auto doubled = resampleLinear(std::vector<float>{0.0f, 1.0f}, 1, 24'000, 48'000);
  // The four outputs lie at source positions 0, 0.5, 1 and 1.5. The last has no right neighbour,
  // so it repeats the final frame.
  EXPECT_EQ(doubled, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
  // A single frame is left alone.
  EXPECT_EQ(resampleLinear(std::vector<float>{0.3f, 0.4f}, 2, 44'100, 48'000), (std::vector<float>{0.3f, 0.4f}));
}

TEST(PcmConversion, UndecodableBlocksGiveNothing) {
  const auto good = OwnedPcmBlock::fromFloats({PcmSampleFormat::float32, true, 2, 48'000}, labelled(2, 4), {});
  // The block itself is good; four output channels are not a layout the encoder knows.
  EXPECT_FALSE(OpusAudioEncoder::decodePCM(good.view(), 4).has_value());
  const auto other = OwnedPcmBlock::fromFloats({PcmSampleFormat::other, true, 2, 48'000}, labelled(2, 4), {});
  EXPECT_FALSE(OpusAudioEncoder::decodePCM(other.view(), 2).has_value());
  const OwnedPcmBlock empty({PcmSampleFormat::float32, true, 2, 48'000}, {{}}, {});
  EXPECT_FALSE(OpusAudioEncoder::decodePCM(empty.view(), 2).has_value());
}

TEST(PcmConversion, TimestampsRoundHalfAwayFromZeroAndNeverGoBelowZero) {
  struct Case {
    MediaTime time;
    std::uint64_t micros;
  };
  // 15 ticks of 0.1 microseconds are 1.5 and give 2, and 2.5 gives 3, where rounding half to even
  // would give 2. One sample at 48 kHz is 20.83, so 21. The result is unsigned, so negative and
  // invalid times become 0. The three-second case has a value too large for 32 bits.
  const Case cases[] = {
      {{15, 10'000'000}, 2},  {{14, 10'000'000}, 1},          {{25, 10'000'000}, 3},
      {{-5, 1'000'000}, 0},   {{1, 48'000}, 21},              {{3'000'000'000LL, 1'000'000'000}, 3'000'000},
      {MediaTime::invalid(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(microsecondsOf(c.time), c.micros) << c.time.value << "/" << c.time.timescale;
}

}  // namespace
}  // namespace zyl::host
