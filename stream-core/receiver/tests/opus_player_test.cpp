/*
 * Checks the Opus player end to end on an output whose clock is manual, so audio advances only
 * when a test calls render and frame counts come out exact. Sine tones are encoded with libopus,
 * queued in the player, rendered and captured, then measured per channel by the power of single
 * frequencies. The jitter tests also replace the platform clock, because the player judges
 * lateness from arrival times. There the order matters: advance the clock, enqueue, then render.
 * Expected snapshots list frames written, frames buffered and underruns, in that order.
 */
#include <gtest/gtest.h>
#include <opus.h>
#include <opus_multistream.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/clock.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using Output = platform::NullAudioOutput;

// Turns the receiver's own error into a value that can be compared; nullopt means the call
// returned normally. An exception of another type is not caught here and fails the running test.
std::optional<ZYLStreamReceiverError> errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ZYLStreamReceiverError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(OpusPlayer, OpusHeadForEachChannelLayout) {
  const std::vector<std::uint8_t> common{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1};
  const std::vector<std::uint8_t> tail{0, 0, 0x80, 0xBB, 0, 0, 0, 0};
  struct Case {
    int channels;
    std::vector<std::uint8_t> family;
  };
  const Case cases[] = {{2, {0}}, {6, {1, 4, 2, 0, 4, 1, 2, 3, 5}}, {8, {1, 5, 3, 0, 6, 1, 2, 3, 4, 5, 7}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> expected = common;
    expected.push_back(static_cast<std::uint8_t>(c.channels));
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), c.family.begin(), c.family.end());
    EXPECT_EQ(ZYLOpusPlayer::opusHead(c.channels), expected) << c.channels;
  }
  // The parts add up to 9 common bytes, 1 channel count and 8 tail bytes, so 18, followed by 1, 9
  // or 11 family bytes: 19, 27 and 29.
  EXPECT_EQ(ZYLOpusPlayer::opusHead(2).size(), 19u);
  EXPECT_EQ(ZYLOpusPlayer::opusHead(6).size(), 27u);
  EXPECT_EQ(ZYLOpusPlayer::opusHead(8).size(), 29u);
}

// Compares the header with the layout libopus itself picks. A player header that disagreed would
// send decoded streams to the wrong channels even if the fixed bytes in the previous test were
// consistent with it.
TEST(OpusPlayer, HeadMatchesTheSurroundEncoderLayout) {
  for (int channels : {6, 8}) {
    int streams = 0;
    int coupled = 0;
    unsigned char mapping[8] = {};
    int error = OPUS_OK;
    OpusMSEncoder* encoder = opus_multistream_surround_encoder_create(48000, channels, 1, &streams, &coupled, mapping,
                                                                      OPUS_APPLICATION_AUDIO, &error);
    ASSERT_EQ(error, OPUS_OK);
    // Creation already wrote the stream counts and the mapping into the local variables, so the
    // encoder is not needed for the comparison.
    opus_multistream_encoder_destroy(encoder);
    const auto head = ZYLOpusPlayer::opusHead(channels);
    // The family byte sits at offset 18, so the stream count is at 19, the coupled count at 20,
    // and one mapping byte per channel follows from 21 to the end.
    EXPECT_EQ(head[19], streams);
    EXPECT_EQ(head[20], coupled);
    EXPECT_EQ(std::vector<std::uint8_t>(head.begin() + 21, head.end()),
              std::vector<std::uint8_t>(mapping, mapping + channels));
  }
}

TEST(OpusPlayer, OnlyStereoAndSurroundLayoutsAreAccepted) {
  // An output cannot sensibly have zero channels, so that case gets a one-channel output and the
  // count under test reaches only the player.
  for (int channels : {0, 1, 3, 4, 5, 7, 9})
    EXPECT_EQ(errorOf([&] { ZYLOpusPlayer(channels, false, true, std::make_shared<Output>(channels < 1 ? 1 : channels, Output::Clock::manual)); }),
              ZYLStreamReceiverError::unsupportedFormat())
        << channels;
  for (int channels : {2, 6, 8})
    EXPECT_FALSE(errorOf([&] { ZYLOpusPlayer(channels, true, true, std::make_shared<Output>(channels, Output::Clock::manual)); }))
        << channels;
}

