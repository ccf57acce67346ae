/*
 * Turns captured blocks into frame counts, gives capture failures a readable message and hands out
 * one shared audio system. A block's frame count rests on its sample size, where 0 means unknown
 * and makes the count 0.
 */
#include "platform/audio/audio_system.hpp"

#include <algorithm>
#include <string>

#include "platform/audio/pulse_audio_system.hpp"

namespace zyl::platform {
namespace {

const char* stepName(AudioCaptureStep step) {
  switch (step) {
    case AudioCaptureStep::createTap: return "create tap";
    case AudioCaptureStep::createAggregate: return "create aggregate";
    case AudioCaptureStep::readFormat: return "read format";
    case AudioCaptureStep::createIOProc: return "create I/O";
    case AudioCaptureStep::startDevice: return "start device";
  }
  return "capture";
}

}  // namespace

std::size_t PcmBlock::sampleBytes() const {
  switch (format.sampleFormat) {
    case PcmSampleFormat::float32: return 4;
    case PcmSampleFormat::int16: return 2;
    case PcmSampleFormat::other: return 0;
  }
  return 0;
}

std::size_t PcmBlock::frames() const {
  const std::size_t size = sampleBytes();
  if (buffers.empty() || size == 0) return 0;
  // Interleaved stereo float32 takes 4 * 2 = 8 bytes a frame, so 3840 bytes are 480 frames; planar
  // takes 4, as a buffer holds one channel. The minimum of 1 keeps the divisor above 0.
  const std::size_t perFrame = format.interleaved ? size * static_cast<std::size_t>(std::max(format.channels, 1)) : size;
  return buffers.front().bytes / perFrame;
}

AudioSystemError::AudioSystemError(AudioCaptureStep step, int status)
    : std::runtime_error(std::string(stepName(step)) + " failed (" + std::to_string(status) + ")"),
      step_(step),
      status_(status) {}

std::shared_ptr<AudioSystem> systemAudio() {
  // Built on the first call, once even when threads race.
  static const std::shared_ptr<AudioSystem> system = makePulseAudioSystem();
  return system;
}

}  // namespace zyl::platform
