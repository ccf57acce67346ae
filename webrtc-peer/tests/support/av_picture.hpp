#pragma once
// Reference-counted decoded or captured pictures standing in for the
// application's native pixel buffers: a `zyl_webrtc_frame` carries one as
// `native_texture` and `lifetime`, with `retain` and `release` over its count.
// Counters record every retain and release so that a test can check that
// each reference the library took was given back.
#include <atomic>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc::test {

class Picture {
 public:
  // A new YUV 4:2:0 picture with one reference held by the caller.
  static Picture* allocate(int width, int height);
  // Takes over the frame's data; one reference held by the caller.
  static Picture* adopt(AVFrame* frame);

  AVFrame* frame() const { return frame_; }
  // A frame record over this picture, as the application hands it over.
  zyl_webrtc_frame record(std::int64_t capture_us, std::uint32_t rtp_timestamp, std::uint32_t media_epoch);

  static void retain(void* lifetime);
  static void release(void* lifetime);

  // Retains and releases the library made, and pictures alive.
  static std::atomic<std::int64_t> retained;
  static std::atomic<std::int64_t> released;
  static std::atomic<std::int64_t> alive;

 private:
  friend void drop(Picture* picture);
  friend struct std::default_delete<Picture>;
  explicit Picture(AVFrame* frame);
  ~Picture();

  AVFrame* frame_;
  std::atomic<int> references_{1};
};

// Drops the caller's reference (not counted as the library's).
void drop(Picture* picture);

}  // namespace zyl::internet::webrtc::test
