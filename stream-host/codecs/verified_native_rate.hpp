#pragma once
// Whether the native engine may serve a desktop media profile's frame rate
// on this computer: up to 60 fps always; above that only where a hardware
// HEVC encode of exactly that size, rate and bitrate was verified. Never
// throws; any thread.
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"

namespace zyl::host {

// Against the stored hardware-only encoder matrix of this computer.
bool verifiedNativeRate(const smart::DesktopMediaProfile& profile);
// Against `encoders`, the matrix for the profile's encoder form.
bool verifiedNativeRate(const smart::DesktopMediaProfile& profile, const RuntimeCodecMatrix& encoders);
// The encoder profile that must have been verified: the size and rate,
// 8 bit, the bitrate in bit/s, low latency, no HDR, 4:2:0, no RTP.
RuntimeCodecProfile nativeRateProfile(const smart::DesktopMediaProfile& profile);

}  // namespace zyl::host
