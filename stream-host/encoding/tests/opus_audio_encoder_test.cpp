/*
 * Checks the Opus audio encoder by decoding its packets with the real libopus decoders and
 * comparing timing, level and channel order with what went in. Interleaved 48 kHz floats enter
 * through append, which cuts them into frames of 480 samples per channel and hands each result to
 * a callback; collectInto makes one that copies packets into a vector of the test. The signal
 * tests decode those packets in order, drop the start with settled and measure one tone in one
 * channel with levelAt. Errors are compared through domainErrorOf.
 */
#include "stream-host/encoding/opus_audio_encoder.hpp"

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/domain_error.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"

namespace zyl::host {
namespace {

// One call of the packet callback. `samples` counts per channel, so a stereo frame of 960 floats
// is recorded as 480.
struct Packet {
  std::vector<std::uint8_t> bytes;
  std::uint64_t timestamp;
  std::uint16_t samples;
};

// The callback holds `packets` by reference, so the vector has to outlive the encoder; the tests
// therefore declare it first. The bytes are copied because a span does not own them.
OpusAudioEncoder::PacketOutput collectInto(std::vector<Packet>& packets) {
  return [&packets](std::span<const std::uint8_t> bytes, std::uint64_t timestamp, std::uint16_t samples) {
    packets.push_back({{bytes.begin(), bytes.end()}, timestamp, samples});
  };
}

// A loader that finds nothing, so that the failure for a missing surround library can be tested on
// a machine that has one.
std::shared_ptr<const DynamicOpusLibrary> noLibrary() { return nullptr; }

// The level of `frequency` in one channel of interleaved samples (Goertzel).
double levelAt(const std::vector<float>& samples, int channels, int channel, double frequency) {
  // The recurrence below needs only this one cosine term per frequency: 1 kHz is a turn of 7.5
  // degrees per sample, which gives about 1.983.
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / 48'000.0);
  double previous = 0;
  double beforePrevious = 0;
  std::size_t count = 0;
  // Starting at `channel` and stepping by `channels` stays within one channel of the interleaved
  // data.
  for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += static_cast<std::size_t>(channels)) {
    const double current = samples[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
    ++count;
  }
  // The squared magnitude of the signal at this frequency. Rounding can leave it just below zero
  // when the tone is absent, hence the max before the square root.
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  // A sine of amplitude A over n samples has magnitude A * n / 2, so 2 / n gives back A: 5,400
  // over 21,600 samples is 0.5. With no samples the result is NaN, so the input must not be empty.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

std::vector<float> decodeStereo(const std::vector<Packet>& packets) {
  int error = 0;
  // One decoder takes all the packets in order, because Opus carries state from one packet to the
  // next. Each call of this function starts with a fresh state.
  OpusDecoder* decoder = opus_decoder_create(48'000, 2, &error);
  EXPECT_EQ(error, OPUS_OK);
  std::vector<float> pcm;
  // Room for 480 samples in each of two channels; the decoder is told the count per channel, not
  // the 960 floats.
  std::vector<float> frame(2 * 480);
  for (const auto& packet : packets) {
    const int samples = opus_decode_float(decoder, packet.bytes.data(), static_cast<opus_int32>(packet.bytes.size()),
                                          frame.data(), 480, 0);
    EXPECT_EQ(samples, 480);
    pcm.insert(pcm.end(), frame.begin(), frame.end());
  }
  opus_decoder_destroy(decoder);
  return pcm;
}

// Encodes `frames` frames of a 1 kHz sine at half scale.
std::vector<Packet> encodeSine(OpusAudioEncoder& encoder, std::vector<Packet>& packets, int frames) {
  // The length is given per channel, and whole frames leave nothing pending in the encoder, so the
  // next call starts on a frame boundary.
  const auto samples = platform::sineWave(1'000.0, 48'000, 2, static_cast<std::size_t>(frames) * 480, 0.5f);
  encoder.append(samples, 0);
  return packets;
}

// The decoded signal without libopus's start-up delay.
std::vector<float> settled(const std::vector<float>& pcm, int channels) {
  // Five frames are 50 ms, or 4,800 floats in stereo. The minimum keeps a shorter signal from
  // being read past its end; it comes back empty.
  const std::size_t skip = std::min<std::size_t>(pcm.size(), static_cast<std::size_t>(channels) * 480 * 5);
  return {pcm.begin() + static_cast<std::ptrdiff_t>(skip), pcm.end()};
}

TEST(OpusAudioEncoder, FramesCarryTheTimestampOfTheirFirstSample) {
  std::vector<Packet> packets;
  OpusAudioEncoder encoder(2, 1.0f, false, nullptr, collectInto(packets));
  const std::uint64_t t = 5'000'000;
  // 1,000 floats are 500 stereo samples: one frame of 960 floats leaves and 40 floats stay.
  // pendingSamples counts floats over both channels, hence 40 and not 20.
  encoder.append(std::vector<float>(1'000, 0.1f), t);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].timestamp, t);
  EXPECT_EQ(packets[0].samples, 480);
  EXPECT_EQ(encoder.pendingSamples(), 40u);

  // The pending samples carry on the running time; the new timestamp is ignored.
  encoder.append(std::vector<float>(920, 0.1f), 9'999'999);
  ASSERT_EQ(packets.size(), 2u);
  // The 40 old and 920 new floats make up exactly one frame. It starts 480 samples after the
  // first, and at 48 kHz that is 10,000 microseconds.
  EXPECT_EQ(packets[1].timestamp, t + 10'000);
  EXPECT_EQ(encoder.pendingSamples(), 0u);
  // With nothing pending, a timestamp counts again.
  encoder.append(std::vector<float>(960, 0.1f), 42);
  EXPECT_EQ(packets.back().timestamp, 42u);
}

TEST(OpusAudioEncoder, FramesBeforeAnyTimestampAreDropped) {
  std::vector<Packet> packets;
  OpusAudioEncoder encoder(2, 1.0f, false, nullptr, collectInto(packets));
  // With no timestamp now or earlier there is no running time to stamp a frame with. The first
  // frame is used up all the same.
  encoder.append(std::vector<float>(3 * 960, 0.1f), std::nullopt);
  EXPECT_TRUE(packets.empty());
  EXPECT_EQ(encoder.pendingSamples(), 2u * 960);  // emission stopped after the first frame
}

TEST(OpusAudioEncoder, ASineSurvivesEncodingWithItsFrequencyAndLevel) {
  std::vector<Packet> packets;
  OpusAudioEncoder encoder(2, 1.0f, false, nullptr, collectInto(packets));
  encodeSine(encoder, packets, 50);
  ASSERT_EQ(packets.size(), 50u);
  for (const auto& packet : packets) EXPECT_LE(packet.bytes.size(), OpusAudioEncoder::kMaxPacketBytes);
  const auto pcm = settled(decodeStereo(packets), 2);
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_NEAR(levelAt(pcm, 2, channel, 1'000.0), 0.5, 0.05) << channel;
    // settled leaves 45 frames, or 21,600 samples, in which both tones complete whole periods (450
    // and 675). A pure 1 kHz sine therefore measures zero at 1.5 kHz, and the limit bounds what
    // coding adds.
    EXPECT_LT(levelAt(pcm, 2, channel, 1'500.0), 0.02) << channel;
  }
}

TEST(OpusAudioEncoder, VolumeScalesAndMuteSilencesWithoutStoppingPackets) {
  std::vector<Packet> packets;
  OpusAudioEncoder encoder(2, 0.5f, false, nullptr, collectInto(packets));
  encodeSine(encoder, packets, 30);
  // Volume 0.5 on a sine of amplitude 0.5 gives 0.25.
  EXPECT_NEAR(levelAt(settled(decodeStereo(packets), 2), 2, 0, 1'000.0), 0.25, 0.03);

  // Emptied so that the count and the decoding below see only packets made while muted.
  packets.clear();
  encoder.setMuted(true);
  encodeSine(encoder, packets, 30);
  ASSERT_EQ(packets.size(), 30u);
  const auto silent = decodeStereo(packets);
  EXPECT_LT(*std::max_element(silent.begin(), silent.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }),
            0.01f);
}

TEST(OpusAudioEncoder, VolumeIsClampedToOne) {
  // The constructor and setVolume are separate ways in, and each has to clamp. No audio is fed, so
  // neither callback is needed.
  OpusAudioEncoder encoder(2, 2.0f, false, nullptr, nullptr);
  EXPECT_EQ(encoder.volume(), 1.0f);
  encoder.setVolume(-1.0f);
  EXPECT_EQ(encoder.volume(), 0.0f);
  encoder.setVolume(2.0f);
  EXPECT_EQ(encoder.volume(), 1.0f);
}

TEST(OpusAudioEncoder, PcmOutputGetsProcessedFramesClampedAndNothingIsEncoded) {
  std::vector<std::vector<float>> frames;
  std::vector<std::uint64_t> times;
  // Giving a PCM callback makes the encoder hand over processed floats in place of packets.
  OpusAudioEncoder encoder(2, 1.0f, false,
                           [&](std::span<const float> frame, std::uint64_t time) {
                             frames.emplace_back(frame.begin(), frame.end());
                             times.push_back(time);
                           },
                           nullptr);
  std::vector<float> frame(960, 0.25f);
  // Both signs go past full scale, to show the clamp at each end; the third sample, at 0.25, has
  // to pass unchanged.
  frame[0] = 3.0f;
  frame[1] = -3.0f;
  encoder.appendFrame(frame, 77);
  encoder.appendFrame(std::vector<float>(959, 0.25f), 88);  // not a frame: ignored
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(times[0], 77u);
  EXPECT_EQ(frames[0][0], 1.0f);
  EXPECT_EQ(frames[0][1], -1.0f);
  EXPECT_EQ(frames[0][2], 0.25f);
  // With no encoder of its own, encoding a frame is refused.
  const auto error = test::domainErrorOf([&] { encoder.encodeFrame(frame); });
  EXPECT_EQ(error, (platform::DomainError{"ZYLAudio", -4, "Encoder Opus tidak aktif"}));
}

TEST(OpusAudioEncoder, SetUpErrors) {
  struct Case {
    int channels;
    bool pcmOutput;
    OpusAudioEncoder::SurroundLibrary library;
    platform::DomainError error;
  };
  // A mono or three-channel layout fails with -2, with or without a PCM callback. PCM output is
  // refused for 5.1 as well, even though the library loader is the real one. The surround layouts
  // without PCM output get as far as the loader and fail with -3 when it gives null.
  const Case cases[] = {
      {3, false, &DynamicOpusLibrary::shared, {"ZYLAudio", -2, "Layout audio harus stereo, 5.1, atau 7.1"}},
      {1, true, &DynamicOpusLibrary::shared, {"ZYLAudio", -2, "Layout audio harus stereo, 5.1, atau 7.1"}},
      {6, true, &DynamicOpusLibrary::shared, {"ZYLAudio", -2, ""}},
      {6, false, &noLibrary, {"ZYLAudio", -3, "libopus multistream tidak tersedia untuk audio surround"}},
      {8, false, &noLibrary, {"ZYLAudio", -3, "libopus multistream tidak tersedia untuk audio surround"}},
  };
  for (const auto& c : cases) {
    // Left empty, the function object means no PCM output, so the constructor sets up Opus
    // encoding.
    OpusAudioEncoder::PcmOutput pcm;
    if (c.pcmOutput) pcm = [](std::span<const float>, std::uint64_t) {};
    EXPECT_EQ(test::domainErrorOf([&] { OpusAudioEncoder(c.channels, 1, false, pcm, nullptr, c.library); }), c.error)
        << c.channels;
  }
  // Stereo does not need the surround library.
  std::vector<Packet> packets;
  OpusAudioEncoder stereo(2, 1.0f, false, nullptr, collectInto(packets), &noLibrary);
  stereo.append(std::vector<float>(960, 0.1f), 1);
  EXPECT_EQ(packets.size(), 1u);
}

TEST(OpusAudioEncoder, AFrameOfTheWrongLengthIsRefused) {
  OpusAudioEncoder encoder(2, 1.0f, false, nullptr, nullptr);
  // 958 floats still divide evenly into two channels, so it is the exact frame length of 960 that
  // is tested here.
  EXPECT_EQ(test::domainErrorOf([&] { encoder.encodeFrame(std::vector<float>(958, 0)); }),
            (platform::DomainError{"ZYLAudio", -1, "Ukuran frame PCM Opus tidak valid"}));
  EXPECT_FALSE(encoder.encodeFrame(std::vector<float>(960, 0)).empty());
}

// Family 1 stream layout for 5.1 and 7.1, as every Opus decoder knows it.
struct SurroundLayout {
  int channels;
  int streams;
  // Streams that carry a stereo pair; they come before the mono streams.
  int coupled;
  // Entry c names the decoded channel that output c takes. Numbers below 2 * coupled belong to the
  // stereo pairs, later ones to mono streams: in 5.1 output 1 takes 4, the first mono stream.
  std::vector<unsigned char> mapping;
};

// Holds no state of its own; it only passes in the layouts listed in the instantiation below.
class OpusSurround : public ::testing::TestWithParam<SurroundLayout> {};

// Every input channel gets its own tone (the last, LFE, a low one); after a
// real multistream decoder each tone is loudest in its own channel.
TEST_P(OpusSurround, EachChannelKeepsItsPlace) {
  const auto layout = GetParam();
  const int channels = layout.channels;
  std::vector<double> tones;
  // The tones lie 250 Hz apart, from 400 Hz to 1,400 Hz in 5.1 and to 1,900 Hz in 7.1, so each can
  // be measured apart from the others.
  for (int c = 0; c + 1 < channels; ++c) tones.push_back(400.0 + 250.0 * c);
  // Opus codes the LFE channel with a narrow low band, so a tone as high as the others would not
  // survive there.
  tones.push_back(60.0);

  std::vector<Packet> packets;
  OpusAudioEncoder encoder(channels, 1.0f, false, nullptr, collectInto(packets));
  // Samples per channel, not Opus frames: 40 packets of 480, or 19,200.
  const std::size_t frames = 40 * 480;
  std::vector<float> input(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      input[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * tones[static_cast<std::size_t>(c)] * i / 48'000.0));
  encoder.append(input, 0);
  ASSERT_EQ(packets.size(), 40u);

  int error = 0;
  // The decoder gets its layout from the test and not from the encoder, so an encoder with another
  // channel order would put tones in the wrong place.
  OpusMSDecoder* decoder = opus_multistream_decoder_create(48'000, channels, layout.streams, layout.coupled,
                                                           layout.mapping.data(), &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<float> pcm;
  std::vector<float> frame(static_cast<std::size_t>(channels) * 480);
  for (const auto& packet : packets) {
    ASSERT_EQ(opus_multistream_decode_float(decoder, packet.bytes.data(), static_cast<opus_int32>(packet.bytes.size()),
                                            frame.data(), 480, 0),
              480);
    pcm.insert(pcm.end(), frame.begin(), frame.end());
  }
  opus_multistream_decoder_destroy(decoder);

  const auto steady = settled(pcm, channels);
  for (int c = 0; c < channels; ++c) {
    // The input amplitude is 0.3. The limits are loose because coding changes levels, but a tone
    // that moved to another channel would fail both checks.
    const double own = levelAt(steady, channels, c, tones[static_cast<std::size_t>(c)]);
    EXPECT_GT(own, 0.1) << "channel " << c;
    for (int other = 0; other < channels; ++other) {
      if (other == c) continue;
      EXPECT_LT(levelAt(steady, channels, other, tones[static_cast<std::size_t>(c)]), own / 4)
          << "tone of channel " << c << " in channel " << other;
    }
  }
}

// In both layouts the channel count is streams plus coupled streams: 4 + 2 = 6 and 5 + 3 = 8.
INSTANTIATE_TEST_SUITE_P(Layouts, OpusSurround,
                         ::testing::Values(SurroundLayout{6, 4, 2, {0, 4, 1, 2, 3, 5}},
                                           SurroundLayout{8, 5, 3, {0, 6, 1, 2, 3, 4, 5, 7}}));

TEST(DynamicOpusLibrary, TheFirstCandidateWithAllThreeFunctionsIsLoaded) {
  // The first name does not exist; the second is the C maths library, which loads but lacks the
  // Opus functions. Both are passed over, and the end of the list gives null.
  EXPECT_EQ(DynamicOpusLibrary::load({"/nonexistent/libopus.so.0", "libm.so.6"}), nullptr);
  const auto library = DynamicOpusLibrary::load({"/nonexistent/libopus.so.0", "libm.so.6", "libopus.so.0"});
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->create, nullptr);
}

}  // namespace
}  // namespace zyl::host
