/*
 * Builds hardware codecs for the stack, but only for a listed format whose profile fits the
 * granted media. Codecs from one factory share its bridge, so they compete for the single live
 * slot when they are initialized, not when they are created.
 */
#include "webrtc-peer/video_factories.hpp"

#include <utility>

#include "webrtc-peer/media_policy.hpp"
#include "webrtc-peer/video_bridges.hpp"

namespace zyl::internet::webrtc {
namespace {

// The list check needs no lock; the profile check does, because it reads the bridge's media.
template <typename Bridge>
bool usable(const ::webrtc::SdpVideoFormat& format, const std::vector<::webrtc::SdpVideoFormat>& listed,
            Bridge& bridge) {
  if (!format.IsCodecInList(listed)) return false;
  std::lock_guard lock(bridge.mutex);
  return profile_matches(format.name, format.parameters, bridge.media);
}

::webrtc::VideoCodecType codec_type(const std::string& name) {
  if (name == "H264") return ::webrtc::kVideoCodecH264;
  if (name == "H265") return ::webrtc::kVideoCodecH265;
  // Any other name becomes AV1, so callers run usable first to keep out formats that are not
  // listed.
  return ::webrtc::kVideoCodecAV1;
}

}  // namespace

HardwareEncoderFactory::HardwareEncoderFactory(std::shared_ptr<EncoderBridge> bridge,
                                               std::vector<::webrtc::SdpVideoFormat> formats, bool makes_codecs)
    : bridge_(std::move(bridge)), formats_(std::move(formats)), makes_codecs_(makes_codecs) {}

std::unique_ptr<::webrtc::VideoEncoder> HardwareEncoderFactory::CreateVideoEncoder(
    const ::webrtc::SdpVideoFormat& format) {
  // A null result tells the stack that this factory offers no encoder for the format.
  if (!makes_codecs_ || !usable(format, formats_, *bridge_)) return nullptr;
  return std::make_unique<HardwareEncoder>(bridge_, codec_type(format.name));
}

HardwareDecoderFactory::HardwareDecoderFactory(std::shared_ptr<DecoderBridge> bridge,
                                               std::vector<::webrtc::SdpVideoFormat> formats, bool makes_codecs)
    : bridge_(std::move(bridge)), formats_(std::move(formats)), makes_codecs_(makes_codecs) {}

std::unique_ptr<::webrtc::VideoDecoder> HardwareDecoderFactory::CreateVideoDecoder(
    const ::webrtc::SdpVideoFormat& format) {
  if (!makes_codecs_ || !usable(format, formats_, *bridge_)) return nullptr;
  // The format's name is not passed on; the decoder works from the bridge's media.
  return std::make_unique<HardwareDecoder>(bridge_);
}

}  // namespace zyl::internet::webrtc
