// Encodes two seconds of 5.1 test tones with libopus's surround encoder,
// plays them through the Opus player to the null output in real time and
// prints each channel's level and the player's snapshot.
#include <opus_multistream.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio_output.hpp"
#include "stream-core/receiver/opus_player.hpp"

int main() {
  constexpr int kChannels = 6;
  // Samples per channel in a packet: 960 at 48 kHz is 20 ms, so 100 packets last two seconds.
  constexpr int kFrame = 960;
  constexpr int kPackets = 100;
  const double frequencies[kChannels] = {440, 620, 1000, 1500, 2100, 150};
  const char* names[kChannels] = {"front left", "centre", "front right", "surround left", "surround right", "LFE"};

  int error = 0, streams = 0, coupled = 0;
  // Filled in by the encoder's create call; nothing below passes them to the player.
  unsigned char mapping[kChannels] = {};
  OpusMSEncoder* encoder = opus_multistream_surround_encoder_create(48000, kChannels, 1, &streams, &coupled, mapping,
                                                                    OPUS_APPLICATION_AUDIO, &error);
  if (error != OPUS_OK) return 1;
  // About 1280 bytes per 20 ms packet, well within the 8000-byte buffer.
  opus_multistream_encoder_ctl(encoder, OPUS_SET_BITRATE(512000));

  auto output = std::make_shared<zyl::platform::NullAudioOutput>(kChannels, zyl::platform::NullAudioOutput::Clock::realTime);
  output->setCapture(true);
  zyl::core::ZYLOpusPlayer player(kChannels, false, true, output);

  std::vector<float> pcm(kFrame * kChannels);
  std::vector<unsigned char> packet(8000);
  auto next = std::chrono::steady_clock::now();
  for (int p = 0; p < kPackets; ++p) {
    for (int i = 0; i < kFrame; ++i)
      for (int c = 0; c < kChannels; ++c)
        pcm[i * kChannels + c] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * frequencies[c] * (p * kFrame + i) / 48000.0));
    // The sample position p * kFrame + i runs on across packets, so the tones have no jump at
    // packet edges.
    const int size = opus_multistream_encode_float(encoder, pcm.data(), kFrame, packet.data(), 8000);
    if (size <= 0) return 1;
    player.enqueue(std::span(packet.data(), static_cast<std::size_t>(size)), kFrame);
    // Adding to a fixed deadline keeps the time spent encoding from piling up as drift.
    next += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);
  }
  // Lets audio that is still buffered play out before the snapshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto snapshot = player.playbackSnapshot();
  player.stop();
  opus_multistream_encoder_destroy(encoder);

  const auto captured = output->captured();
  // A sine of amplitude 0.3 has an RMS of 0.3 / sqrt(2) = 0.212, which is -13.5 dBFS.
  std::printf("channel          tone Hz  RMS dBFS (input -13.5)\n");
  for (int c = 0; c < kChannels; ++c) {
    const auto& signal = captured[c];
    double energy = 0;
    // Skips the first tenth, so the start of playback does not pull the level down.
    for (std::size_t i = signal.size() / 10; i < signal.size(); ++i) energy += double(signal[i]) * signal[i];
    // The lower bound of 1 avoids dividing by zero when nothing was captured.
    const double rms = std::sqrt(energy / std::max<double>(1, signal.size() - signal.size() / 10));
    // A silent channel prints -180 instead of the logarithm of zero.
    std::printf("%-16s %7.0f  %6.1f\n", names[c], frequencies[c], 20 * std::log10(std::max(rms, 1e-9)));
  }
  std::printf("snapshot: framesWritten=%u bufferedFrames=%u underruns=%u\n", snapshot.framesWritten,
              snapshot.bufferedFrames, snapshot.underruns);
  // The levels are left for a person to judge; status 1 means the encoder failed.
  return 0;
}
