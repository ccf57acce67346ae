/*
 * Encodes and decodes real H.264 and H.265 through libavcodec behind the bridge's C hook tables.
 * Each table carries the object itself as owner, and the static hooks cast that pointer back, so
 * the object must outlive the table and stay in place. initialize opens a context from JSON
 * settings; encode or decode then feeds it one unit and hands the results to deliver_ before
 * returning. After release both refuse until the next initialize. A mutex guards the context and
 * its buffers, and it is held during delivery.
 */
#include "av_codecs.hpp"

#include "av_picture.hpp"
#include "platform/json.hpp"

extern "C" {
#include <libavutil/opt.h>
}

namespace zyl::internet::webrtc::test {

zyl_webrtc_video_backend AvEncoder::hooks() {
  return {this, &AvEncoder::initialize, &AvEncoder::encode, &AvEncoder::set_rates, &AvEncoder::release};
}

int32_t AvEncoder::initialize(void* owner, const char* json, uint32_t length) {
  auto& self = *static_cast<AvEncoder*>(owner);
  const auto media = platform::parseJson(std::string_view(json, length));
  const bool hevc = media.at("codec") == "hevc";
  const auto* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (codec == nullptr) return 0;
  CodecContext context(avcodec_alloc_context3(codec));
  context->width = media.at("width").get<int>();
  context->height = media.at("height").get<int>();
  // One tick is one frame, which fits the pts that encode raises by one per frame: at 60 fps, pts
  // 60 is one second.
  context->time_base = AVRational{1, media.at("fps").get<int>()};
  context->framerate = AVRational{media.at("fps").get<int>(), 1};
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // A bounded rate, so that the rate the library sets holds frame by frame.
  context->bit_rate = static_cast<std::int64_t>(media.at("bitrate_mbps").get<int>()) * 1'000'000;
  context->rc_max_rate = context->bit_rate;
  // The buffer holds half a second at the target rate: 20 Mbit/s gives 10,000,000 bits.
  context->rc_buffer_size = static_cast<int>(context->bit_rate / 2);
  context->gop_size = 100'000;  // key frames only when asked
  // B-frames would make packets come out late and out of order, but encode stamps each packet with
  // the times of the frame just sent.
  context->max_b_frames = 0;
  av_opt_set(context->priv_data, "preset", "veryfast", 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context->priv_data, "profile", hevc ? "main" : "high", 0);
  if (hevc) av_opt_set(context->priv_data, "x265-params", "log-level=error", 0);
  av_opt_set(context->priv_data, "forced-idr", "1", 0);
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return 0;
  // The lock is taken only once the new context is open, so a failure above leaves the earlier
  // encoder in use.
  std::lock_guard lock(self.mutex_);
  self.context_ = std::move(context);
  self.packet_.reset(av_packet_alloc());
  self.document.assign(json, length);
  ++self.initialized;
  return 1;
}

int32_t AvEncoder::encode(void* owner, void* context, const zyl_webrtc_frame* frame, int32_t key_frame) {
  auto& self = *static_cast<AvEncoder*>(owner);
  std::lock_guard lock(self.mutex_);
  if (!self.context_) return -1;
  // The clone shares the pixels but has its own fields, so setting pts and picture type does not
  // alter the picture's own frame.
  Frame input(av_frame_clone(static_cast<Picture*>(frame->native_texture)->frame()));
  input->pts = self.next_pts_++;
  input->pict_type = key_frame != 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(self.context_.get(), input.get()) != 0) return -1;
  ++self.encoded;
  // One frame may yield no packet or several, so this drains until the codec has nothing more to
  // give.
  while (avcodec_receive_packet(self.context_.get(), self.packet_.get()) == 0) {
    const zyl_webrtc_encoded unit{self.packet_->data,
                                  static_cast<uint32_t>(self.packet_->size),
                                  frame->rtp_timestamp,
                                  frame->capture_us,
                                  (self.packet_->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0,
                                  frame->media_epoch};
    // The unit points into packet_, so its bytes are valid only until the unref below. A delivery
    // that does not return 1 is left out of the count, but encode still reports success.
    if (self.deliver_(context, &unit) == 1) ++self.delivered;
    av_packet_unref(self.packet_.get());
  }
  return 1;
}

// libx264 takes a new average rate at its next frame.
int32_t AvEncoder::set_rates(void* owner, uint32_t bits_per_second, double) {
  auto& self = *static_cast<AvEncoder*>(owner);
  std::lock_guard lock(self.mutex_);
  // A rate of zero leaves the current one unchanged. Otherwise the buffer is scaled too, so it
  // stays at half a second.
  if (self.context_ && bits_per_second > 0) {
    self.context_->bit_rate = bits_per_second;
    self.context_->rc_max_rate = bits_per_second;
    self.context_->rc_buffer_size = static_cast<int>(bits_per_second / 2);
  }
  return 1;
}

void AvEncoder::release(void* owner) {
  auto& self = *static_cast<AvEncoder*>(owner);
  std::lock_guard lock(self.mutex_);
  self.context_.reset();
  ++self.released;
}

zyl_webrtc_decoder_backend AvDecoder::hooks() {
  return {this, &AvDecoder::initialize, &AvDecoder::decode, &AvDecoder::release, &AvDecoder::reset};
}

int32_t AvDecoder::initialize(void* owner, const char* json, uint32_t length) {
  auto& self = *static_cast<AvDecoder*>(owner);
  const auto media = platform::parseJson(std::string_view(json, length));
  const auto* codec = avcodec_find_decoder(media.at("codec") == "hevc" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (codec == nullptr) return 0;
  CodecContext context(avcodec_alloc_context3(codec));
  context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Frame threading would hold pictures back for several units, and decode stamps each picture
  // with the times of the unit just sent.
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return 0;
  std::lock_guard lock(self.mutex_);
  self.context_ = std::move(context);
  self.packet_.reset(av_packet_alloc());
  self.frame_.reset(av_frame_alloc());
  ++self.initialized;
  return 1;
}

int32_t AvDecoder::decode(void* owner, void* context, const zyl_webrtc_encoded* unit) {
  auto& self = *static_cast<AvDecoder*>(owner);
  std::lock_guard lock(self.mutex_);
  if (!self.context_) return 0;
  // libavcodec may read a little past the end of its input; av_new_packet allocates that padding,
  // which the caller's buffer need not have.
  if (av_new_packet(self.packet_.get(), static_cast<int>(unit->size)) != 0) return 0;
  std::copy(unit->bytes, unit->bytes + unit->size, self.packet_->data);
  const auto sent = avcodec_send_packet(self.context_.get(), self.packet_.get());
  // The decoder holds its own reference by now, so the packet is emptied before the result is
  // checked and no path leaks it.
  av_packet_unref(self.packet_.get());
  if (sent != 0) return 0;
  while (avcodec_receive_frame(self.context_.get(), self.frame_.get()) == 0) {
    ++self.decoded;
    auto* picture = Picture::adopt(self.frame_.get());
    const auto record = picture->record(unit->capture_us, unit->rtp_timestamp, unit->media_epoch);
    if (self.deliver_(context, &record) == 1) ++self.delivered;
    // Runs after deliver_ has returned, whether or not the picture was accepted.
    drop(picture);
  }
  return 1;
}

void AvDecoder::release(void* owner) {
  auto& self = *static_cast<AvDecoder*>(owner);
  std::lock_guard lock(self.mutex_);
  self.context_.reset();
}

int32_t AvDecoder::reset(void* owner) {
  auto& self = *static_cast<AvDecoder*>(owner);
  std::lock_guard lock(self.mutex_);
  // Discards buffered pictures and references but keeps the context open, so decoding can go on at
  // the next key frame without a new initialize.
  if (self.context_) avcodec_flush_buffers(self.context_.get());
  ++self.resets;
  return 1;
}

}  // namespace zyl::internet::webrtc::test

// libx265 keeps one allocation of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
