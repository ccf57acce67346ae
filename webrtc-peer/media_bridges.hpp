#pragma once
// The peer's two video bridges, shared by the peer and the encoders and
// decoders the stack makes: the host's hardware encoder hooks and the
// player's hardware decoder hooks, the gates the peer installs, the granted
// media record and the current media epoch.
// Hooks, handle and gates are set on the creating thread before the peer's
// threads start and read only after. `mutex` guards the media record, the
// live codec and every hand-off back to the stack; epochs and key-frame
// flags are atomics read without it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "smart-bridge/rtc/rtc_records.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {

using Gate = std::function<bool()>;

class HardwareEncoder;
class HardwareDecoder;

// An empty media record: nothing negotiated yet, frame rates capped.
inline Media empty_media() {
  Media media;
  media.fps_mode = "normal";
  return media;
}

struct EncoderBridge {
  std::mutex mutex;
  std::atomic<std::uint32_t> media_epoch{1};
  // The next frame is encoded as a key frame.
  std::atomic<bool> key_frame_requested{true};
  Media media = empty_media();
  void* context = nullptr;  // the peer's handle, handed back by the host
  zyl_webrtc_video_backend hooks{};
  HardwareEncoder* live_encoder = nullptr;  // owns the hooks now
  Gate effects;
  Gate native;
  // Frames the encoder reported dropped to the stack, for the statistics.
  std::atomic<std::uint32_t> frames_dropped{0};
  // How long the oldest packet has waited in the connection's pacer, as the
  // peer's tick last read it (ms).
  std::atomic<std::int64_t> pacer_backlog_ms{0};

  // Capture time (monotonic µs) of each delivered access unit by its RTP
  // timestamp, for the fence's frame gate, which reads it while a delivery
  // may hold `mutex`. Bounded by the encoder to the frames still in flight.
  std::mutex capture_mutex;
  std::unordered_map<std::uint32_t, std::int64_t> capture_times;
};

// The access unit this thread is handing to the stack. The stack passes it
// on to the sender's frame gate before the hand-off returns, but with the
// stream's RTP timestamp offset added, so the gate finds its capture time
// here rather than by timestamp.
struct Delivery {
  const EncoderBridge* bridge = nullptr;
  std::int64_t capture_us = 0;
};
inline thread_local Delivery current_delivery;

struct DecoderBridge {
  std::mutex mutex;
  std::atomic<std::uint32_t> media_epoch{1};
  // The next access unit decoded must be a key frame, with a reset before it.
  std::atomic<bool> await_key_frame{true};
  Media media = empty_media();
  void* context = nullptr;
  zyl_webrtc_decoder_backend hooks{};
  HardwareDecoder* live_decoder = nullptr;
  Gate effects;
  Gate native;
};

}  // namespace zyl::internet::webrtc
