#pragma once
// What the audio tests share: a thread-safe record of an encoder's packets,
// blocks of a sine or silence, and libopus' decoder as the real peer.
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <span>
#include <vector>

#include "platform/audio/synthetic_audio_system.hpp"
#include "stream-core/device-media/opus_encoder.hpp"

namespace zyl::core::test {

struct AudioPacket {
  std::vector<std::uint8_t> bytes;
  std::uint64_t micros = 0;
  std::uint16_t frames = 0;
};

class PacketRecord {
 public:
  ZYLOpusEncoder::Output output() {
    return [this](std::span<const std::uint8_t> bytes, std::uint64_t micros, std::uint16_t frames) {
      std::lock_guard guard(lock_);
      packets_.push_back({{bytes.begin(), bytes.end()}, micros, frames});
    };
  }
  std::vector<AudioPacket> packets() const {
    std::lock_guard guard(lock_);
    return packets_;
  }
  std::vector<std::uint64_t> times() const {
    std::lock_guard guard(lock_);
    std::vector<std::uint64_t> result;
    for (const AudioPacket& packet : packets_) result.push_back(packet.micros);
    return result;
  }

 private:
  mutable std::mutex lock_;
  std::vector<AudioPacket> packets_;
};

inline platform::PcmFormat pcmFormat(double rate, platform::PcmSampleFormat sample = platform::PcmSampleFormat::float32,
                                     int channels = 2, bool interleaved = true) {
  return {sample, interleaved, channels, rate};
}

inline platform::MediaTime micros(std::int64_t count) { return platform::MediaTime::microseconds(count); }

// `frames` of a sine at `frequency`, continuing from frame `start`.
inline platform::OwnedPcmBlock sineBlock(const platform::PcmFormat& format, std::size_t frames, platform::MediaTime time,
                                         std::size_t start = 0, float amplitude = 0.5f, double frequency = 1'000) {
  return platform::OwnedPcmBlock::fromFloats(
      format, platform::sineWave(frequency, format.sampleRate, format.channels, frames, amplitude, start), time);
}

// Every packet decoded, interleaved stereo at 48 kHz.
inline std::vector<float> decodeStereo(const std::vector<AudioPacket>& packets) {
  int error = OPUS_OK;
  OpusDecoder* decoder = opus_decoder_create(48'000, 2, &error);
  std::vector<float> samples;
  std::vector<float> frame(5'760 * 2);
  for (const AudioPacket& packet : packets) {
    const int decoded = opus_decode_float(decoder, packet.bytes.data(), static_cast<opus_int32>(packet.bytes.size()),
                                          frame.data(), 5'760, 0);
    if (decoded > 0) samples.insert(samples.end(), frame.begin(), frame.begin() + decoded * 2);
  }
  opus_decoder_destroy(decoder);
  return samples;
}

// Level and purity of channel `channel` of interleaved stereo from frame
// `from` on.
struct ToneMeasure {
  double rms = 0;
  // Share of the energy at `frequency` (1 for a pure tone).
  double toneShare = 0;
  float peak = 0;
};

inline ToneMeasure measureTone(const std::vector<float>& stereo, int channel, std::size_t from, double frequency) {
  ToneMeasure measure;
  const std::size_t frames = stereo.size() / 2;
  double energy = 0;
  double re = 0;
  double im = 0;
  std::size_t count = 0;
  for (std::size_t j = from; j < frames; ++j, ++count) {
    const double x = stereo[j * 2 + static_cast<std::size_t>(channel)];
    energy += x * x;
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(j) / 48'000;
    re += x * std::cos(phase);
    im += x * std::sin(phase);
    measure.peak = std::max(measure.peak, static_cast<float>(std::fabs(x)));
  }
  if (count == 0 || energy == 0) return measure;
  measure.rms = std::sqrt(energy / static_cast<double>(count));
  // The tone's energy is 2 |X|² / N for a whole number of periods.
  measure.toneShare = 2 * (re * re + im * im) / static_cast<double>(count) / energy;
  return measure;
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

}  // namespace zyl::core::test
