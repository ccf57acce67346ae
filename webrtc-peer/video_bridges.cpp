/*
 * Carries video between the stack's codec interface and a table of application hooks. Encode and
 * Decode pass frames to a hook, and finished results return separately through deliver_locked,
 * which hands them to the callback the stack registered. Both sides share a bridge, whose mutex
 * guards the granted media, the callback and the pointer to the one live codec. A codec must be
 * initialized before frames pass, and results whose epoch differs from the bridge's are turned
 * away.
 */
#include "webrtc-peer/video_bridges.hpp"

#include <algorithm>
#include <utility>

#include "api/make_ref_counted.h"
#include "api/video/encoded_image.h"
#include "api/video/video_frame.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "platform/json.hpp"
#include "webrtc-peer/media_policy.hpp"
#include "webrtc-peer/native_video.hpp"

namespace zyl::internet::webrtc {
namespace {

// An empty gate counts as closed, so a bridge without a predicate lets nothing through.
bool holds(const Gate& gate) { return gate && gate(); }

// Tested before initialization, so the later calls use the pointers without null checks.
bool hooks_complete(const zyl_webrtc_video_backend& hooks) {
  return hooks.initialize != nullptr && hooks.encode != nullptr && hooks.set_rates != nullptr &&
         hooks.release != nullptr;
}

bool hooks_complete(const zyl_webrtc_decoder_backend& hooks) {
  return hooks.initialize != nullptr && hooks.decode != nullptr && hooks.release != nullptr &&
         hooks.reset != nullptr;
}

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

template <typename Bridge>
Size granted_size(Bridge& bridge) {
  std::lock_guard lock(bridge.mutex);
  return {bridge.media.width, bridge.media.height};
}

// The text is built under the lock, so its values belong to one grant. The lock is gone before the
// hook runs, leaving it free for threads that deliver results.
template <typename Bridge>
std::string granted_document(Bridge& bridge) {
  std::lock_guard lock(bridge.mutex);
  return backend_document(bridge.media);
}

}  // namespace

std::string backend_document(const Media& media) { return platform::writeJsonSorted(media.json()); }

// --- encoder ---------------------------------------------------------------

HardwareEncoder::HardwareEncoder(std::shared_ptr<EncoderBridge> bridge, ::webrtc::VideoCodecType type)
    : bridge_(std::move(bridge)), type_(type) {}

HardwareEncoder::~HardwareEncoder() { Release(); }

// Refuses any size but the granted one, claims the bridge, then starts the hook with the media
// document. The state of an earlier run is cleared only after the hook answers 1.
int HardwareEncoder::InitEncode(const ::webrtc::VideoCodec* codec_settings, const Settings&) {
  const auto& hooks = bridge_->hooks;
  const auto size = granted_size(*bridge_);
  if (!holds(bridge_->native) || codec_settings == nullptr || codec_settings->width != size.width ||
      codec_settings->height != size.height || !hooks_complete(hooks)) {
    return kCodecError;
  }
  // A repeated call ends the previous run first, so the hook never initializes over one this
  // encoder still holds.
  if (initialized_.exchange(false)) hooks.release(hooks.owner);
  {
    std::lock_guard lock(bridge_->mutex);
    // One encoder at a time owns the bridge; another is refused until the owner's Release clears
    // the pointer.
    if (bridge_->live_encoder != nullptr && bridge_->live_encoder != this) return kCodecError;
    bridge_->live_encoder = this;
  }
  const auto document = granted_document(*bridge_);
  if (hooks.initialize(hooks.owner, document.data(), static_cast<std::uint32_t>(document.size())) != 1) {
    {
      std::lock_guard lock(bridge_->mutex);
      if (bridge_->live_encoder == this) bridge_->live_encoder = nullptr;
    }
    // The release hook also follows a failed initialize, so it must cope with a start that did not
    // complete.
    hooks.release(hooks.owner);
    return kCodecError;
  }
  failed_ = false;
  paused_ = false;
  frame_rate_ = 0;
  next_due_us_.reset();
  bridge_->key_frame_requested = true;
  // Set last: until then Encode, SetRates and deliver_locked turn work away, so none of them meets
  // half-reset state.
  initialized_ = true;
  return kCodecOk;
}

int32_t HardwareEncoder::RegisterEncodeCompleteCallback(::webrtc::EncodedImageCallback* callback) {
  std::lock_guard lock(bridge_->mutex);
  callback_ = callback;
  return kCodecOk;
}

// Clearing the callback under the mutex means no delivery can use it afterwards. The exchange lets
// the release hook run once per successful start, so calling this again, as the destructor does,
// is harmless.
int32_t HardwareEncoder::Release() {
  {
    std::lock_guard lock(bridge_->mutex);
    if (bridge_->live_encoder == this) bridge_->live_encoder = nullptr;
    callback_ = nullptr;
  }
  if (initialized_.exchange(false)) bridge_->hooks.release(bridge_->hooks.owner);
  return kCodecOk;
}

// Takes the bridge's mutex itself, so a caller must not hold it; drop_locked serves those who do.
void HardwareEncoder::report_dropped() {
  ++bridge_->frames_dropped;
  std::lock_guard lock(bridge_->mutex);
  if (callback_ != nullptr) callback_->OnDroppedFrame(::webrtc::EncodedImageCallback::DropReason::kDroppedByEncoder);
}

// Returning kCodecOk means the frame was accepted or its drop reported, not that it is coded.
int32_t HardwareEncoder::Encode(const ::webrtc::VideoFrame& frame,
                                const std::vector<::webrtc::VideoFrameType>* frame_types) {
  const auto* record = native_record(frame);
  if (!initialized_ || !holds(bridge_->effects) || record == nullptr) return kCodecUninitialized;
  if (failed_) return kCodecError;
  if (paused_) {
    report_dropped();
    return kCodecOk;
  }
  // The record belongs to the frame and is const, so the stack's RTP timestamp goes into a copy.
  auto copy = *record;
  if (copy.media_epoch != bridge_->media_epoch) {
    report_dropped();
    return kCodecOk;
  }
  copy.rtp_timestamp = frame.timestamp();
  const auto size = granted_size(*bridge_);
  if (copy.width != size.width || copy.height != size.height) return kCodecParameterError;
  const bool asked = frame_types != nullptr &&
                     std::any_of(frame_types->begin(), frame_types->end(), [](::webrtc::VideoFrameType type) {
                       return type == ::webrtc::VideoFrameType::kVideoFrameKey;
                     });
  // A key frame is never left out. Frames are while the pacer holds a
  // backlog, and below what the size needs they are left out down to the
  // affordable rate rather than each one coming out worse.
  const bool key_wanted = asked || bridge_->key_frame_requested;
  if (!key_wanted && bridge_->pacer_backlog_ms > kPacerBacklog.count()) {
    report_dropped();
    return kCodecOk;
  }
  const double affordable = frame_rate_;
  if (affordable > 0 && !key_wanted) {
    if (!take_frame(copy.capture_us, affordable, next_due_us_)) {
      report_dropped();
      return kCodecOk;
    }
  } else {
    // Forget the schedule after a key frame or at the full rate, so that later pacing starts
    // afresh instead of from an old due time.
    next_due_us_.reset();
  }
  // The exchange must stay on the left: with asked first, the || would skip it and leave the flag
  // set, costing a second key frame. A request arriving after the exchange survives for the next
  // frame.
  const bool key_frame = bridge_->key_frame_requested.exchange(false) || asked;
  const auto& hooks = bridge_->hooks;
  const auto answer = hooks.encode(hooks.owner, bridge_->context, &copy, key_frame ? 1 : 0);
  if (answer == 1) return kCodecOk;
  if (answer == 0) {
    // The hook declined the frame, so the key frame is still owed and the next one asks again.
    if (key_frame) bridge_->key_frame_requested = true;
    report_dropped();
    return kCodecOk;
  }
  return kCodecError;
}

void HardwareEncoder::SetRates(const RateControlParameters& parameters) {
  if (!initialized_ || !holds(bridge_->effects)) return;
  Media media;
  {
    std::lock_guard lock(bridge_->mutex);
    media = bridge_->media;
  }
  // Widened before multiplying, as 32 bits overflow above 2147 Mbit/s. With a grant of 30 and an
  // estimate of 45,000,000 bit/s, the hook gets 30,000,000.
  const std::int64_t ceiling = static_cast<std::int64_t>(media.bitrate_mbps) * 1'000'000;
  const auto bps = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(std::min<std::int64_t>(ceiling, parameters.bitrate.get_sum_bps()), 0, UINT32_MAX));
  const auto& hooks = bridge_->hooks;
  if (bps == 0) {
    // A zero rate pauses Encode and deliveries until the hook accepts a later nonzero rate.
    paused_ = true;
    if (hooks.set_rates(hooks.owner, 0, 0.0) != 1) failed_ = true;
    return;
  }
  const double affordable = frame_rate_for(media, bps);
  // Zero turns frame skipping off. With a grant of 60 fps, an affordable 45 is stored as 45, while
  // 75 is stored as 0.
  frame_rate_ = affordable < media.fps ? affordable : 0;
  const double fps = std::min({parameters.framerate_fps, static_cast<double>(media.fps), affordable});
  // The negated test catches NaN as well as zero and below. A failure stays until the next
  // successful InitEncode.
  if (!(fps > 0)) {
    failed_ = true;
    return;
  }
  if (hooks.set_rates(hooks.owner, bps, fps) == 1) {
    paused_ = false;
  } else {
    failed_ = true;
  }
}

