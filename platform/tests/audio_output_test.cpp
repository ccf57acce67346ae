/*
 * Tests the null audio device by rendering scheduled buffers by hand and comparing each sample,
 * then checks that the system output falls back to that device when no sound server answers.
 */
#include "platform/audio_output.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

// Gives each sample a value that tells its place: base + channel + frame / 100. Channel 2, frame 1
// with base 1 is 3.01, which half volume turns into 1.505.
std::shared_ptr<AudioPCMBuffer> ramp(int channels, int frames, float base) {
  auto buffer = std::make_shared<AudioPCMBuffer>(channels, frames);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) buffer->channel(c)[i] = base + static_cast<float>(c) + static_cast<float>(i) / 100;
  buffer->setFrameLength(frames);
  return buffer;
}

TEST(AudioOutput, InterleavedRenderCarriesEveryChannelInOrderThenSilence) {
  NullAudioOutput output(3, NullAudioOutput::Clock::manual);
  int completions = 0;
  output.schedule(ramp(3, 2, 1.0f), [&] { ++completions; });
  output.schedule(ramp(2, 1, 10.0f), [&] { ++completions; });  // fewer channels than the device
  output.setVolume(0.5f);
  output.play();

  // Prefilled with -1 so that a sample render leaves untouched shows up as a mismatch.
  std::vector<float> samples(5 * 3, -1.0f);
  // Five frames are asked for but only 2 + 1 are queued, and the result counts the queued ones.
  EXPECT_EQ(output.render(5, samples.data()), 3);
  const std::vector<float> expected = {
      0.5f, 1.0f, 1.5f,          // frame 0 of the first buffer, channels 0..2, half volume
      0.505f, 1.005f, 1.505f,    // frame 1
      5.0f, 5.5f, 0.0f,          // the two-channel buffer; the third channel is silent
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  // nothing left: silence, not stale samples
  };
  ASSERT_EQ(samples.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(samples[i], expected[i]) << i;
  EXPECT_EQ(completions, 2);

  output.pause();
  std::fill(samples.begin(), samples.end(), -1.0f);
  // Sound is queued again, so the silence below comes from the pause and not from an empty queue:
  // 5 frames of 3 channels make 15 zeros.
  output.schedule(ramp(3, 5, 1.0f), nullptr);
  EXPECT_EQ(output.render(5, samples.data()), 0);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.0f), 15);
}

TEST(AudioOutput, WithoutASoundServerTheSystemOutputIsTheNullDevice) {
  // A server address where nothing listens: PulseAudio refuses the stream.
  test::TempFolder folder;
  const char* previous = std::getenv("PULSE_SERVER");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  ::setenv("PULSE_SERVER", ("unix:" + (folder.path() / "no-server").string()).c_str(), 1);
  EXPECT_EQ(makePulseAudioOutput(2), nullptr);
  const auto output = makeAudioOutput(2);
  ASSERT_NE(output, nullptr);
  EXPECT_NE(dynamic_cast<NullAudioOutput*>(output.get()), nullptr);
  EXPECT_EQ(output->channels(), 2);
  if (previous) ::setenv("PULSE_SERVER", saved.c_str(), 1);
  else ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace zyl::platform
