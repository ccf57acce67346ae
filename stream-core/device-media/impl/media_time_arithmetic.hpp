#pragma once
// Exact sums and differences of media times of different timescales, for
// the audio clocks: a packet clock counted in frames from its start never
// drifts, whatever timescale the start came in.
#include <cstdint>

#include "platform/media_time.hpp"

namespace zyl::core {

// seconds(later - earlier), computed exactly before the one rounding to a
// double; NaN when either is invalid.
double secondsBetween(platform::MediaTime later, platform::MediaTime earlier);

// start + frames / rate (rate > 0) in whole microseconds, rounded half away
// from zero, negative values as 0. 0 for an invalid start.
std::uint64_t microsecondsAfter(platform::MediaTime start, std::int64_t frames, std::int32_t rate);

}  // namespace zyl::core
