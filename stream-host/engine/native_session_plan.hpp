#pragma once
// The decisions a native media session makes from the profile and the
// player's capability before any media flows: how the bitrate is shared
// between video, audio, parity and overhead, which codec it sends, how many
// audio channels, and the stream hello with the HDR block that follows an
// HDR hello. Pure functions; any thread.
#include <cstdint>

#include "platform/domain_error.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// The encoder's share of a total bitrate, in Mbit/s (at least 1): the
// parity share when the player takes parity and the percentage is 0 to 80,
// then an audio reserve of min(total / 5, channels × 256 kbit/s), then an
// overhead of min(total / 10, 500 kbit/s). Integer arithmetic throughout.
std::int64_t encoderBitrateMbps(std::int64_t totalMbps, bool playerTakesParity, std::int64_t parityPercentage,
                                int audioChannels);
// The sender's pacing rate: 95 % of the profile's bitrate, at least 1.
std::int64_t wireBitrateMbps(std::int64_t totalMbps);
// 8 with the 7.1 flag, else 6 with 5.1, else 2.
int maximumAudioChannels(const ZYLCapability& capability);

// The codec the session sends: the profile's, or for `automatic` HEVC when
// the player and the media product rule allow it, else H.264. Throws
// platform::DomainFailure ("ZYLHost" 8, "pc_media_no_profile") when the
// profile's codec is not allowed.
StreamVideoCodec selectCodec(const StreamProfile& profile, std::int64_t encoderMbps, const ZYLCapability& capability);

// The 12-byte hello for the resolved profile: size and rate, the channel
// count actually sent (0: no audio), the extended gamepad bit, the codec
// with its 4:4:4 and HDR bits.
core::Bytes streamHello(const StreamProfile& profile, int audioChannels, bool gamepadReady);
// What follows an HDR hello: u8 0, then BT.2020 primaries (red, green,
// blue) and the D65 white point in 0.00002 steps, mastering luminance
// (maximum in cd/m², minimum in 0.0001 cd/m²), MaxCLL and MaxFALL.
core::Bytes hdrMetadataBlock();

// "ZYLHost" code 8: the player has no HEVC decoder for an HEVC profile.
platform::DomainFailure missingHEVCDecoder();
// "ZYLHost" code 8: no codec serves the profile, source, host and player.
platform::DomainFailure noMediaProfile();
// "ZYLStream" code 444: the player cannot decode H.264 4:4:4.
platform::DomainFailure missing444Decoder();

}  // namespace zyl::host
