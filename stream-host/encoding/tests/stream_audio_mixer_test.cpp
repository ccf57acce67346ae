/*
 * Checks when the mixer lets a frame go, in which order and at what level. The fixture gives it an
 * encoder with PCM output, so each frame is recorded as plain floats, with no coding loss. A
 * single-source mode passes its own input on unchanged; mixed mode sorts frames into 10 ms slots,
 * and a slot leaves once both inputs are there or a slot two later turns up.
 */
#include "stream-host/encoding/stream_audio_mixer.hpp"

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

constexpr std::size_t kFrame = 2 * 480;

struct Emitted {
  std::uint64_t timestamp;
  // One sample is enough, as add fills a whole block with the same value.
  float first;
};

// A stereo mixer whose encoder hands its frames out as PCM.
struct MixerFixture {
  // The callback captures `this`, so a fixture must stay where it was built.
  explicit MixerFixture(StreamAudioMode mode)
      : mixer(mode, 2,
              std::make_unique<OpusAudioEncoder>(
                  2, 1.0f, false,
                  [this](std::span<const float> frame, std::uint64_t time) { emitted.push_back({time, frame[0]}); },
                  nullptr)) {}

  // `samples` counts floats over both channels, so the default is one 10 ms frame.
  void add(float value, std::uint64_t time, StreamAudioInput input, std::size_t samples = kFrame) {
    mixer.appendPCM(std::vector<float>(samples, value), time, input);
  }
  std::vector<std::uint64_t> times() const {
    std::vector<std::uint64_t> result;
    for (const auto& e : emitted) result.push_back(e.timestamp);
    return result;
  }

  // Declared before the mixer so that it exists before, and outlives, the encoder whose callback
  // writes to it.
  std::vector<Emitted> emitted;
  StreamAudioMixer mixer;
};

TEST(StreamAudioMixer, SingleSourceModesPassTheirInputAndDropTheOther) {
  const std::pair<StreamAudioMode, StreamAudioInput> cases[] = {
      {StreamAudioMode::system, StreamAudioInput::system},
      {StreamAudioMode::microphone, StreamAudioInput::microphone},
  };
  for (const auto& [mode, wanted] : cases) {
    MixerFixture f(mode);
    const auto other = wanted == StreamAudioInput::system ? StreamAudioInput::microphone : StreamAudioInput::system;
    // The unwanted input comes first, so if it got through it would be the first frame recorded.
    f.add(0.5f, 10'000, other);
    f.add(0.25f, 20'000, wanted);
    ASSERT_EQ(f.emitted.size(), 1u);
    EXPECT_EQ(f.emitted[0].timestamp, 20'000u);
    EXPECT_EQ(f.emitted[0].first, 0.25f);  // no mixing gain
  }
}

TEST(StreamAudioMixer, MixedSlotsWaitForBothInputsOrForTheSlotTwoLater) {
  MixerFixture f(StreamAudioMode::mixed);
  f.add(0.5f, 100'000, StreamAudioInput::system);  // slot 10
  f.add(0.5f, 110'000, StreamAudioInput::system);  // slot 11
  EXPECT_TRUE(f.emitted.empty());
  EXPECT_DOUBLE_EQ(f.mixer.bufferedMilliseconds(), 20.0);
  f.add(0.5f, 120'000, StreamAudioInput::system);  // slot 12 releases slot 10 alone
  ASSERT_EQ(f.times(), (std::vector<std::uint64_t>{100'000}));
  // The microphone never came for slot 10, so the system sound leaves alone, still with the mixing
  // gain: 0.72 * 0.5 = 0.36.
  EXPECT_FLOAT_EQ(f.emitted[0].first, 0.72f * 0.5f);

  // Slot 11 gets its microphone frame: both present, it leaves at once.
  f.add(0.25f, 115'000, StreamAudioInput::microphone);
  // 115,000 falls in slot 11, and the mixed frame carries the slot's start, 110,000, not the time
  // of the late input.
  ASSERT_EQ(f.times(), (std::vector<std::uint64_t>{100'000, 110'000}));
  EXPECT_FLOAT_EQ(f.emitted[1].first, 0.72f * 0.5f + 0.72f * 0.25f);

  // A later complete slot leaves before an earlier incomplete one; loud
  // input is clamped.
  f.add(1.0f, 130'000, StreamAudioInput::microphone);  // slot 13
  f.add(1.0f, 130'000, StreamAudioInput::system);      // slot 13 complete; slot 12 waits
  EXPECT_EQ(f.times(), (std::vector<std::uint64_t>{100'000, 110'000, 130'000}));
  // The sum is 0.72 + 0.72 = 1.44, which is cut to full scale.
  EXPECT_FLOAT_EQ(f.emitted.back().first, 1.0f);
  f.add(0.0f, 140'000, StreamAudioInput::microphone);  // slot 14 releases slot 12
  // Frames leave in the order their slots are released, so timestamps can step back: 120,000
  // follows 130,000.
  EXPECT_EQ(f.times(), (std::vector<std::uint64_t>{100'000, 110'000, 130'000, 120'000}));
}

TEST(StreamAudioMixer, BufferedAudioCountsPendingFramesAndWaitingSlots) {
  MixerFixture mixed(StreamAudioMode::mixed);
  mixed.add(0.1f, 0, StreamAudioInput::system, kFrame + 2 * 96);    // a slot and 96 frames (2 ms)
  mixed.add(0.1f, 0, StreamAudioInput::microphone, 2 * 240);        // 240 frames (5 ms)
  // Of the two partial frames only the longer counts, 5 ms and not 2 + 5; the system slot still
  // waiting for its microphone adds 10 ms.
  EXPECT_DOUBLE_EQ(mixed.mixer.bufferedMilliseconds(), 5.0 + 10.0);

  MixerFixture single(StreamAudioMode::system);
  single.add(0.1f, 0, StreamAudioInput::system, kFrame + 2 * 480 - 2);
  // 1,918 floats went in and one frame of 960 left. The other 958 are 479 samples per channel, one
  // short of a frame.
  EXPECT_DOUBLE_EQ(single.mixer.bufferedMilliseconds(), 479 * 1'000.0 / 48'000.0);
}

}  // namespace
}  // namespace zyl::host
