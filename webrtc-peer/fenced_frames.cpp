/*
 * Sits on the way out of a sender and lets a frame continue only if the media fence accepts it.
 * Transform() collects the facts of a frame, asks the fence, and passes an accepted frame to the
 * callback for its SSRC, or to the general callback if there is none. Registration and lookup of
 * callbacks share one mutex; capture times come from the encoder bridge under its own.
 */
#include "webrtc-peer/fenced_frames.hpp"

#include <utility>

#include "rtc_base/time_utils.h"

namespace zyl::internet::webrtc {

FencedFrames::FencedFrames(std::shared_ptr<MediaFence> fence, std::shared_ptr<EncoderBridge> encoder, bool is_video)
    : fence_(std::move(fence)), encoder_(std::move(encoder)), is_video_(is_video) {}

std::optional<std::int64_t> FencedFrames::capture_us(const ::webrtc::TransformableFrameInterface& frame) const {
  // Audio has no recorded capture time here, so the present moment stands in for it.
  if (!is_video_) return rtc::TimeMicros();
  // If the delivery in progress comes from this encoder, its time is at hand and no lookup by
  // timestamp is needed.
  if (current_delivery.bridge == encoder_.get()) return current_delivery.capture_us;
  std::lock_guard lock(encoder_->capture_mutex);
  const auto found = encoder_->capture_times.find(frame.GetTimestamp());
  // An unknown timestamp is passed to the fence as "no capture time", not replaced by a guess.
  if (found == encoder_->capture_times.end()) return std::nullopt;
  return found->second;
}

void FencedFrames::Transform(std::unique_ptr<::webrtc::TransformableFrameInterface> frame) {
  if (!frame) return;
  // Frames reach a sender's transformer only on their way out, whatever
  // direction the stack reports.
  if (frame->GetDirection() == ::webrtc::TransformableFrameInterface::Direction::kReceiver) return;
  MediaFence::Frame facts;
  facts.payload_type = frame->GetPayloadType();
  facts.rtp_timestamp = frame->GetTimestamp();
  facts.timestamp_assigned = true;  // the stack stamps frames before transforming them
  facts.capture_us = capture_us(*frame);
  // The cast is valid only for video frames, so is_video_ has to be tested first.
  facts.key = is_video_ && static_cast<const ::webrtc::TransformableVideoFrameInterface&>(*frame).IsKeyFrame();
  // A refused frame is freed on return, and no callback hears of it.
  if (!fence_->frame(facts, is_video_)) return;
  rtc::scoped_refptr<::webrtc::TransformedFrameCallback> target;
  {
    std::lock_guard lock(mutex_);
    const auto sink = sinks_.find(frame->GetSsrc());
    // Copied under the lock and called after it is released: the reference keeps the callback
    // alive, and it can register or unregister without a deadlock.
    target = sink != sinks_.end() ? sink->second : callback_;
  }
  if (target) target->OnTransformedFrame(std::move(frame));
}

void FencedFrames::RegisterTransformedFrameCallback(rtc::scoped_refptr<::webrtc::TransformedFrameCallback> callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

void FencedFrames::RegisterTransformedFrameSinkCallback(
    rtc::scoped_refptr<::webrtc::TransformedFrameCallback> callback, std::uint32_t ssrc) {
  std::lock_guard lock(mutex_);
  sinks_[ssrc] = std::move(callback);
}

void FencedFrames::UnregisterTransformedFrameCallback() {
  std::lock_guard lock(mutex_);
  callback_ = nullptr;
}

void FencedFrames::UnregisterTransformedFrameSinkCallback(std::uint32_t ssrc) {
  std::lock_guard lock(mutex_);
  // Later frames with this SSRC fall back to the general callback, or are dropped if that is
  // unset.
  sinks_.erase(ssrc);
}

}  // namespace zyl::internet::webrtc
