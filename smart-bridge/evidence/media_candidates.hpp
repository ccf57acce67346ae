#pragma once
// Media candidates from a host's codec evidence for what a player asked for.
// Pure functions; any thread.
#include <cstdint>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

// For each row of `mediaProfiles` (at most 64, checked as
// visit_encoder_observations does) that the request and rules admit and whose
// bitrate is at most `maximumBitrate` (bit/s), one candidate per codec the
// request allows, AV1 first. The decoder is supported when the codec's bit is
// set in the integer member of `decoded` named "<width>x<height>@<fps>" of the
// row's profile. An unknown encoder may still be tried (runtimeValidation 2)
// when `detectedEncoders` is set, the row lists the codec and the decoder is
// supported. `decoded` that is not an object, or a member of it that is not
// an unsigned integer, is std::invalid_argument "Invalid decode mask".
std::vector<ZYLMediaCandidate> player_media_candidates(const platform::Json& mediaProfiles,
                                                       const ZYLMediaSelection& selection,
                                                       const ZYLMediaPlayerRules& rules, const platform::Json& decoded,
                                                       std::uint64_t maximumBitrate, bool detectedEncoders);

}  // namespace zyl::video
