#pragma once
// The audio codec factories of a peer: the stack's built-in ones with Opus
// offered and accepted only as 48 kHz stereo. Called by the stack on its own
// threads; they hold nothing but the wrapped factory.
#include <memory>
#include <vector>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace zyl::internet::webrtc {

class StereoAudioEncoderFactory : public ::webrtc::AudioEncoderFactory {
 public:
  explicit StereoAudioEncoderFactory(rtc::scoped_refptr<::webrtc::AudioEncoderFactory> builtin);

  // An Opus entry the built-in factory will not encode as 48 kHz stereo is
  // left out, so that no Opus is offered at all.
  std::vector<::webrtc::AudioCodecSpec> GetSupportedEncoders() override;
  absl::optional<::webrtc::AudioCodecInfo> QueryAudioEncoder(const ::webrtc::SdpAudioFormat& format) override;
  std::unique_ptr<::webrtc::AudioEncoder> MakeAudioEncoder(
      int payload_type, const ::webrtc::SdpAudioFormat& format,
      absl::optional<::webrtc::AudioCodecPairId> codec_pair_id) override;

 private:
  const rtc::scoped_refptr<::webrtc::AudioEncoderFactory> builtin_;
};

class StereoAudioDecoderFactory : public ::webrtc::AudioDecoderFactory {
 public:
  explicit StereoAudioDecoderFactory(rtc::scoped_refptr<::webrtc::AudioDecoderFactory> builtin);

  std::vector<::webrtc::AudioCodecSpec> GetSupportedDecoders() override;
  bool IsSupportedDecoder(const ::webrtc::SdpAudioFormat& format) override;
  std::unique_ptr<::webrtc::AudioDecoder> MakeAudioDecoder(
      const ::webrtc::SdpAudioFormat& format, absl::optional<::webrtc::AudioCodecPairId> codec_pair_id) override;

 private:
  const rtc::scoped_refptr<::webrtc::AudioDecoderFactory> builtin_;
};

}  // namespace zyl::internet::webrtc
