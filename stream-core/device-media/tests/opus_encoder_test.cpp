/*
 * Feeds PCM blocks to the Opus encoder and checks the packets it gives to its output, mainly their
 * times. The encoder gathers input into packets of 960 frames, 20 ms at 48 kHz, and holds what is
 * left over for the next block. A packet's time is the start of the current run plus the frames
 * encoded since, so most tests leave 480 frames held and read from the next packet time whether
 * that run continued or a new one began. The tone test also decodes the packets again to check
 * level and purity. The encoder calls its output from within encode, and the output must not call
 * back into the encoder.
 */
#include "stream-core/device-media/opus_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream-core/device-media/tests/audio_packets.hpp"

namespace zyl::core {
namespace {

using platform::MediaTime;
using platform::OwnedPcmBlock;
using platform::PcmFormat;
using platform::PcmSampleFormat;
using test::micros;
using test::pcmFormat;
using test::sineBlock;

const PcmFormat kStereo48 = pcmFormat(48'000);

// Expected times of an unbroken run, in microseconds: a first of 1,000,000 and a count of 3 give
// 1,000,000, 1,020,000 and 1,040,000.
std::vector<std::uint64_t> everyTwentyMs(std::uint64_t first, std::size_t count) {
  std::vector<std::uint64_t> times;
  for (std::size_t k = 0; k < count; ++k) times.push_back(first + 20'000 * k);
  return times;
}

TEST(DeviceOpusEncoder, ConsecutiveBlocksGivePacketsOnTheirOwnClock) {
  // The packet clock counts encoded frames, whatever each block leaves held.
  for (const std::size_t blockFrames : {std::size_t{480}, std::size_t{700}, std::size_t{1'000}, std::size_t{4'096}}) {
    SCOPED_TRACE(blockFrames);
    test::PacketRecord record;
    ZYLOpusEncoder encoder(record.output());
    constexpr std::size_t kBlocks = 12;
    for (std::size_t k = 0; k < kBlocks; ++k) {
      // Start times are given in 48,000ths of a second, so they are exact for every block size;
      // 700 frames, for example, is not a whole number of microseconds.
      const auto start = static_cast<std::int64_t>(k * blockFrames);
      encoder.encode(sineBlock(kStereo48, blockFrames, {48'000 + start, 48'000}, k * blockFrames).view());
    }
    const std::vector<test::AudioPacket> packets = record.packets();
    // The division drops the incomplete last packet: 12 blocks of 700 are 8,400 frames, which give
    // 8 packets and leave 720 frames held.
    EXPECT_EQ(record.times(), everyTwentyMs(1'000'000, kBlocks * blockFrames / 960));
    for (const test::AudioPacket& packet : packets) {
      EXPECT_EQ(packet.frames, 960);
      EXPECT_GT(packet.bytes.size(), 0u);
      EXPECT_LE(packet.bytes.size(), ZYLOpusEncoder::kMaxPacketBytes);
    }
  }
}

TEST(DeviceOpusEncoder, ABlockThatDoesNotContinueOrChangesFormatStartsANewClock) {
  // Three 480-frame blocks from 1.0 s leave one packet out and 480 frames
  // held; what follows either continues them (the next packet at 1.02 s)
  // or rebuilds the converter (the held frames are lost, the next packet
  // carries the new block's start).
  struct Case {
    const char* name;
    PcmFormat format;
    MediaTime start;
    std::uint64_t nextPacket;
  };
  // The held frames begin at 1.02 s and end at 1.03 s, so a block at 1.03 s continues them. A
  // sample period at 48 kHz is about 20.8 us, so 10 us of lateness is tolerated and does not shift
  // the clock, while 2 ms, or 96 frames, either way starts a new one. Any change of rate, sample
  // type, layout or channel count does so even when the time fits.
  const Case cases[] = {
      {"continuous", kStereo48, micros(1'030'000), 1'020'000},
      {"10 us late: less than a sample period", kStereo48, micros(1'030'010), 1'020'000},
      {"2 ms late", kStereo48, micros(1'032'000), 1'032'000},
      {"2 ms early", kStereo48, micros(1'028'000), 1'028'000},
      {"44,100 Hz, continuous", pcmFormat(44'100), micros(1'030'000), 1'030'000},
      {"16-bit, continuous", pcmFormat(48'000, PcmSampleFormat::int16), micros(1'030'000), 1'030'000},
      {"planar, continuous", pcmFormat(48'000, PcmSampleFormat::float32, 2, false), micros(1'030'000), 1'030'000},
      {"mono, continuous", pcmFormat(48'000, PcmSampleFormat::float32, 1), micros(1'030'000), 1'030'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PacketRecord record;
    ZYLOpusEncoder encoder(record.output());
    for (std::int64_t k = 0; k < 3; ++k) encoder.encode(sineBlock(kStereo48, 480, micros(1'000'000 + 10'000 * k)).view());
    // Fixes the starting point: one packet out, so that times[1] below is the first packet after
    // the switch.
    ASSERT_EQ(record.times(), std::vector<std::uint64_t>{1'000'000});
    // 100 ms in the new format, in five blocks.
    const auto blockFrames = static_cast<std::size_t>(c.format.sampleRate / 50);
    for (std::int64_t k = 0; k < 5; ++k) {
      // The time is passed beside the block and is used instead of the one the block was made
      // with.
      encoder.encode(sineBlock(c.format, blockFrames, {}).view(), micros(c.start.value + 20'000 * k));
    }
    const std::vector<std::uint64_t> times = record.times();
    // Five 20 ms blocks on a new converter may yield only four packets if resampling holds some
    // frames back; with the first packet that makes five.
    ASSERT_GE(times.size(), 5u);
    EXPECT_EQ(times[1], c.nextPacket);
    EXPECT_EQ(times[2], c.nextPacket + 20'000);
  }
}

TEST(DeviceOpusEncoder, UnusableBlocksChangeNothing) {
  const std::vector<float> frame(2 * 480, 0.25f);
  // 480 frames of interleaved stereo float, at 8 bytes a frame. The malformed blocks below reuse
  // these bytes, so their fault lies in the format or the buffer list and not in a lack of data.
  const std::vector<std::byte> bytes(480 * 8);
  const PcmFormat planar = pcmFormat(48'000, PcmSampleFormat::float32, 2, false);
  // Exactly where the first good block ends. The bad blocks that carry this time look continuous,
  // so they have to be turned down for their content.
  const MediaTime next = micros(1'010'000);
  const OwnedPcmBlock timeless = OwnedPcmBlock::fromFloats(kStereo48, frame, MediaTime::invalid());
  const OwnedPcmBlock empty = OwnedPcmBlock::fromFloats(kStereo48, {}, next);
  const OwnedPcmBlock otherSamples(pcmFormat(48'000, PcmSampleFormat::other), {bytes}, next);
  const OwnedPcmBlock oneOfTwoPlanes(planar, {bytes}, next);
  // The second channel has 4 bytes, a single float sample, against a full first channel.
  const OwnedPcmBlock shortPlane(planar, {bytes, {bytes.begin(), bytes.begin() + 4}}, next);
  const OwnedPcmBlock noChannels(pcmFormat(48'000, PcmSampleFormat::float32, 0), {bytes}, next);
  const OwnedPcmBlock rateZero(pcmFormat(0), {bytes}, next);
  const OwnedPcmBlock fractionalRate(pcmFormat(44'100.5), {bytes}, next);
  const platform::PcmBuffer withoutData[] = {{nullptr, bytes.size()}};
  struct Case {
    const char* name;
    platform::PcmBlock block;
  };
  const Case cases[] = {
      {"a time without value", timeless.view()},
      {"no frames", empty.view()},
      {"no buffers", {kStereo48, {}, next}},
      {"a buffer without data", {kStereo48, withoutData, next}},
      {"another sample format", otherSamples.view()},
      {"planar with one channel's buffer", oneOfTwoPlanes.view()},
      {"planar with a short channel", shortPlane.view()},
      {"no channels", noChannels.view()},
      {"a rate of 0", rateZero.view()},
      {"a rate that is not whole", fractionalRate.view()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PacketRecord record;
    ZYLOpusEncoder encoder(record.output());
    // Leaves 480 frames held, half a packet, which is what the bad block could disturb.
    encoder.encode(sineBlock(kStereo48, 480, micros(1'000'000)).view());
    encoder.encode(c.block);
    EXPECT_TRUE(record.times().empty());
    // Had the block moved the end of input or rebuilt the converter, the
    // held 480 frames would be lost.
    encoder.encode(sineBlock(kStereo48, 480, micros(1'010'000)).view());
    encoder.encode(sineBlock(kStereo48, 960, micros(1'020'000)).view());
    // If the bad block had caused a rebuild, the first packet would start at 1,010,000 instead of
    // 1,000,000.
    EXPECT_EQ(record.times(), everyTwentyMs(1'000'000, 2));
  }
}

TEST(DeviceOpusEncoder, ARefusedConverterKeepsSilentUntilTheFormatChanges) {
  test::PacketRecord record;
  ZYLOpusEncoder encoder(record.output());
  encoder.encode(sineBlock(kStereo48, 480, micros(1'000'000)).view());
  // Nine channels have no layout libswresample can mix down.
  const PcmFormat nine = pcmFormat(48'000, PcmSampleFormat::float32, 9);
  // The refusal is not an error to the caller: each of the three blocks, at 1.01, 1.03 and 1.05 s,
  // simply gives no packet.
  for (std::int64_t k = 0; k < 3; ++k) encoder.encode(sineBlock(nine, 960, micros(1'010'000 + 20'000 * k)).view());
  EXPECT_TRUE(record.times().empty());
  // The refused block rebuilt: the held frames are gone and the clock
  // starts at the next usable block, at the refused block's time.
  encoder.encode(sineBlock(kStereo48, 480, micros(1'010'000)).view());
  encoder.encode(sineBlock(kStereo48, 480, micros(1'020'000)).view());
  // Two blocks of 480 make one packet. Had the frames from 1.0 s survived the refusal, it would
  // carry 1,000,000.
  EXPECT_EQ(record.times(), std::vector<std::uint64_t>{1'010'000});
}

TEST(DeviceOpusEncoder, ResetStartsANewClockAtTheNextBlock) {
  test::PacketRecord record;
  ZYLOpusEncoder encoder(record.output());
  encoder.encode(sineBlock(kStereo48, 480, micros(1'000'000)).view());
  encoder.reset();
  // Continuous with the block before, but that block's frames are forgotten.
  encoder.encode(sineBlock(kStereo48, 480, micros(1'010'000)).view());
  encoder.encode(sineBlock(kStereo48, 480, micros(1'020'000)).view());
  // Without the reset, the frames from 1.0 s and 1.01 s would have filled a packet at 1,000,000.
  EXPECT_EQ(record.times(), std::vector<std::uint64_t>{1'010'000});
  // Nothing is held at this point, since the two 480-frame blocks filled a packet exactly. The
  // reset must then neither emit anything nor upset the next run.
  encoder.reset();
  encoder.encode(sineBlock(kStereo48, 960, micros(5'000'000)).view());
  EXPECT_EQ(record.times(), (std::vector<std::uint64_t>{1'010'000, 5'000'000}));
}

TEST(DeviceOpusEncoder, PacketTimesAreExactMicrosecondsOfTheStartPlusEncodedFrames) {
  struct Case {
    const char* name;
    MediaTime start;
    std::vector<std::uint64_t> first;
    std::uint64_t hundredth;
  };
  // Packet k lies at the start plus 20,000 * k us, rounded once at the end and held at 0 if
  // negative. From -30,000 us the exact times are -30,000, -10,000 and 10,000, so the clock runs
  // on beneath the zeros. A start of 1/3 s gives 333,333 and then 2,313,333 for the hundredth
  // packet; rounding at each step could drift. 44,101/44,100 s is 1,000,022.68 us and rounds to
  // 1,000,023.
  const Case cases[] = {
      {"negative at first: 0", micros(-30'000), {0, 0, 10'000}, 1'950'000},
      {"a third of a second, no drift", {1, 3}, {333'333, 353'333, 373'333}, 2'313'333},
      {"half a microsecond rounds up", {5, 10'000'000}, {1, 20'001, 40'001}, 1'980'001},
      {"in 44,100ths", {44'101, 44'100}, {1'000'023, 1'020'023, 1'040'023}, 2'980'023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PacketRecord record;
    ZYLOpusEncoder encoder(record.output());
    // One block holds all 100 packets, so every time after the first can only come from the count
    // of encoded frames.
    encoder.encode(sineBlock(kStereo48, 100 * 960, {}).view(), c.start);
    const std::vector<std::uint64_t> times = record.times();
    ASSERT_EQ(times.size(), 100u);
    EXPECT_EQ(std::vector<std::uint64_t>(times.begin(), times.begin() + 3), c.first);
    EXPECT_EQ(times[99], c.hundredth);
  }
}

TEST(DeviceOpusEncoder, LibopusDecodesTheToneAtItsInputLevel) {
  struct Case {
    const char* name;
    PcmFormat format;
  };
  const Case cases[] = {
      {"float, 48 kHz", kStereo48},
      {"float, 44.1 kHz", pcmFormat(44'100)},
      {"16-bit, 48 kHz", pcmFormat(48'000, PcmSampleFormat::int16)},
      {"16-bit, 44.1 kHz", pcmFormat(44'100, PcmSampleFormat::int16)},
      {"16-bit planar, 44.1 kHz", pcmFormat(44'100, PcmSampleFormat::int16, 2, false)},
      {"mono float, 44.1 kHz", pcmFormat(44'100, PcmSampleFormat::float32, 1)},
  };
  constexpr float kAmplitude = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PacketRecord record;
    ZYLOpusEncoder encoder(record.output());
    // One second in blocks of 1,024 frames, as a capture hands them over.
    const auto rate = static_cast<std::size_t>(c.format.sampleRate);
    // The last block runs past the second: 47 blocks at 48 kHz, 44 at 44.1 kHz. The bound of 48
    // packets below leaves room for frames still held at the end.
    for (std::size_t start = 0; start < rate; start += 1'024) {
      // Written as a fraction of the input rate so that consecutive blocks meet exactly; 1,024
      // frames at 44.1 kHz are about 23,219.95 us.
      const MediaTime time{static_cast<std::int64_t>(start), static_cast<std::int32_t>(rate)};
      encoder.encode(sineBlock(c.format, 1'024, time, start, kAmplitude).view());
    }
    const std::vector<test::AudioPacket> packets = record.packets();
    ASSERT_GE(packets.size(), 48u);
    const std::vector<float> decoded = test::decodeStereo(packets);
    // Both channels are checked for the mono case as well, so mono input has to reach left and
    // right at full level.
    for (int channel = 0; channel < 2; ++channel) {
      SCOPED_TRACE(channel);
      // After the codec's first 100 ms.
      const test::ToneMeasure tone = test::measureTone(decoded, channel, 4'800, 1'000);
      // A sine of amplitude 0.5 has an RMS of about 0.354, and the decoded tone must be within 1
      // dB of that.
      EXPECT_NEAR(test::decibels(tone.rms / (kAmplitude / std::sqrt(2.0))), 0.0, 1.0);
      EXPECT_GT(tone.toneShare, 0.95);
      EXPECT_LE(tone.peak, 1.0f);
    }
  }
}

#ifndef NDEBUG
// Built only without NDEBUG, because the check it relies on is expected to end the process in
// debug builds only. The pointer is declared before the encoder because the output captures it by
// reference, and is set once the encoder exists. The 960 frames fill one packet, so encode does
// reach the output.
TEST(DeviceOpusEncoderDeathTest, OutputThatCallsBackIntoTheEncoderIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ZYLOpusEncoder* self = nullptr;
        ZYLOpusEncoder encoder([&self](std::span<const std::uint8_t>, std::uint64_t, std::uint16_t) { self->reset(); });
        self = &encoder;
        encoder.encode(sineBlock(kStereo48, 960, micros(0)).view());
      },
      "its own output");
}
#endif

}  // namespace
}  // namespace zyl::core
