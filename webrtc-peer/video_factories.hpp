#pragma once
// The video codec factories of a peer: both list exactly the formats the
// configuration lists (the stack accepts codec preferences only for codecs
// it can both send and receive), but only the side that uses one makes
// hardware codecs, over its bridge and only for the granted codec and
// profile: the host encodes, the player decodes. Codecs are made on the
// stack's worker thread.
#include <memory>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "webrtc-peer/media_bridges.hpp"

namespace zyl::internet::webrtc {

class HardwareEncoderFactory final : public ::webrtc::VideoEncoderFactory {
 public:
  HardwareEncoderFactory(std::shared_ptr<EncoderBridge> bridge, std::vector<::webrtc::SdpVideoFormat> formats,
                         bool makes_codecs);
  std::vector<::webrtc::SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  // Null unless the format is listed and matches the granted codec and profile.
  std::unique_ptr<::webrtc::VideoEncoder> CreateVideoEncoder(const ::webrtc::SdpVideoFormat& format) override;

 private:
  const std::shared_ptr<EncoderBridge> bridge_;
  const std::vector<::webrtc::SdpVideoFormat> formats_;
  const bool makes_codecs_;
};

class HardwareDecoderFactory final : public ::webrtc::VideoDecoderFactory {
 public:
  HardwareDecoderFactory(std::shared_ptr<DecoderBridge> bridge, std::vector<::webrtc::SdpVideoFormat> formats,
                         bool makes_codecs);
  std::vector<::webrtc::SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  std::unique_ptr<::webrtc::VideoDecoder> CreateVideoDecoder(const ::webrtc::SdpVideoFormat& format) override;

 private:
  const std::shared_ptr<DecoderBridge> bridge_;
  const std::vector<::webrtc::SdpVideoFormat> formats_;
  const bool makes_codecs_;
};

}  // namespace zyl::internet::webrtc
