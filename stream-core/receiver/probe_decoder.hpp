#pragma once
// The decode probe: does this device's decoder really render a codec
// profile? It decodes a built-in key frame of exactly the profile's size and
// bit depth three times and checks every picture. Blocks the calling thread
// for at most 2.4 s; never throws.
#include <cstdint>
#include <mutex>
#include <semaphore>

#include "codec-preparation/video_decode_session.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

// The meeting point of one probe and its decoder's output thread.
struct ZYLCodecProbeFrames {
  std::counting_semaphore<> ready{0};  // signalled per decoded picture
  std::mutex lock;
  bool valid = true;  // every picture so far matched the profile
};

// codec: 2 H.264, 3 HEVC, 4 AV1. With rtpH264High the sample is an 8-bit
// H.264 High key frame like those of the real-time path.
ZYLDeviceCodecResult ZYLProbeDecoder(std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtpH264High);
// The same over other decode sessions (tests).
ZYLDeviceCodecResult ZYLProbeDecoder(std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtpH264High,
                                     codec::DecodeSessionFactory sessions);

}  // namespace zyl::core
