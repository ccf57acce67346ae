#pragma once
// The video codec factories of a peer: they offer exactly the formats the
// configuration lists, on the side that uses them, over the bridges to the
// host's hardware encoder and decoder. Codecs are made on the stack's
// worker thread.
#include <memory>
#include <vector>

#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "webrtc-peer/media_bridges.hpp"

namespace zyl::internet::webrtc {

class BridgeEncoderFactory : public ::webrtc::VideoEncoderFactory {
 public:
  BridgeEncoderFactory(std::shared_ptr<EncoderBridge> bridge, std::vector<::webrtc::SdpVideoFormat> formats)
      : bridge_(std::move(bridge)), formats_(std::move(formats)) {}
  std::vector<::webrtc::SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  // No encoder until the media path attaches the host's backend.
  std::unique_ptr<::webrtc::VideoEncoder> CreateVideoEncoder(const ::webrtc::SdpVideoFormat&) override {
    return nullptr;
  }

 private:
  std::shared_ptr<EncoderBridge> bridge_;
  std::vector<::webrtc::SdpVideoFormat> formats_;
};

class BridgeDecoderFactory : public ::webrtc::VideoDecoderFactory {
 public:
  BridgeDecoderFactory(std::shared_ptr<DecoderBridge> bridge, std::vector<::webrtc::SdpVideoFormat> formats)
      : bridge_(std::move(bridge)), formats_(std::move(formats)) {}
  std::vector<::webrtc::SdpVideoFormat> GetSupportedFormats() const override { return formats_; }
  // No decoder until the media path attaches the host's backend.
  std::unique_ptr<::webrtc::VideoDecoder> CreateVideoDecoder(const ::webrtc::SdpVideoFormat&) override {
    return nullptr;
  }

 private:
  std::shared_ptr<DecoderBridge> bridge_;
  std::vector<::webrtc::SdpVideoFormat> formats_;
};

}  // namespace zyl::internet::webrtc