// Encodes `frames` packets of 20 ms of one sine tone per channel (channel c
// at frequencies[c]) with the encoder libopus offers for the layout.
std::vector<std::vector<std::uint8_t>> encodeTones(const std::vector<double>& frequencies, int packets,
                                                   double amplitude = 0.3) {
  const int channels = static_cast<int>(frequencies.size());
  // 960 samples per channel at 48000 Hz are 20 ms.
  constexpr int kFrame = 960;
  int error = OPUS_OK;
  int streams = 0;
  int coupled = 0;
  unsigned char mapping[8] = {};
  // One of these two stays null, and that choice later selects the matching encode and destroy
  // calls.
  OpusEncoder* stereo = nullptr;
  OpusMSEncoder* surround = nullptr;
  if (channels == 2) {
    stereo = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
    // Both branches spend 128000 bits per second per channel: 256000 for stereo, 768000 for six
    // channels and 1024000 for eight.
    opus_encoder_ctl(stereo, OPUS_SET_BITRATE(256000));
  } else {
    surround = opus_multistream_surround_encoder_create(48000, channels, 1, &streams, &coupled, mapping,
                                                        OPUS_APPLICATION_AUDIO, &error);
    opus_multistream_encoder_ctl(surround, OPUS_SET_BITRATE(128000 * channels));
  }
  // A fatal assertion needs a function returning void, so this helper can only record the failure
  // and carry on.
  EXPECT_EQ(error, OPUS_OK);
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<float> pcm(static_cast<std::size_t>(kFrame * channels));
  for (int p = 0; p < packets; ++p) {
    // The sample index runs on across packets (p * kFrame + i). Restarting the phase in each
    // packet would put a jump at the boundaries and spread energy to other frequencies. Samples
    // are interleaved, one per channel for each instant.
    for (int i = 0; i < kFrame; ++i)
      for (int c = 0; c < channels; ++c)
        pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequencies[static_cast<std::size_t>(c)] * (p * kFrame + i) / 48000.0));
    std::vector<std::uint8_t> packet(4000);
    const int size = stereo ? opus_encode_float(stereo, pcm.data(), kFrame, packet.data(), 4000)
                            : opus_multistream_encode_float(surround, pcm.data(), kFrame, packet.data(), 4000);
    EXPECT_GT(size, 0);
    // Encoding returns the number of bytes used, or a negative error code. The expectation above
    // does not stop the function, so the clamp keeps a negative value from becoming an enormous
    // size.
    packet.resize(static_cast<std::size_t>(std::max(size, 0)));
    out.push_back(std::move(packet));
  }
  if (stereo) opus_encoder_destroy(stereo);
  if (surround) opus_multistream_encoder_destroy(surround);
  return out;
}

