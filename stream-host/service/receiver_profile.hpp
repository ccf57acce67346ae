#pragma once
// What a stream profile becomes for a receiver's connection mode, and the
// session token a receiver's access code stands for.
#include <cstdint>
#include <string_view>

#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// A physical receiver takes the profile as it is; one in an emulator gets
// a light 1280×720 at 30 fps H.264 SDR stream, the source and the user's
// input and audio choices kept.
StreamProfile prepared(const StreamProfile& profile, ReceiverConnectionMode mode);

// The first 8 bytes (big-endian) of SHA-256 over the trimmed, upper-cased
// four-character code; 0 for any other code, 1 in place of 0.
std::uint64_t sessionToken(std::string_view accessCode);

}  // namespace zyl::host
