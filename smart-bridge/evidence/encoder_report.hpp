#pragma once
// The host's evidence report: its per-codec encoder summary, the check that
// a report is complete and consistent, and the answer to a player's evidence
// request. Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/evidence/codec_matrix.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

// The largest report text, in bytes, and the most matrix rows a report holds.
inline constexpr std::size_t kReportLimit = 65'536;
inline constexpr std::size_t kMatrixRowLimit = 192;

// `text` as a JSON string: quotes, a backslash before '"' and '\', bytes
// below 0x20 as \u00xx in lower-case hex, every other byte unchanged.
std::string json_string(std::string_view text);

// The encoder summary for h264, hevc and av1, in that order, as compact text:
// {"codec":…,"available":true|false|null,"support":…,"maxWidth":0,"maxHeight":0}.
// Only encode rows at exactly `profile` count, and only those of `gpuId`
// when it is not empty.
std::string encoder_json(const std::vector<Capability>& rows, const ZYLCodecProfile& profile,
                         std::string_view gpuId);

// Whether the report text is complete and agrees with itself at `profile`.
bool complete_report(std::string_view text, const ZYLCodecProfile& profile) noexcept;

// The report answering `request` (an evidence request read at frame-rate
// bound 1000), with "encoders" computed from its own matrix. An invalid
// matrix or a report that is then incomplete is the empty-code error; the
// request's refusals are evidence_profile's.
platform::Json encoder_evidence(const platform::Json& report, const platform::Json& request);

}  // namespace zyl::video