// Power of one frequency in a signal (Goertzel), normalised so that a sine
// of amplitude a gives a^2 / 2.
double tonePower(const std::vector<float>& signal, std::size_t from, double frequency) {
  const double w = 2 * std::numbers::pi * frequency / 48000.0;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  // The signal must be longer than from. An equal length would divide by zero below, and a shorter
  // one would wrap this unsigned subtraction.
  const std::size_t n = signal.size() - from;
  for (std::size_t i = from; i < signal.size(); ++i) {
    const double s0 = signal[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude at the frequency is about (a * n / 2)^2 for a sine of amplitude a, so
  // multiplying by 2 / n^2 leaves a^2 / 2. Amplitude 0.3 gives 0.045.
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * power / (static_cast<double>(n) * static_cast<double>(n));
}

// The factor is 10, not 20, because both arguments are powers, not amplitudes. The reference must
// be above zero; a power of zero gives minus infinity, which still passes a "less than" check.
double decibels(double power, double reference) { return 10.0 * std::log10(power / reference); }

// Plays the packets through a player on a manual output and returns what it played.
std::vector<std::vector<float>> playThrough(const std::vector<std::vector<std::uint8_t>>& packets, int channels,
                                            bool equalizer) {
  auto output = std::make_shared<Output>(channels, Output::Clock::manual);
  output->setCapture(true);
  ZYLOpusPlayer player(channels, equalizer, true, output);
  for (const auto& packet : packets) {
    player.enqueue(packet, 960);
    // Rendering one packet's worth per packet keeps the queue short; enqueuing all of them first
    // would run into the overload limit and lose audio.
    output->render(960);
  }
  // The player holds back its first packets, so some audio is still queued after the loop. Eight
  // packets' worth drains it, and rendering beyond the end adds nothing to the capture.
  output->render(960 * 8);
  return output->captured();
}

TEST(OpusPlayer, EachChannelsToneArrivesOnItsOwnChannelAtItsLevel) {
  // Frequencies differ within a layout, so two swapped channels show up both as a missing tone and
  // as a leak.
  const std::vector<std::vector<double>> layouts{
      {440, 1000},
      {440, 620, 1000, 1500, 2100, 150},  // and last in 5.1
      {440, 620, 1000, 1500, 2100, 2900, 3700, 150}};  // the low-frequency channel comes last in 7.1
  for (const auto& frequencies : layouts) {
    const int channels = static_cast<int>(frequencies.size());
    const auto captured = playThrough(encodeTones(frequencies, 50), channels, false);
    const double reference = 0.3 * 0.3 / 2;
    for (int c = 0; c < channels; ++c) {
      const auto& signal = captured[static_cast<std::size_t>(c)];
      // 50 packets hold 48000 samples per channel, so at least three quarters must have been
      // played. It also guarantees that skipping 4800 samples below leaves a signal to measure.
      ASSERT_GT(signal.size(), 48000u * 3 / 4) << channels << " channels, channel " << c;
      // The first 4800 samples, 0.1 s, are left out so that the start of the codec's output does
      // not distort the level.
      const double own = tonePower(signal, 4800, frequencies[static_cast<std::size_t>(c)]);
      // One decibel either way allows a power between about 0.79 and 1.26 times the reference.
      EXPECT_NEAR(decibels(own, reference), 0.0, 1.0) << channels << " channels, channel " << c;
      for (int other = 0; other < channels; ++other) {
        if (other == c) continue;
        const double leak = tonePower(signal, 4800, frequencies[static_cast<std::size_t>(other)]);
        // Below -20 dB means less than a hundredth of the power of a full tone, here 0.00045.
        EXPECT_LT(decibels(leak, reference), -20.0) << channels << " channels: " << other << " on " << c;
      }
    }
  }
}

TEST(OpusPlayer, EqualizerLiftsTwoKilohertzAndLeavesTwoHundredFiftyHertz) {
  const std::vector<double> tones{2000, 250};
  const auto packets = encodeTones(tones, 50);
  const auto flat = playThrough(packets, 2, false);
  const auto shaped = playThrough(packets, 2, true);
  // The same packets are played with and without the equalizer, so codec losses cancel out and the
  // ratio shows the filter alone. Channel 0 carries 2000 Hz and channel 1 carries 250 Hz.
  const double lift = decibels(tonePower(shaped[0], 4800, 2000), tonePower(flat[0], 4800, 2000));
  const double low = decibels(tonePower(shaped[1], 4800, 250), tonePower(flat[1], 4800, 250));
  EXPECT_GT(lift, 1.0);
  EXPECT_LT(std::abs(low), 1.0);
}

TEST(OpusPlayer, BadPacketsAndSampleCountsFail) {
  auto output = std::make_shared<Output>(2, Output::Clock::manual);
  ZYLOpusPlayer player(2, false, true, output);
  const auto packet = encodeTones({440, 440}, 1).front();
  const std::vector<std::uint8_t> corrupt{0xFF, 0xFF, 0xFF};
  EXPECT_EQ(errorOf([&] { player.enqueue(corrupt, 960); }), ZYLStreamReceiverError::audioUnavailable());
  EXPECT_EQ(errorOf([&] { player.enqueue(packet, 480); }), ZYLStreamReceiverError::audioUnavailable());  // too small
  EXPECT_EQ(errorOf([&] { player.enqueue(packet, 0); }), ZYLStreamReceiverError::audioUnavailable());
  EXPECT_EQ(errorOf([&] { player.enqueue({}, 960); }), ZYLStreamReceiverError::audioUnavailable());
  // This is a valid block size for stereo PCM, so the refusal comes from the kind of player and
  // not from the length.
  const std::vector<std::int16_t> block(960);
  EXPECT_EQ(errorOf([&] { player.enqueuePCM(block); }), ZYLStreamReceiverError::audioUnavailable());  // Opus player
  // None of the refused calls may leave frames behind or count as an underrun.
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{0, 0, 0}));
  player.stop();
  EXPECT_FALSE(errorOf([&] { player.enqueue(corrupt, 960); }));  // stopped: neither plays nor fails
}

