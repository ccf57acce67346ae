#pragma once
// The frame sink of one decoder probe. The decoder's output callback calls
// receiveImage once per decoded frame on the decoder's thread; the probe
// thread acquires `ready` once per submitted frame and then reads
// accepted(). `accepted` is guarded by the lock; once false it stays false.
#include <cstdint>
#include <mutex>
#include <optional>
#include <semaphore>

#include "platform/pixel_buffer.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {

class CodecProbeOutput {
 public:
  // `profile`: the size and bit depth every decoded frame must have; without
  // one no frame is accepted.
  explicit CodecProbeOutput(std::optional<RuntimeCodecProfile> profile) : profile_(std::move(profile)) {}

  // A frame is good when `status` is 0, its size is the profile's and its
  // format is 4:2:0 video range of the profile's depth (P010 at 10 bits,
  // else NV12). An empty buffer, or no profile, clears `accepted`. Signals
  // `ready` once, after the lock is released.
  void receiveImage(const platform::PixelBuffer& buffer, std::int32_t status);

  bool accepted() const;
  std::counting_semaphore<>& ready() { return ready_; }

 private:
  std::counting_semaphore<> ready_{0};
  mutable std::mutex lock_;
  bool accepted_ = true;
  const std::optional<RuntimeCodecProfile> profile_;
};

}  // namespace zyl::host
