/*
 * Passes application frames through the stack by reference: submit() wraps a record in a
 * ref-counted buffer, and native_record() finds that record again in a frame.
 */
#include "webrtc-peer/native_video.hpp"

#include "api/make_ref_counted.h"
#include "api/video/video_frame.h"

namespace zyl::internet::webrtc {

NativeBuffer::NativeBuffer(const zyl_webrtc_frame& record) : record_(record) {
  if (record_.retain != nullptr) record_.retain(record_.lifetime);
}

NativeBuffer::~NativeBuffer() {
  if (record_.release != nullptr) record_.release(record_.lifetime);
}

const zyl_webrtc_frame* native_record(const ::webrtc::VideoFrame& frame) {
  const auto& buffer = frame.video_frame_buffer();
  // The cast below is unchecked, so the type tag has to be tested first.
  if (!buffer || buffer->type() != ::webrtc::VideoFrameBuffer::Type::kNative) return nullptr;
  // Points into the buffer, so it is valid only while some reference keeps that buffer alive.
  return &static_cast<const NativeBuffer&>(*buffer).record();
}

void NativeSource::submit(const zyl_webrtc_frame& record) {
  broadcaster_.OnFrame(::webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(rtc::make_ref_counted<NativeBuffer>(record))
                           .set_timestamp_us(record.capture_us)
                           .set_timestamp_rtp(record.rtp_timestamp)
                           .build());
}

}  // namespace zyl::internet::webrtc
