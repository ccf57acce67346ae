#pragma once
// The application's hardware codecs as tests stand them in: H.264 or H.265
// (by the initialisation document's "codec") through libavcodec, libx264 or
// libx265 to encode and the native decoders to decode, behind the library's
// encoder and decoder hooks. Both answer synchronously: an access
// unit or picture goes back through the library before the hook returns.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc::test {

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

class AvEncoder {
 public:
  using Deliver = int32_t (*)(void* handle, const zyl_webrtc_encoded* unit);

  explicit AvEncoder(Deliver deliver) : deliver_(deliver) {}
  zyl_webrtc_video_backend hooks();

  std::atomic<int> initialized{0};
  std::atomic<int> encoded{0};
  std::atomic<int> delivered{0};  // access units the library took
  std::atomic<int> released{0};
  std::string document;  // the last initialisation document

 private:
  static int32_t initialize(void* owner, const char* json, uint32_t length);
  static int32_t encode(void* owner, void* context, const zyl_webrtc_frame* frame, int32_t key_frame);
  static int32_t set_rates(void* owner, uint32_t bits_per_second, double frames_per_second);
  static void release(void* owner);

  const Deliver deliver_;
  std::mutex mutex_;
  CodecContext context_;
  Packet packet_;
  std::int64_t next_pts_ = 0;
};

class AvDecoder {
 public:
  using Deliver = int32_t (*)(void* handle, const zyl_webrtc_frame* frame);

  explicit AvDecoder(Deliver deliver) : deliver_(deliver) {}
  zyl_webrtc_decoder_backend hooks();

  std::atomic<int> initialized{0};
  std::atomic<int> decoded{0};
  std::atomic<int> delivered{0};  // pictures the library took
  std::atomic<int> resets{0};

 private:
  static int32_t initialize(void* owner, const char* json, uint32_t length);
  static int32_t decode(void* owner, void* context, const zyl_webrtc_encoded* unit);
  static void release(void* owner);
  static int32_t reset(void* owner);

  const Deliver deliver_;
  std::mutex mutex_;
  CodecContext context_;
  Packet packet_;
  Frame frame_;
};

}  // namespace zyl::internet::webrtc::test
