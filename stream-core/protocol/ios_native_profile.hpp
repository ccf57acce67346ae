#pragma once
// The one video profile a phone or tablet host and a receiver agree on for
// a native stream: what this device encodes, what the receiver proved it
// decodes, and the evidence generations behind both. A plain value; every
// function is pure and may run on any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {

struct ZYLIOSNativeProfile {
  ZYLVideoEncoderCodec codec = ZYLVideoEncoderCodec::h264;
  ZYLDeviceCodecProfile profile;         // encoded by this device
  ZYLDeviceCodecProfile decoderProfile;  // decoded by the receiver
  std::string encoderGeneration;
  std::string decoderGeneration;
  // Encoder session properties the hardware would not take for this profile.
  std::vector<std::string> encoderUnavailableProperties;

  // Whether the native path carries this codec and profile at all: a C
  // form within the policy's bounds (1..100,000,000 bit/s) that the media
  // policy's product rule admits for the codec, 8-bit SDR 4:2:0 only. So
  // H.264 up to 1920 x 1080 at 60 fps, HEVC up to 3840 x 2160 at 120 fps,
  // either orientation.
  static bool productAllowed(ZYLVideoEncoderCodec codec, const ZYLDeviceCodecProfile& profile);

  // The profile to stream to a receiver: the requested one (or, with the
  // receiver's player settings, their target), smaller ladder steps without
  // them, and this device's supported encode rows, each tried with H.264
  // and HEVC against the encode rows, the receiver's decode evidence, the
  // display and the player's rules, and ranked by the media policy
  // (verified first, then the request itself, higher rates, larger
  // pictures, HEVC). `codec` nothing lets the policy choose; `refreshRate`
  // is in Hz. Throws ZYLAppleHostError::mediaUnavailable for a request out
  // of range, a refresh rate that is not finite, and when nothing fits.
  static ZYLIOSNativeProfile select(std::optional<ZYLVideoEncoderCodec> codec, const ZYLDeviceCodecProfile& requested,
                                    const std::string& encoderGeneration,
                                    const std::vector<ZYLDeviceCodecResult>& encoders,
                                    const ZYLIOSReceiverEvidence& receiver, std::int64_t displayWidth,
                                    std::int64_t displayHeight, double refreshRate,
                                    const std::optional<ZYLReceiverStreamingSettings>& player);

  // Allowed product, encoder and decoder profiles of the same decode media,
  // a decoder profile in decode form, at most 3 frames of encoder delay
  // (none with low latency, which also needs speed first), generations of
  // 1..4096 UTF-8 bytes, and at most the three known unavailable properties,
  // each once.
  bool valid() const;
  // Whether a host's hello announces exactly this profile: its codec (2 for
  // H.264, 3 for HEVC), size and frame rate, 8-bit 4:2:0 SDR without the
  // extended gamepad, the flag phone and tablet hosts share with Android
  // hosts, and 0 or 2 audio channels.
  bool matches(const ZYLHello& hello) const;

  // The six-member object ("codec" as "h264" or "hevc"; the profiles as
  // ten-member objects). An empty object when it cannot be encoded (text
  // that is not UTF-8).
  platform::Json json() const;
  // The strict reader of that object: exactly the six members, both
  // profiles with exactly their ten, every field of its own type, and the
  // result valid(). Nothing for anything else.
  static std::optional<ZYLIOSNativeProfile> parse(const platform::Json& value);

  friend bool operator==(const ZYLIOSNativeProfile&, const ZYLIOSNativeProfile&) = default;
};

}  // namespace zyl::core
