#pragma once
// The application's pixel buffers inside the stack: a frame buffer that
// only carries a `zyl_webrtc_frame` (retained while the stack holds it), and
// the host's screen source that broadcasts such frames to the encoder path.
#include <cstdint>

#include "api/video/video_frame_buffer.h"
#include "media/base/video_broadcaster.h"
#include "pc/video_track_source.h"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {

class NativeBuffer : public ::webrtc::VideoFrameBuffer {
 public:
  // Calls `retain` (when set); the last reference calls `release`.
  explicit NativeBuffer(const zyl_webrtc_frame& record);
  ~NativeBuffer() override;
  NativeBuffer(const NativeBuffer&) = delete;
  NativeBuffer& operator=(const NativeBuffer&) = delete;

  Type type() const override { return Type::kNative; }
  int width() const override { return record_.width; }
  int height() const override { return record_.height; }
  // The pixels stay with the application.
  rtc::scoped_refptr<::webrtc::I420BufferInterface> ToI420() override { return nullptr; }

  const zyl_webrtc_frame& record() const { return record_; }

 private:
  const zyl_webrtc_frame record_;
};

// The record a native frame carries, or null for any other frame. Only this
// library makes native buffers in this process.
const zyl_webrtc_frame* native_record(const ::webrtc::VideoFrame& frame);

class NativeSource : public ::webrtc::VideoTrackSource {
 public:
  NativeSource() : VideoTrackSource(/*remote=*/false) {}

  bool is_screencast() const override { return true; }
  absl::optional<bool> needs_denoising() const override { return false; }

  // Wraps the record (retaining it) and hands it to the encoder path, with
  // its capture time in µs and its RTP timestamp. Capture thread.
  void submit(const zyl_webrtc_frame& record);

 protected:
  rtc::VideoSourceInterface<::webrtc::VideoFrame>* source() override { return &broadcaster_; }

 private:
  rtc::VideoBroadcaster broadcaster_;
};

}  // namespace zyl::internet::webrtc
