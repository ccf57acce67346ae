#pragma once
// The stack's video encoder and decoder over the application's hardware
// hooks. The stack calls the codec operations on its encoder or decoder
// queue; access units and pictures come back from application threads
// through deliver_locked, with the bridge's mutex held. A codec never
// throws: it answers the stack's result codes or reports dropped frames.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "webrtc-peer/media_bridges.hpp"

namespace zyl::internet::webrtc {

// The stack's video codec result codes.
inline constexpr std::int32_t kCodecOk = 0;
inline constexpr std::int32_t kCodecRequestKeyFrame = 4;
inline constexpr std::int32_t kCodecError = -1;
inline constexpr std::int32_t kCodecParameterError = -4;
inline constexpr std::int32_t kCodecUninitialized = -7;
inline constexpr std::uint32_t kLargestAccessUnit = 16'777'216;

// The document handed to both hooks' `initialize`: the media record,
// compact and sorted.
std::string backend_document(const Media& media);

class HardwareEncoder final : public ::webrtc::VideoEncoder {
 public:
  HardwareEncoder(std::shared_ptr<EncoderBridge> bridge, ::webrtc::VideoCodecType type);
  ~HardwareEncoder() override;
  HardwareEncoder(const HardwareEncoder&) = delete;
  HardwareEncoder& operator=(const HardwareEncoder&) = delete;

  int InitEncode(const ::webrtc::VideoCodec* codec_settings, const Settings& settings) override;
  int32_t RegisterEncodeCompleteCallback(::webrtc::EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const ::webrtc::VideoFrame& frame, const std::vector<::webrtc::VideoFrameType>* frame_types) override;
  void SetRates(const RateControlParameters& parameters) override;
  EncoderInfo GetEncoderInfo() const override;

  // An access unit from the application; 1 when the stack took it. The
  // bridge's mutex is held by the caller.
  std::int32_t deliver_locked(const zyl_webrtc_encoded& unit);
  // The application dropped a frame; 1 when reported to the stack.
  std::int32_t drop_locked(std::uint32_t media_epoch);

 private:
  void report_dropped();
  void note_capture_locked(std::uint32_t rtp_timestamp, std::int64_t capture_us);

  static constexpr std::size_t kCaptureTimes = 256;

  const std::shared_ptr<EncoderBridge> bridge_;
  const ::webrtc::VideoCodecType type_;
  ::webrtc::EncodedImageCallback* callback_ = nullptr;  // bridge mutex
  std::atomic<bool> initialized_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> paused_{false};
  // The frame rate the estimate affords the granted size (0: the grant's
  // own), and when the next frame is due while it is below the grant
  // (encoder queue).
  std::atomic<double> frame_rate_{0};
  std::optional<std::int64_t> next_due_us_;
  // RTP timestamps in the bridge's capture map, oldest first (bridge mutex).
  std::vector<std::uint32_t> capture_order_ = std::vector<std::uint32_t>(kCaptureTimes);
  std::size_t capture_head_ = 0;
  std::size_t capture_count_ = 0;
};

class HardwareDecoder final : public ::webrtc::VideoDecoder {
 public:
  explicit HardwareDecoder(std::shared_ptr<DecoderBridge> bridge);
  ~HardwareDecoder() override;
  HardwareDecoder(const HardwareDecoder&) = delete;
  HardwareDecoder& operator=(const HardwareDecoder&) = delete;

  bool Configure(const Settings& settings) override;
  int32_t Decode(const ::webrtc::EncodedImage& image, bool missing_frames, int64_t render_time_ms) override;
  int32_t RegisterDecodeCompleteCallback(::webrtc::DecodedImageCallback* callback) override;
  int32_t Release() override;
  DecoderInfo GetDecoderInfo() const override;

  // A decoded picture from the application; 1 when the stack took it. The
  // bridge's mutex is held by the caller.
  std::int32_t deliver_locked(const zyl_webrtc_frame& frame);

 private:
  const std::shared_ptr<DecoderBridge> bridge_;
  ::webrtc::DecodedImageCallback* callback_ = nullptr;  // bridge mutex
  std::atomic<bool> configured_{false};
};

}  // namespace zyl::internet::webrtc
