#pragma once
// The peer's three media holders as the connection build needs them: the
// bridge to the host's hardware encoder, the bridge to its hardware decoder,
// and the fence that ties media to the current epoch. They hold what they
// are made with and the gates the peer installs; frames, access units and
// boundaries pass through them once media is negotiated.
// Fields are set on the creating thread before the peer's threads start and
// read only after; every method may be called from any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "smart-bridge/rtc/rtc_records.hpp"
#include "webrtc-peer/media_fence.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {

using Gate = std::function<bool()>;

// An empty media record: nothing negotiated yet, frame rates capped.
inline Media empty_media() {
  Media media;
  media.fps_mode = "normal";
  return media;
}

struct EncoderBridge {
  std::mutex mutex;
  std::uint32_t media_epoch = 1;
  Media media = empty_media();
  void* context = nullptr;  // the peer's handle, handed back by the host
  zyl_webrtc_video_backend hooks{};
  // Set when the player acknowledged a boundary; the encoder's next frame is a key frame.
  bool key_frame_requested = false;
  // Capture time (monotonic µs) of each encoded frame by its RTP timestamp,
  // kept by the encoder for the frame gate; the encoder bounds it to the
  // frames still in flight.
  std::unordered_map<std::uint32_t, std::int64_t> capture_times;
  Gate effects;
  Gate native;
};

struct DecoderBridge {
  std::mutex mutex;
  std::uint32_t media_epoch = 1;
  Media media = empty_media();
  void* context = nullptr;
  zyl_webrtc_decoder_backend hooks{};
  Gate effects;
  Gate native;
};

}  // namespace zyl::internet::webrtc
