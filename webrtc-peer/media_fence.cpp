#include "webrtc-peer/media_fence.hpp"

#include <chrono>
#include <stdexcept>

namespace zyl::internet::webrtc {
namespace {

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const auto quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

bool payload_type(std::int32_t payload) { return payload >= 0 && payload < 128; }

}  // namespace

MediaFence::MediaFence(bool audio_expected, Clock clock)
    : audio_expected_(audio_expected), clock_(clock ? std::move(clock) : Clock(steady_ns)) {
  primary_.fill(-1);
  kinds_.fill(kNone);
  sent_frames_.reserve(kRecordedFrames);
}

std::int64_t MediaFence::now_ns() const { return clock_(); }

MediaFence::Kind MediaFence::kind(std::int32_t payload) const {
  return payload_type(payload) ? kinds_[static_cast<std::size_t>(payload)] : kNone;
}

void MediaFence::begin(std::uint32_t epoch) {
  std::lock_guard lock(mutex_);
  epoch_ = epoch;
  sent_.reset();
  received_.reset();
  windows_.fill(Window{});
  window_start_ = 0;
  first_video_.reset();
  first_audio_.reset();
  sent_frames_.clear();
  sent_head_ = sent_count_ = 0;
  correlation_head_ = correlation_count_ = 0;
  input_frame_.reset();
  video_sink_.reset();
  acknowledged_ = key_seen_ = false;
  resume_ms_ = std::numeric_limits<std::int64_t>::max();
}

void MediaFence::resume() {
  const auto now_us = floor_div(now_ns(), 1000);
  std::lock_guard lock(mutex_);
  resume_ms_ = -floor_div(-now_us, 1000);
}

void MediaFence::codecs(const std::vector<Codec>& list, bool is_video) {
  if (!is_video && !audio_expected_) return;
  std::lock_guard lock(mutex_);
  for (const auto& codec : list) {
    const bool fenced = is_video ? (codec.name == "H264" || codec.name == "H265" || codec.name == "AV1")
                                 : codec.name == "opus";
    if (!fenced || !payload_type(codec.payload_type)) continue;
    const auto slot = static_cast<std::size_t>(codec.payload_type);
    primary_[slot] = static_cast<std::int16_t>(codec.payload_type);
    kinds_[slot] = is_video ? kVideo : kAudio;
  }
  if (!is_video) return;
  for (const auto& codec : list) {
    if (codec.name != "rtx" || !codec.apt || !payload_type(codec.payload_type)) continue;
    // Like strtol: leading blanks and a sign, trailing text ignored.
    const int repaired = std::stoi(*codec.apt);
    if (kind(repaired) != kVideo) continue;
    primary_[static_cast<std::size_t>(codec.payload_type)] = static_cast<std::int16_t>(repaired);
  }
}

void MediaFence::clear_codecs() {
  std::lock_guard lock(mutex_);
  primary_.fill(-1);
  kinds_.fill(kNone);
}

bool MediaFence::frame(const Frame& frame, bool is_video) {
  const bool key = is_video && frame.key;
  const auto refuse_key = [&] {
    if (key && key_frame_refused) key_frame_refused();
    return false;
  };
  if (!allowed() || !frame.timestamp_assigned || !frame.capture_us) return refuse_key();
  const auto capture_us = *frame.capture_us;
  std::unique_lock lock(mutex_);
  // Nearest millisecond, halves upwards.
  if (!allowed() || floor_div(capture_us + 500, 1000) < resume_ms_) {
    lock.unlock();
    return refuse_key();
  }
  // An unfenced codec never passes: asking again would make every frame a key frame.
  if (kind(frame.payload_type) != (is_video ? kVideo : kAudio)) return false;
  if (!acknowledged_) {
    if (key && !first_video_) first_video_ = FirstFrame{frame.payload_type, frame.rtp_timestamp};
    if (!is_video && !first_audio_) first_audio_ = FirstFrame{frame.payload_type, frame.rtp_timestamp};
    if (!first_video_ || (audio_expected_ && !first_audio_) || sent_) return false;
    const auto audio = first_audio_.value_or(FirstFrame{});
    sent_ = Boundary{epoch_, first_video_->payload, first_video_->timestamp, audio.payload, audio.timestamp};
    const auto announced = *sent_;
    lock.unlock();
    if (boundary) boundary(announced);
    return false;
  }
  if (is_video) {
    if (key) {
      key_seen_ = true;
    } else if (!key_seen_) {
      return false;
    }
  }
  record_frame(frame_key(frame.payload_type, frame.rtp_timestamp));
  if (!is_video) return true;
  for (std::size_t n = correlation_count_; n > 0; --n) {
    const auto& entry = correlations_[(correlation_head_ + n - 1) % kCorrelations];
    if (entry.media_epoch != epoch_ || entry.observed_us > capture_us) continue;
    input_frame_ = InputFrame{entry.sequence, entry.observed_us, capture_us, frame.rtp_timestamp, epoch_};
    break;
  }
  return true;
}

void MediaFence::record_frame(std::uint64_t key) {
  while (sent_count_ >= kRecordedFrames) {
    sent_frames_.erase(sent_order_[sent_head_]);
    sent_head_ = (sent_head_ + 1) % kRecordedFrames;
    --sent_count_;
  }
  sent_frames_[key] = epoch_;
  sent_order_[(sent_head_ + sent_count_) % kRecordedFrames] = key;
  ++sent_count_;
}

bool MediaFence::packet(const std::uint8_t* data, std::size_t size, bool outgoing) {
  if (data == nullptr || size < 12 || (data[0] >> 6) != 2 || size < 12u + 4u * (data[0] & 0x0Fu)) return false;
  const std::int32_t payload = data[1] & 0x7F;
  const std::uint32_t timestamp = (static_cast<std::uint32_t>(data[4]) << 24) |
                                  (static_cast<std::uint32_t>(data[5]) << 16) |
                                  (static_cast<std::uint32_t>(data[6]) << 8) | data[7];
  std::lock_guard lock(mutex_);
  const auto primary = primary_[static_cast<std::size_t>(payload)];
  if (primary < 0) return false;
  if (outgoing) {
    if (!acknowledged_) return false;
    const auto found = sent_frames_.find(frame_key(primary, timestamp));
    return found != sent_frames_.end() && found->second == epoch_;
  }
  return incoming(primary, timestamp);
}

bool MediaFence::incoming(std::int32_t primary, std::uint32_t timestamp) const {
  if (!received_) return false;
  const auto expected_payload = kind(primary) == kVideo ? received_->video_payload : received_->audio_payload;
  if (primary != expected_payload) return false;
  const auto elapsed = now_ns() - window_start_;
  if (elapsed < -999'999) return false;
  const auto& window = windows_[static_cast<std::size_t>(primary)];
  if (window.clock_rate <= 0) return false;
  const auto ms = elapsed / 1'000'000;
  if (ms > std::numeric_limits<std::int64_t>::max() / window.clock_rate) return false;
  const auto expected = ms * window.clock_rate / 1000;
  // The timestamp unwrapped around where the epoch's clock should be now.
  const auto drift = static_cast<std::int32_t>(timestamp - window.base - static_cast<std::uint32_t>(expected));
  return expected + drift >= 0;
}

bool MediaFence::receive_boundary(const Boundary& boundary) {
  std::lock_guard lock(mutex_);
  const bool audio_ok = audio_expected_ ? kind(boundary.audio_payload) == kAudio
                                        : boundary.audio_payload == 0 && boundary.audio_timestamp == 0;
  if (boundary.media_epoch != epoch_ || kind(boundary.video_payload) != kVideo || !audio_ok) return false;
  if (received_) return *received_ == boundary;
  windows_.fill(Window{});
  windows_[static_cast<std::size_t>(boundary.video_payload)] = Window{boundary.video_timestamp, 90'000};
  if (audio_expected_) {
    windows_[static_cast<std::size_t>(boundary.audio_payload)] = Window{boundary.audio_timestamp, 48'000};
  }
  window_start_ = now_ns();
  received_ = boundary;
  return true;
}

bool MediaFence::acknowledge(const Boundary& boundary) {
  std::lock_guard lock(mutex_);
  if (!sent_ || !(*sent_ == boundary)) return false;
  acknowledged_ = true;
  return true;
}

void MediaFence::note_input(std::uint64_t sequence, std::uint32_t media_epoch) {
  const auto observed_us = floor_div(now_ns(), 1000);
  std::lock_guard lock(mutex_);
  if (media_epoch != epoch_ || !allowed()) return;
  if (correlation_count_ == kCorrelations) {
    correlation_head_ = (correlation_head_ + 1) % kCorrelations;
    --correlation_count_;
  }
  correlations_[(correlation_head_ + correlation_count_) % kCorrelations] =
      Correlation{sequence, observed_us, media_epoch};
  ++correlation_count_;
}

void MediaFence::submitted(std::uint32_t rtp_timestamp, std::uint32_t media_epoch) {
  const auto now_us = floor_div(now_ns(), 1000);
  std::lock_guard lock(mutex_);
  if (media_epoch != epoch_ || !allowed()) return;
  video_sink_ = VideoSink{rtp_timestamp, media_epoch, now_us};
}

std::uint32_t MediaFence::epoch() const {
  std::lock_guard lock(mutex_);
  return epoch_;
}

std::optional<MediaFence::InputFrame> MediaFence::input_frame() const {
  std::lock_guard lock(mutex_);
  return input_frame_;
}

std::optional<MediaFence::VideoSink> MediaFence::video_sink() const {
  std::lock_guard lock(mutex_);
  return video_sink_;
}

}  // namespace zyl::internet::webrtc
