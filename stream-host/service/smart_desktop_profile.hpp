#pragma once
// What a smart desktop session is built from: the stream profile its media
// adapter captures with, the local session's configuration document and the
// codec bits the host offers players for the smart engine. Pure; any thread.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// The capture profile: `media`'s size (at least 2, then even), rate and
// bitrate, HEVC only for the smart codec "hevc", on top of the passive
// arm's own choices, with the fixed settings of a hardware-only,
// lowest-latency SDR stream.
StreamProfile smartStreamProfile(const StreamProfile& passive, const smart::DesktopMediaProfile& media,
                                 const std::string& smartCodec);

// The video format mask the smart codec asks the engine's formats for:
// 8 for "hevc", 2 for "h264", 256 for anything else.
std::uint16_t smartVideoFormatMask(const std::string& smartCodec);

// The passive profile can feed a smart session: a display source, native
// scaling, 4:2:0, limited range, SDR, not software-only, stereo or automatic
// audio.
bool smartCompatible(const StreamProfile& passive);

// The codec bits offered for the smart engine: nothing unless `available`
// and the passive profile is compatible; else `libraryMask` kept to the
// passive codec's (H.264 2, HEVC 8, automatic both).
std::uint16_t smartCodecMask(bool available, std::uint16_t libraryMask, const StreamProfile* passive);

struct SmartLocalInputs {
  std::string hostID;
  std::string hostFingerprint;
  platform::Json grant;          // the broker's grant for the lease
  platform::Json videoFormats;   // the engine's formats for smartVideoFormatMask()
};

// The 17-key configuration of a local smart session for `lease` (which
// carries its authorization and smart media). DesktopWire::Failure invalid
// when the grant's "expiresInMs" is not an integer in 1...60,000.
platform::Json smartLocalConfiguration(const DesktopHostLease& lease, const SmartLocalInputs& inputs);

}  // namespace zyl::host
