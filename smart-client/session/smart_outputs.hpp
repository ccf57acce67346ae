#pragma once
// What a smart session hands out and takes in besides its events: the
// closures that receive the peer's media, and the host encoder's hooks.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/keychain.hpp"
#include "platform/pixel_buffer.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {

// Received media leaves the session through these, called on the library's
// threads. Each does nothing (the delay answers 0) unless set.
struct ZYLSmartOutputs {
  // A decoded image and its capture time in microseconds; the image is valid
  // for the call only, the closure keeps a copy to hold it longer.
  std::function<void(const platform::PixelBuffer& image, std::uint64_t captureMicroseconds)> video =
      [](const platform::PixelBuffer&, std::uint64_t) {};
  // Interleaved stereo, two samples per frame.
  std::function<void(std::vector<std::int16_t> samples)> audio = [](std::vector<std::int16_t>) {};
  // One input packet from the peer.
  std::function<void(platform::Bytes packet)> input = [](platform::Bytes) {};
  // The playout delay the library should apply, in milliseconds.
  std::function<std::uint16_t()> delay = [] { return std::uint16_t{0}; };
};

// The host's video encoder as the library calls it. The hooks' owner must
// stay valid while the session holds the encoder (until its close ends).
class ZYLSmartEncoder {
 public:
  virtual ~ZYLSmartEncoder() = default;
  virtual zyl_webrtc_video_backend encoderHooks() const = 0;
};

}  // namespace zyl::smart