::webrtc::VideoEncoder::EncoderInfo HardwareEncoder::GetEncoderInfo() const {
  EncoderInfo info;
  info.implementation_name = "ZYL GPU";
  info.supports_native_handle = true;
  info.is_hardware_accelerated = true;
  info.requested_resolution_alignment = 2;
  // Scaling by the stack would change the frame size, and Encode rejects anything but the granted
  // one.
  info.scaling_settings = ScalingSettings::kOff;
  return info;
}

// Takes the capture mutex while the bridge's is held; taking them in the reverse order elsewhere
// could deadlock.
void HardwareEncoder::note_capture_locked(std::uint32_t rtp_timestamp, std::int64_t capture_us) {
  std::lock_guard lock(bridge_->capture_mutex);
  // The ring evicts its oldest timestamp from the map when full, which bounds both. With the head
  // at 5 and 256 entries, slot 5 is erased, the head becomes 6, and the new entry lands at (6 +
  // 255) % 256 = 5.
  if (capture_count_ == kCaptureTimes) {
    bridge_->capture_times.erase(capture_order_[capture_head_]);
    capture_head_ = (capture_head_ + 1) % kCaptureTimes;
    --capture_count_;
  }
  bridge_->capture_times[rtp_timestamp] = capture_us;
  capture_order_[(capture_head_ + capture_count_) % kCaptureTimes] = rtp_timestamp;
  ++capture_count_;
}

