/*
 * Wraps an AVFrame, newly allocated or taken over, in a Picture whose count starts at one, and
 * frees both when the count reaches zero. A record carries the picture as its lifetime pointer,
 * and the retain and release callbacks find the count through it. Those callbacks also advance
 * process-wide counters, while drop() lowers the count without touching them, so a caller's own
 * reference stays out of the tally.
 */
#include "av_picture.hpp"

#include <stdexcept>

namespace zyl::internet::webrtc::test {

std::atomic<std::int64_t> Picture::retained{0};
std::atomic<std::int64_t> Picture::released{0};
std::atomic<std::int64_t> Picture::alive{0};

Picture::Picture(AVFrame* frame) : frame_(frame) { ++alive; }

Picture::~Picture() {
  av_frame_free(&frame_);
  --alive;
}

Picture* Picture::allocate(int width, int height) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) throw std::runtime_error("no frame");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) != 0) {
    av_frame_free(&frame);
    throw std::runtime_error("no frame buffer");
  }
  return std::unique_ptr<Picture>(new Picture(frame)).release();  // owned by its count
}

Picture* Picture::adopt(AVFrame* source) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) throw std::runtime_error("no frame");
  // Moves the buffer references without copying pixels and leaves `source` blank; the caller still
  // owns that empty AVFrame.
  av_frame_move_ref(frame, source);
  return std::unique_ptr<Picture>(new Picture(frame)).release();
}

// Takes no reference for the record itself, so the caller must hold one while handing it over.
zyl_webrtc_frame Picture::record(std::int64_t capture_us, std::uint32_t rtp_timestamp, std::uint32_t media_epoch) {
  zyl_webrtc_frame record{};
  record.native_texture = this;
  record.width = frame_->width;
  record.height = frame_->height;
  record.capture_us = capture_us;
  record.rtp_timestamp = rtp_timestamp;
  record.lifetime = this;
  record.retain = &Picture::retain;
  record.release = &Picture::release;
  record.media_epoch = media_epoch;
  return record;
}

void Picture::retain(void* lifetime) {
  ++retained;
  ++static_cast<Picture*>(lifetime)->references_;
}

void Picture::release(void* lifetime) {
  ++released;
  drop(static_cast<Picture*>(lifetime));
}

void drop(Picture* picture) {
  // The atomic decrement gives zero to a single caller, which then deletes the picture.
  if (--picture->references_ == 0) std::unique_ptr<Picture> last(picture);
}

}  // namespace zyl::internet::webrtc::test
