// Media crossing the C interface while a session's effects are allowed:
// captured frames and audio from the host application, decoded pictures
// and played audio to the player application.
#include <mutex>

#include "webrtc-peer/native_video.hpp"
#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/video_bridges.hpp"

namespace zyl::internet::webrtc {

// Gives 1 when the frame was handed to the source and 0 when it was refused. The source reference
// is copied under media_mutex_ and used after the lock is gone, so submit() runs without it while
// the copy keeps the source alive.
std::int32_t Peer::video(const zyl_webrtc_frame& frame) {
  if (!effects_active_ || !native_allowed() || !settings_.is_host || frame.native_texture == nullptr ||
      frame.retain == nullptr || frame.release == nullptr) {
    return 0;
  }
  {
    std::lock_guard lock(encoder_->mutex);
    // The size must match exactly: with 1920x1080 in the media record, a 1280x720 frame gets 0.
    if (frame.width != encoder_->media.width || frame.height != encoder_->media.height) return 0;
  }
  rtc::scoped_refptr<NativeSource> source;
  {
    std::lock_guard lock(media_mutex_);
    source = video_source_;
  }
  if (!source || !effects_allowed()) return 0;
  // The caller's frame is const, so the epoch goes onto a copy.
  auto stamped = frame;
  stamped.media_epoch = encoder_->media_epoch;
  source->submit(stamped);
  return 1;
}

std::int32_t Peer::audio(const std::int16_t* pcm, std::uint32_t frames, std::int64_t capture_us) {
  if (settings_.is_sign_in) return 0;
  rtc::scoped_refptr<PcmAudio> device;
  {
    std::lock_guard lock(media_mutex_);
    device = audio_device_;
  }
  // Tested after the device was fetched, so a pause that came in while waiting for the lock still
  // stops the samples.
  if (!device || !effects_active_ || !native_allowed()) return 0;
  return device->push(pcm, frames, capture_us);
}

void Peer::play(const std::int16_t* pcm, std::uint32_t frames, std::int64_t elapsed_ms) {
  if (settings_.is_sign_in || callbacks_.audio_output == nullptr || !effects_allowed()) return;
  callbacks_.audio_output(callbacks_.owner, pcm, frames, elapsed_ms);
}

void Peer::OnFrame(const ::webrtc::VideoFrame& frame) {
  if (!effects_allowed()) return;
  const auto* record = native_record(frame);
  if (record == nullptr || callbacks_.video_output == nullptr) return;
  const auto shown = *record;
  // A pause raises the decoder's epoch, so a picture stamped 3 is dropped once the epoch is 4.
  if (shown.media_epoch != decoder_->media_epoch) return;
  callbacks_.video_output(callbacks_.owner, &shown);
  fence_->submitted(frame.timestamp(), shown.media_epoch);
}

std::int32_t Peer::encoded_frame(const zyl_webrtc_encoded& unit) {
  // The lock covers both the null test and the call, so live_encoder cannot be swapped in between
  // by code that holds the same mutex.
  std::lock_guard lock(encoder_->mutex);
  return encoder_->live_encoder != nullptr ? encoder_->live_encoder->deliver_locked(unit) : 0;
}

std::int32_t Peer::drop_encoded(std::uint32_t media_epoch) {
  std::lock_guard lock(encoder_->mutex);
  return encoder_->live_encoder != nullptr ? encoder_->live_encoder->drop_locked(media_epoch) : 0;
}

std::int32_t Peer::decoded_frame(const zyl_webrtc_frame& frame) {
  std::lock_guard lock(decoder_->mutex);
  return decoder_->live_decoder != nullptr ? decoder_->live_decoder->deliver_locked(frame) : 0;
}

}  // namespace zyl::internet::webrtc