std::int32_t HardwareEncoder::deliver_locked(const zyl_webrtc_encoded& unit) {
  if (!initialized_ || failed_ || paused_ || callback_ == nullptr || !holds(bridge_->effects) ||
      unit.media_epoch != bridge_->media_epoch || unit.bytes == nullptr || unit.size == 0 ||
      unit.size > kLargestAccessUnit) {
    return 0;
  }
  ::webrtc::EncodedImage image;
  // Create copies the bytes, so the application's buffer is needed only during this call.
  image.SetEncodedData(::webrtc::EncodedImageBuffer::Create(unit.bytes, unit.size));
  image.SetTimestamp(unit.rtp_timestamp);
  image.capture_time_ms_ = unit.capture_us / 1000;
  // A desktop stream shows each picture as soon as it is decoded: the
  // player keeps no smoothing delay of its own (the playout-delay extension).
  image.playout_delay_ = ::webrtc::VideoPlayoutDelay(0, 0);
  image._encodedWidth = static_cast<std::uint32_t>(bridge_->media.width);
  image._encodedHeight = static_cast<std::uint32_t>(bridge_->media.height);
  image._frameType =
      unit.key_frame != 0 ? ::webrtc::VideoFrameType::kVideoFrameKey : ::webrtc::VideoFrameType::kVideoFrameDelta;
  ::webrtc::CodecSpecificInfo info;
  info.codecType = type_;
  if (type_ == ::webrtc::kVideoCodecH264) {
    info.codecSpecific.H264.packetization_mode = ::webrtc::H264PacketizationMode::NonInterleaved;
    info.codecSpecific.H264.idr_frame = unit.key_frame != 0;
  } else if (type_ == ::webrtc::kVideoCodecH265) {
    info.codecSpecific.H265.packetization_mode = ::webrtc::H265PacketizationMode::NonInterleaved;
    info.codecSpecific.H265.idr_frame = unit.key_frame != 0;
  }
  note_capture_locked(unit.rtp_timestamp, unit.capture_us);
  // Describes the unit while the stack handles it inside OnEncodedImage, and is cleared straight
  // after so that it isn't taken for a later one.
  current_delivery = Delivery{bridge_.get(), unit.capture_us};
  const auto result = callback_->OnEncodedImage(image, &info);
  current_delivery = Delivery{};
  return result.error == ::webrtc::EncodedImageCallback::Result::OK ? 1 : 0;
}

std::int32_t HardwareEncoder::drop_locked(std::uint32_t media_epoch) {
  if (!initialized_ || callback_ == nullptr || media_epoch != bridge_->media_epoch) return 0;
  ++bridge_->frames_dropped;
  callback_->OnDroppedFrame(::webrtc::EncodedImageCallback::DropReason::kDroppedByEncoder);
  return 1;
}

