/*
 * Feeds application and microphone buffers to the mixer and checks what comes out of the real
 * encoder behind it. A buffer waits in its source's queue until one from the other source lies
 * within 30 ms; the pair is then mixed and encoded at the earlier of the two times. A source that
 * gets four buffers ahead has its oldest encoded alone, so a missing partner delays audio but does
 * not stop it. Because each test buffer makes exactly one packet, the recorded packet times show
 * which buffers were paired, left waiting or discarded. Later tests check the mixing arithmetic,
 * the decoded level, and an encoder shared by two threads.
 */
#include "stream-core/device-media/replay_kit_audio_mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "stream-core/device-media/impl/planar_stereo_buffer.hpp"
#include "stream-core/device-media/tests/audio_packets.hpp"

namespace zyl::core {
namespace {

using platform::MediaTime;
using platform::OwnedPcmBlock;
using platform::PcmFormat;
using platform::PcmSampleFormat;
using Source = ZYLReplayKitAudioMixer::Source;
using test::micros;
using test::pcmFormat;
using test::sineBlock;

const PcmFormat kStereo48 = pcmFormat(48'000);

// A mixer over an encoder whose packets are recorded. Every buffer below is
// 20 ms at 48 kHz, so each encoded buffer gives exactly one packet at the
// time it was encoded with.
struct MixerUnderTest {
  // Declaration order matters: the encoder is built from the record's output and the mixer from
  // the encoder, and members are initialised from top to bottom.
  test::PacketRecord record;
  std::shared_ptr<ZYLOpusEncoder> encoder = std::make_shared<ZYLOpusEncoder>(record.output());
  ZYLReplayKitAudioMixer mixer{encoder};

  void feed(Source source, std::int64_t startMicros) {
    mixer.encode(sineBlock(kStereo48, 960, micros(startMicros)).view(), source);
  }
};

TEST(DeviceAudioMixer, BuffersWithin30msArePairedAndEncodedAtTheEarlierTime) {
  struct Case {
    const char* name;
    std::int64_t microphone;
    std::vector<std::uint64_t> packets;
  };
  // The application buffer is always at 1,000,000. The 30 ms limit is inclusive and applies in
  // both directions. An empty list means that both buffers still wait, as one buffer per source is
  // too few to force anything out.
  const Case cases[] = {
      {"20 ms later", 1'020'000, {1'000'000}},
      {"30 ms later, the edge", 1'030'000, {1'000'000}},
      {"31 ms later", 1'031'000, {}},
      {"10 ms earlier", 990'000, {990'000}},
      {"the same time", 1'000'000, {1'000'000}},
      {"31 ms earlier", 969'000, {}},
  };
  for (const Case& c : cases) {
    // Whichever buffer arrives second completes the pair, so both orders must give the same
    // result.
    for (const bool applicationFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (applicationFirst ? ", application first" : ", microphone first"));
      MixerUnderTest under;
      if (applicationFirst) under.feed(Source::application, 1'000'000);
      under.feed(Source::microphone, c.microphone);
      if (!applicationFirst) under.feed(Source::application, 1'000'000);
      EXPECT_EQ(under.record.times(), c.packets);
    }
  }
}

TEST(DeviceAudioMixer, TheOldestApplicationBufferTakesTheNearestMicrophoneBuffer) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> microphones;
    std::int64_t application;
    std::uint64_t packet;
    // The microphone buffer left waiting, paired by a later application buffer.
    std::int64_t leftWaiting;
  };
  // In the first case the application buffer at 1,020,000 is 20 ms from one microphone buffer and
  // 5 ms from the other. It takes the one at 1,025,000, and the pair is encoded at 1,020,000, the
  // earlier time. In the third, the buffer at 1,040,000 is also within reach, exactly 30 ms away,
  // but 10 ms wins.
  const Case cases[] = {
      {"the nearer of two, the older kept", {1'000'000, 1'025'000}, 1'020'000, 1'020'000, 1'000'000},
      {"a tie goes to the older", {990'000, 1'010'000}, 1'000'000, 990'000, 1'010'000},
      {"the nearer, older one", {1'000'000, 1'040'000}, 1'010'000, 1'000'000, 1'040'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixerUnderTest under;
    for (const std::int64_t microphone : c.microphones) under.feed(Source::microphone, microphone);
    ASSERT_TRUE(under.record.times().empty());
    under.feed(Source::application, c.application);
    EXPECT_EQ(under.record.times(), std::vector<std::uint64_t>{c.packet});
    // Placed at exactly the time of the buffer that should be left. A packet at that time shows
    // that it was still waiting and that the first pairing took the other one.
    under.feed(Source::application, c.leftWaiting);
    // The record is in order of output, not of time: in the first case the second packet, at
    // 1,000,000, is earlier than the first.
    EXPECT_EQ(under.record.times(), (std::vector<std::uint64_t>{c.packet, static_cast<std::uint64_t>(c.leftWaiting)}));
  }
}

TEST(DeviceAudioMixer, ASourceFourBuffersAheadHasItsOldestEncodedAlone) {
  for (const Source source : {Source::application, Source::microphone}) {
    SCOPED_TRACE(source == Source::application ? "application" : "microphone");
    MixerUnderTest under;
    // Three buffers, at 1.00, 1.02 and 1.04 s, are the most that may wait without a partner.
    for (std::int64_t k = 0; k < 3; ++k) under.feed(source, 1'000'000 + 20'000 * k);
    EXPECT_TRUE(under.record.times().empty());
    under.feed(source, 1'060'000);
    EXPECT_EQ(under.record.times(), std::vector<std::uint64_t>{1'000'000});
    // Three are still waiting after the first one left, so from here on each new buffer pushes out
    // exactly one.
    under.feed(source, 1'080'000);
    EXPECT_EQ(under.record.times(), (std::vector<std::uint64_t>{1'000'000, 1'020'000}));
  }
}

TEST(DeviceAudioMixer, UnusableBlocksAndRefusedFormatsWaitNowhere) {
  MixerUnderTest under;
  // Fills the queue to its limit. If any block below were queued, it would be the fourth and would
  // push out the buffer at 1,000,000.
  for (std::int64_t k = 0; k < 3; ++k) under.feed(Source::microphone, 1'000'000 + 20'000 * k);
  const std::vector<std::byte> bytes(960 * 8);
  const OwnedPcmBlock empty = OwnedPcmBlock::fromFloats(kStereo48, {}, micros(1'060'000));
  const OwnedPcmBlock otherSamples(pcmFormat(48'000, PcmSampleFormat::other), {bytes}, micros(1'060'000));
  const OwnedPcmBlock nineChannels = sineBlock(pcmFormat(48'000, PcmSampleFormat::float32, 9), 960, micros(1'060'000));
  for (const OwnedPcmBlock* block : {&empty, &otherSamples, &nineChannels}) {
    under.mixer.encode(block->view(), Source::microphone);
  }
  EXPECT_TRUE(under.record.times().empty());
  // The refused format is the source's until it changes; back to stereo
  // makes a converter again.
  under.feed(Source::microphone, 1'060'000);
  // The good buffer is the fourth, so the oldest leaves now. This also shows that the three
  // waiting buffers outlived the refused format.
  EXPECT_EQ(under.record.times(), std::vector<std::uint64_t>{1'000'000});
}

TEST(DeviceAudioMixer, ResetDiscardsWhatWaitsWithoutEncodingIt) {
  MixerUnderTest under;
  for (std::int64_t k = 0; k < 3; ++k) under.feed(Source::application, 1'000'000 + 20'000 * k);
  // With three waiting, a reset that flushed instead of discarding would show up as packets here.
  under.mixer.reset();
  EXPECT_TRUE(under.record.times().empty());
  // Neither a fourth application buffer nor a partner finds the old ones.
  under.feed(Source::application, 1'060'000);
  EXPECT_TRUE(under.record.times().empty());
  // Would pair with the discarded application buffer at 1,000,000. The one now waiting, at
  // 1,060,000, is 60 ms away and out of reach, so this buffer waits too.
  under.feed(Source::microphone, 1'000'000);
  EXPECT_TRUE(under.record.times().empty());
  // 10 ms from the application buffer at 1,060,000, which chooses it over the microphone buffer 60
  // ms away; the packet takes the earlier time.
  under.feed(Source::microphone, 1'070'000);
  EXPECT_EQ(under.record.times(), std::vector<std::uint64_t>{1'060'000});
}

PlanarStereoBuffer constantBuffer(std::size_t frames, float left, float right) {
  PlanarStereoBuffer buffer;
  buffer.channels[0].assign(frames, left);
  buffer.channels[1].assign(frames, right);
  return buffer;
}

TEST(DeviceAudioMixer, MixingAddsSamplesAndClipsToFullScale) {
  struct Case {
    float application;
    float microphone;
    float sum;
  };
  // Sums beyond full scale are cut to exactly 1 or -1, and the remaining values are exact in
  // binary, so plain equality works in the checks below.
  const Case cases[] = {{0.8f, 0.5f, 1.0f}, {-0.7f, -0.6f, -1.0f}, {0.25f, 0.5f, 0.75f}, {0.75f, -0.25f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.application << " + " << c.microphone);
    // The right channel carries the negated inputs, so each case also tests the opposite sign, and
    // swapped or merged channels would be noticed.
    const PlanarStereoBuffer sum =
        mixClipped(constantBuffer(4, c.application, -c.application), constantBuffer(4, c.microphone, -c.microphone));
    EXPECT_EQ(sum.channels[0], std::vector<float>(4, c.sum));
    EXPECT_EQ(sum.channels[1], std::vector<float>(4, -c.sum));
  }
}

TEST(DeviceAudioMixer, TheLongerBufferContinuesAloneAfterTheShorterEnds) {
  for (const bool applicationLonger : {true, false}) {
    SCOPED_TRACE(applicationLonger ? "application longer" : "microphone longer");
    const PlanarStereoBuffer longer = constantBuffer(1'024, 0.5f, -0.25f);
    const PlanarStereoBuffer shorter = constantBuffer(512, 0.25f, 0.25f);
    const PlanarStereoBuffer sum = applicationLonger ? mixClipped(longer, shorter) : mixClipped(shorter, longer);
    // Both channel lengths are asserted before the loop, because it indexes 1,024 samples in each.
    ASSERT_EQ(sum.frames(), 1'024u);
    ASSERT_EQ(sum.channels[1].size(), 1'024u);
    for (std::size_t j = 0; j < 1'024; ++j) {
      // The overlap is 0.5 + 0.25 on the left and -0.25 + 0.25 on the right. Beyond frame 512 the
      // longer buffer goes on at its own level, not scaled.
      EXPECT_EQ(sum.channels[0][j], j < 512 ? 0.75f : 0.5f) << j;
      EXPECT_EQ(sum.channels[1][j], j < 512 ? 0.0f : -0.25f) << j;
    }
  }
}

TEST(DeviceAudioMixer, LibopusDecodesTheMixAtTheSumOfTheSources) {
  struct Case {
    const char* name;
    PcmFormat microphone;
    float applicationLevel;  // 0: no application audio
    float microphoneLevel;
    float expected;
  };
  // Two tones of 0.25 in phase add up to 0.5. The second case has no application audio, so every
  // microphone buffer reaches the encoder by the four-ahead rule, through conversion from 44.1 kHz
  // mono.
  const Case cases[] = {
      {"both at 48 kHz, in phase", pcmFormat(48'000, PcmSampleFormat::int16, 1), 0.25f, 0.25f, 0.5f},
      {"a 44.1 kHz microphone alone", pcmFormat(44'100, PcmSampleFormat::int16, 1), 0.0f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixerUnderTest under;
    const auto micRate = static_cast<std::size_t>(c.microphone.sampleRate);
    for (std::size_t k = 0; k < 50; ++k) {
      const MediaTime time = micros(static_cast<std::int64_t>(20'000 * k));
      if (c.applicationLevel > 0) {
        under.mixer.encode(sineBlock(kStereo48, 960, time, 960 * k, c.applicationLevel).view(), Source::application);
      }
      // Both sources get the same time and the matching frame offset for step k, which keeps their
      // tones in phase; otherwise the levels would not simply add.
      under.mixer.encode(sineBlock(c.microphone, micRate / 50, time, micRate / 50 * k, c.microphoneLevel).view(),
                         Source::microphone);
    }
    const std::vector<test::AudioPacket> packets = under.record.packets();
    // With the microphone alone, the last three of the 50 buffers are still waiting at the end, so
    // at most 47 packets can come out.
    ASSERT_GE(packets.size(), 45u);
    const std::vector<float> decoded = test::decodeStereo(packets);
    for (int channel = 0; channel < 2; ++channel) {
      SCOPED_TRACE(channel);
      const test::ToneMeasure tone = test::measureTone(decoded, channel, 4'800, 1'000);
      EXPECT_NEAR(test::decibels(tone.rms / (c.expected / std::sqrt(2.0))), 0.0, 1.0);
      EXPECT_GT(tone.toneShare, 0.95);
      EXPECT_LE(tone.peak, 1.0f);
    }
  }
}

TEST(DeviceAudioMixerThreads, TwoFeedersOfOneEncoderGetEveryPacketOnceInOrder) {
  // One thread feeds the encoder directly, the other the mixer in front of
  // it; their clocks lie far apart, so each packet says whose it is.
  test::PacketRecord record;
  const auto encoder = std::make_shared<ZYLOpusEncoder>(record.output());
  ZYLReplayKitAudioMixer mixer(encoder);
  constexpr std::int64_t kBlocks = 150;
  // 1,000 s, far beyond the 3 s that the direct feeder covers.
  constexpr std::int64_t kMixerClock = 1'000'000'000;
  std::thread direct([&] {
    // Each block is a whole packet, so no frames are held when the other thread's block, with its
    // distant time, makes the encoder start a new clock. Smaller blocks would lose audio at each
    // switch.
    for (std::int64_t k = 0; k < kBlocks; ++k) encoder->encode(sineBlock(kStereo48, 960, micros(20'000 * k)).view());
  });
  std::thread mixed([&] {
    for (std::int64_t k = 0; k < kBlocks; ++k) {
      const MediaTime time = micros(kMixerClock + 20'000 * k);
      mixer.encode(sineBlock(kStereo48, 960, time, 0, 0.25f).view(), Source::microphone);
      // The same time as the microphone buffer just fed, so each round completes one pair and
      // gives one packet.
      mixer.encode(sineBlock(kStereo48, 960, time, 0, 0.25f).view(), Source::application);
    }
  });
  // The record is read only after both threads have ended, so it is complete.
  direct.join();
  mixed.join();

  std::vector<std::uint64_t> directTimes;
  std::vector<std::uint64_t> mixerTimes;
  for (const std::uint64_t time : record.times()) {
    (time >= static_cast<std::uint64_t>(kMixerClock) ? mixerTimes : directTimes).push_back(time);
  }
  std::vector<std::uint64_t> expectedDirect;
  std::vector<std::uint64_t> expectedMixer;
  for (std::int64_t k = 0; k < kBlocks; ++k) {
    expectedDirect.push_back(static_cast<std::uint64_t>(20'000 * k));
    expectedMixer.push_back(static_cast<std::uint64_t>(kMixerClock + 20'000 * k));
  }
  // Comparing whole lists catches lost, repeated and reordered packets within each feeder. How the
  // two feeders interleave is left open.
  EXPECT_EQ(directTimes, expectedDirect);
  EXPECT_EQ(mixerTimes, expectedMixer);
}

}  // namespace
}  // namespace zyl::core
