#pragma once
// Which streaming engine serves desktop sessions on the local network: the
// engine worker's own protocol (native) or WebRTC (smart), as the host user
// chose it; and whether the native engine may serve a profile's frame rate
// on this computer. Plain functions; any thread.
#include <string_view>

#include "platform/user_defaults.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"

namespace zyl::host {

enum class ZYLStreamEngine { smart, native };

// The user-defaults key of the choice.
inline constexpr std::string_view kStreamEngineKey = "localStreamEngine.v1";

// "smart", "native".
std::string_view rawValue(ZYLStreamEngine engine);
// "ZYL Smart Engine", "ZYL Native Engine".
std::string_view label(ZYLStreamEngine engine);
// smart only when the stored text is exactly "smart"; anything else, or
// nothing, is native.
ZYLStreamEngine selectedStreamEngine(const platform::UserDefaults& defaults);
void saveStreamEngine(ZYLStreamEngine engine, platform::UserDefaults& defaults);

// The encoder profile a native frame rate above 60 must have been verified
// for: the size, rate and bitrate of `profile` at 8 bit, low latency, SDR,
// 4:2:0, outside RTP.
RuntimeCodecProfile nativeRateProfile(const smart::DesktopMediaProfile& profile);
// Up to 60 fps always; above, only when `encoders` (the hardware encoder
// cells asked for nativeRateProfile(profile)) holds a usable hardware HEVC
// cell observed for exactly that profile.
bool verifiedNativeRate(const smart::DesktopMediaProfile& profile, const RuntimeCodecMatrix& encoders);
// The same, asking the stored codec inspection for the hardware encoders.
bool verifiedNativeRate(const smart::DesktopMediaProfile& profile);

}  // namespace zyl::host