TEST(OpusPlayer, APacketClaimingMoreSamplesPlaysOnlyWhatItHolds) {
  auto output = std::make_shared<Output>(2, Output::Clock::manual);
  output->setCapture(true);
  ZYLOpusPlayer player(2, true, true, output);
  // The sample count is an upper limit: claiming 2880 for a packet of 960 is accepted, whereas
  // claiming 480 fails in the test above.
  for (const auto& packet : encodeTones({440, 440}, 5)) player.enqueue(packet, 2880);
  output->render(2880 * 8);
  EXPECT_EQ(output->captured()[0].size(), 5u * 960);
  EXPECT_EQ(player.playbackSnapshot().framesWritten, 5u * 960);
}

// The jitter buffer on the manual clock: the test clock times arrivals and
// the manual output plays only when told.
class OpusPlayerJitter : public testing::Test {
 protected:
  // Members are built in this order, so the test clock is in place before the player exists and is
  // removed only after the player is gone.
  platform::ScopedTestClock clock;
  std::shared_ptr<Output> output = std::make_shared<Output>(2, Output::Clock::manual);
  ZYLOpusPlayer player{ZYLOpusPlayer::PCMChannels{2}, output};
  // 960 values are 480 stereo frames, 10 ms at 48 kHz. Snapshots count frames, so one block adds
  // 480.
  std::vector<std::int16_t> block = std::vector<std::int16_t>(960, 1000);

  // The default step equals the length of a block, so blocks arrive on time. The clock moves first
  // because the arrival is timed during the enqueue.
  void pcm(platform::Nanoseconds after = 10ms) {
    clock.advance(after);
    player.enqueuePCM(block);
  }
};

TEST_F(OpusPlayerJitter, FirstBlockWaitsAndSecondStartsBoth) {
  pcm();
  EXPECT_FALSE(output->isPlaying());
  // A block held back for jitter does not count as written until playback starts.
  EXPECT_EQ(player.playbackSnapshot().framesWritten, 0u);
  pcm();
  EXPECT_TRUE(output->isPlaying());
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{960, 960, 0}));
  output->render(600);
  EXPECT_EQ(player.playbackSnapshot().bufferedFrames, 360u);
}

TEST_F(OpusPlayerJitter, UnderrunPausesCountsAndCollectsAgain) {
  pcm();
  pcm();
  output->render(960);  // both played: the output ran dry
  EXPECT_FALSE(output->isPlaying());
  // Running dry raises the target from 1 to 2, so one more block than at the start must be held
  // before playback resumes.
  EXPECT_EQ(player.playbackSnapshot().underruns, 1u);
  // The target is now 2: two blocks are held, the third starts playback.
  pcm();
  pcm();
  EXPECT_FALSE(output->isPlaying());
  EXPECT_EQ(player.playbackSnapshot().framesWritten, 960u);
  pcm();
  EXPECT_TRUE(output->isPlaying());
  // Frames written keep accumulating across the pause: 960 + 3 * 480 = 2400, of which the 1440 new
  // ones are still buffered.
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{960 + 3 * 480, 3 * 480, 1}));
}

TEST_F(OpusPlayerJitter, OverloadDropsTheBlockAboveNine) {
  for (int i = 0; i < 10; ++i) pcm();  // nothing plays: all ten stay queued
  const auto before = player.playbackSnapshot();
  EXPECT_EQ(before.framesWritten, 10u * 480);
  // With ten blocks already queued, the eleventh is discarded quietly: no error, and no change in
  // any snapshot value.
  pcm();
  EXPECT_EQ(player.playbackSnapshot(), before);
}