// --- decoder ---------------------------------------------------------------

HardwareDecoder::HardwareDecoder(std::shared_ptr<DecoderBridge> bridge) : bridge_(std::move(bridge)) {}

HardwareDecoder::~HardwareDecoder() { Release(); }

// Follows the same claim, start and undo order as InitEncode, then makes decoding wait for a key
// frame.
bool HardwareDecoder::Configure(const Settings&) {
  const auto& hooks = bridge_->hooks;
  if (!holds(bridge_->native) || !hooks_complete(hooks)) return false;
  if (configured_.exchange(false)) hooks.release(hooks.owner);
  {
    std::lock_guard lock(bridge_->mutex);
    if (bridge_->live_decoder != nullptr && bridge_->live_decoder != this) return false;
    bridge_->live_decoder = this;
  }
  const auto document = granted_document(*bridge_);
  if (hooks.initialize(hooks.owner, document.data(), static_cast<std::uint32_t>(document.size())) != 1) {
    {
      std::lock_guard lock(bridge_->mutex);
      if (bridge_->live_decoder == this) bridge_->live_decoder = nullptr;
    }
    hooks.release(hooks.owner);
    return false;
  }
  bridge_->await_key_frame = true;
  configured_ = true;
  return true;
}

int32_t HardwareDecoder::Decode(const ::webrtc::EncodedImage& image, bool, int64_t render_time_ms) {
  if (!configured_ || !holds(bridge_->effects)) return kCodecUninitialized;
  const auto& hooks = bridge_->hooks;
  const bool key = image._frameType == ::webrtc::VideoFrameType::kVideoFrameKey;
  if (bridge_->await_key_frame) {
    if (!key) return kCodecRequestKeyFrame;
    // The flag falls only after a successful reset, so a failed one is tried again at the next key
    // frame. Delta frames before that are answered with a key frame request.
    if (hooks.reset(hooks.owner) != 1) return kCodecError;
    bridge_->await_key_frame = false;
  }
  if (image.data() == nullptr || image.size() == 0 || image.size() > kLargestAccessUnit) return kCodecParameterError;
  zyl_webrtc_encoded unit{};
  // Borrowed from the image, not copied here.
  unit.bytes = image.data();
  unit.size = static_cast<std::uint32_t>(image.size());
  unit.rtp_timestamp = image.Timestamp();
  // This field carries the render time on the decode path: 20 ms becomes 20,000 and a negative
  // time becomes 0.
  unit.capture_us = std::max<std::int64_t>(render_time_ms, 0) * 1000;
  unit.key_frame = key ? 1 : 0;
  unit.media_epoch = bridge_->media_epoch;
  return hooks.decode(hooks.owner, bridge_->context, &unit) == 1 ? kCodecOk : kCodecError;
}

int32_t HardwareDecoder::RegisterDecodeCompleteCallback(::webrtc::DecodedImageCallback* callback) {
  std::lock_guard lock(bridge_->mutex);
  callback_ = callback;
  return kCodecOk;
}

int32_t HardwareDecoder::Release() {
  {
    std::lock_guard lock(bridge_->mutex);
    if (bridge_->live_decoder == this) bridge_->live_decoder = nullptr;
    callback_ = nullptr;
  }
  if (configured_.exchange(false)) bridge_->hooks.release(bridge_->hooks.owner);
  return kCodecOk;
}

::webrtc::VideoDecoder::DecoderInfo HardwareDecoder::GetDecoderInfo() const {
  DecoderInfo info;
  info.implementation_name = "ZYL GPU";
  info.is_hardware_accelerated = true;
  return info;
}

// Pictures must match the granted size exactly; one of another size or epoch is refused with 0.
std::int32_t HardwareDecoder::deliver_locked(const zyl_webrtc_frame& frame) {
  if (!configured_ || callback_ == nullptr || !holds(bridge_->effects) || frame.media_epoch != bridge_->media_epoch ||
      frame.native_texture == nullptr || frame.width != bridge_->media.width || frame.height != bridge_->media.height) {
    return 0;
  }
  auto picture = ::webrtc::VideoFrame::Builder()
                     .set_video_frame_buffer(rtc::make_ref_counted<NativeBuffer>(frame))
                     .set_timestamp_rtp(frame.rtp_timestamp)
                     .set_timestamp_us(frame.capture_us)
                     .build();
  // The stack's callback answers 0 for success, which is turned into the 1 the application
  // expects.
  return callback_->Decoded(picture) == 0 ? 1 : 0;
}

}  // namespace zyl::internet::webrtc
