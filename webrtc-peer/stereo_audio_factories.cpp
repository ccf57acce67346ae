/*
 * Wraps the stack's audio codec factories and filters the codec lists they advertise. Listing is
 * where the work happens: each Opus entry goes through made_stereo and is dropped when that fails,
 * while other codecs pass through as the wrapped factory gave them. Queries and codec creation are
 * handed straight on without a check of their own.
 */
#include "webrtc-peer/stereo_audio_factories.hpp"

#include <stdexcept>
#include <utility>

#include "webrtc-peer/media_policy.hpp"

namespace zyl::internet::webrtc {
namespace {

constexpr int kStereoRate = 48'000;
constexpr std::size_t kStereoChannels = 2;

// The stack cannot take an exception; a format that is not stereo Opus
// reads as none.
bool made_stereo(::webrtc::SdpAudioFormat& format) {
  // Only std::invalid_argument means "not stereo Opus"; an exception of another type would still
  // leave this function.
  try {
    stereo_opus(format);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

StereoAudioEncoderFactory::StereoAudioEncoderFactory(rtc::scoped_refptr<::webrtc::AudioEncoderFactory> builtin)
    : builtin_(std::move(builtin)) {}

std::vector<::webrtc::AudioCodecSpec> StereoAudioEncoderFactory::GetSupportedEncoders() {
  std::vector<::webrtc::AudioCodecSpec> supported;
  for (auto spec : builtin_->GetSupportedEncoders()) {
    if (spec.format.name == "opus") {
      if (!made_stereo(spec.format)) continue;
      // The query has to follow made_stereo, so that the info describes the format as it will be
      // offered. A 48 kHz answer with one channel drops the entry.
      const auto info = builtin_->QueryAudioEncoder(spec.format);
      if (!info || info->num_channels != kStereoChannels || info->sample_rate_hz != kStereoRate) continue;
      spec.info = *info;
    }
    supported.push_back(std::move(spec));
  }
  return supported;
}

absl::optional<::webrtc::AudioCodecInfo> StereoAudioEncoderFactory::QueryAudioEncoder(
    const ::webrtc::SdpAudioFormat& format) {
  return builtin_->QueryAudioEncoder(format);
}

std::unique_ptr<::webrtc::AudioEncoder> StereoAudioEncoderFactory::MakeAudioEncoder(
    int payload_type, const ::webrtc::SdpAudioFormat& format,
    absl::optional<::webrtc::AudioCodecPairId> codec_pair_id) {
  return builtin_->MakeAudioEncoder(payload_type, format, codec_pair_id);
}

StereoAudioDecoderFactory::StereoAudioDecoderFactory(rtc::scoped_refptr<::webrtc::AudioDecoderFactory> builtin)
    : builtin_(std::move(builtin)) {}

std::vector<::webrtc::AudioCodecSpec> StereoAudioDecoderFactory::GetSupportedDecoders() {
  std::vector<::webrtc::AudioCodecSpec> supported;
  for (auto spec : builtin_->GetSupportedDecoders()) {
    // The name is tested first, so other codecs never reach made_stereo. The decoder factory has
    // no query for codec info, so spec.info stays as the wrapped factory listed it.
    if (spec.format.name == "opus" && !made_stereo(spec.format)) continue;
    supported.push_back(std::move(spec));
  }
  return supported;
}

bool StereoAudioDecoderFactory::IsSupportedDecoder(const ::webrtc::SdpAudioFormat& format) {
  return builtin_->IsSupportedDecoder(format);
}

std::unique_ptr<::webrtc::AudioDecoder> StereoAudioDecoderFactory::MakeAudioDecoder(
    const ::webrtc::SdpAudioFormat& format, absl::optional<::webrtc::AudioCodecPairId> codec_pair_id) {
  return builtin_->MakeAudioDecoder(format, codec_pair_id);
}

}  // namespace zyl::internet::webrtc