TEST_F(OpusPlayerJitter, PCMBlocksOfTheWrongSizeFail) {
  // The size must match exactly. Even 1920, two whole blocks, is refused and not split.
  for (std::size_t size : {0, 959, 961, 1920}) {
    const std::vector<std::int16_t> wrong(size);
    EXPECT_EQ(errorOf([&] { player.enqueuePCM(wrong); }), ZYLStreamReceiverError::audioUnavailable()) << size;
  }
}

TEST_F(OpusPlayerJitter, StoppedPlayerReportsWrittenFramesAndIgnoresPackets) {
  pcm();
  pcm();
  output->render(960);
  // After the underrun this block is only held, since the target is 2. Stopping discards it, which
  // is why the total stays at 960 frames.
  pcm();
  player.stop();
  // A second stop must change nothing.
  player.stop();
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{960, 0, 1}));
  EXPECT_FALSE(errorOf([&] { pcm(); }));
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{960, 0, 1}));
}

TEST(OpusPlayerJitterTarget, FollowsArrivals) {
  // Packets of 20 ms: the floor is 2 from the first packet on.
  ZYLAdaptiveAudioJitter jitter;
  std::uint64_t t = 1'000'000'000;
  jitter.observe(t, 960);
  EXPECT_EQ(jitter.targetPackets, 2);
  // 1.5 packet durations is on time; one nanosecond more is late.
  const std::uint64_t threshold = 960ull * 1'000'000'000 / 48'000 + 960ull * 1'000'000'000 / 96'000;
  jitter.observe(t += threshold, 960);
  EXPECT_EQ(jitter.targetPackets, 2);
  // The first packet has no predecessor to measure against, so only the second counts as stable.
  EXPECT_EQ(jitter.stablePackets, 1);
  // Late packets raise the target 2, 3, 4, 5 and then hold it there; each also resets the run of
  // stable packets.
  for (int late = 0; late < 5; ++late) jitter.observe(t += threshold + 1, 960);
  EXPECT_EQ(jitter.targetPackets, 5);  // never beyond 5
  EXPECT_EQ(jitter.stablePackets, 0);
  // Each 200 on-time packets lower it by one, down to the floor only.
  for (int i = 0; i < 199; ++i) jitter.observe(t += 20'000'000, 960);
  EXPECT_EQ(jitter.targetPackets, 5);
  jitter.observe(t += 20'000'000, 960);
  EXPECT_EQ(jitter.targetPackets, 4);
  // 2000 packets would allow ten steps down, but two steps already reach the floor of 2.
  for (int i = 0; i < 2000; ++i) jitter.observe(t += 20'000'000, 960);
  EXPECT_EQ(jitter.targetPackets, 2);
  // 10 ms packets have a floor of 1.
  ZYLAdaptiveAudioJitter shortPackets;
  shortPackets.observe(t, 480);
  EXPECT_EQ(shortPackets.targetPackets, 1);
}

TEST(OpusPlayerJitterTarget, TwentyMillisecondPacketsStartWithTheThird) {
  platform::ScopedTestClock clock;
  auto output = std::make_shared<Output>(2, Output::Clock::manual);
  ZYLOpusPlayer player(2, false, true, output);
  const auto packets = encodeTones({440, 880}, 3);
  player.enqueue(packets[0], 960);
  clock.advance(20ms);
  player.enqueue(packets[1], 960);
  EXPECT_FALSE(output->isPlaying());
  clock.advance(20ms);
  player.enqueue(packets[2], 960);
  EXPECT_TRUE(output->isPlaying());
  // Playback starts with the two held packets and the third together: 3 * 960 = 2880 frames, none
  // rendered yet.
  EXPECT_EQ(player.playbackSnapshot(), (ZYLOpusPlayer::PlaybackSnapshot{2880, 2880, 0}));
}

TEST(OpusPlayer, MutingSilencesTheOutput) {
  auto output = std::make_shared<Output>(2, Output::Clock::manual);
  ZYLOpusPlayer player(ZYLOpusPlayer::PCMChannels{2}, output);
  // Muting works through the output's volume and leaves the queue alone, so unmuting only has to
  // restore full volume.
  player.setMuted(true);
  EXPECT_EQ(output->volume(), 0.0f);
  player.setMuted(false);
  EXPECT_EQ(output->volume(), 1.0f);
}

}  // namespace
}  // namespace zyl::core
