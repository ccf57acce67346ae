#pragma once
// The encode test of the device codec probe: can this device encode a codec
// and profile in real time into key frames its own decoder accepts? Builds
// the host's video encoder for the profile, feeds it three black frames as
// forced key frames, decodes each and checks its picture, and checks that
// the second and third round trips took at most two frame times. Blocks the
// calling thread for up to about 2.4 s plus the set-up; never throws.
#include <cstdint>

#include "codec-preparation/video_decode_session.hpp"
#include "codec-preparation/video_encode_session.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

struct ZYLDeviceCodecEncodeProbe {
  // codec: 2 H.264, 3 HEVC; anything else is refused at once.
  static ZYLDeviceCodecResult encode(std::uint32_t codec, const ZYLDeviceCodecProfile& profile);
  // The same over other sessions (tests).
  static ZYLDeviceCodecResult encode(std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                                     codec::EncodeSessionFactory encoders, codec::DecodeSessionFactory decoders);
};

// Installs the decode probe and this encode probe as the device codec
// capabilities' single tests; later calls change nothing.
void installDeviceCodecProbes();

}  // namespace zyl::core
