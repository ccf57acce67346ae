#pragma once
// The media-profile list of a codec evidence document ("mediaProfiles"):
// rows of a profile with up to three per-codec encoder observations. Walking
// it checks it; a long list is ranked against the requested profile and cut.
// Pure functions; any thread.
//
// Refusals are std::runtime_error carrying one fixed text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

// The most rows searched or kept.
inline constexpr std::size_t kMediaProfileLimit = 64;

// One row's observations: support per codec (H.264, HEVC, AV1; unknown when
// not listed) and the codec mask bits of the codecs listed.
struct EncoderObservations {
  std::array<ZYLCodecSupport, 3> support{ZYLCodecSupportUnknown, ZYLCodecSupportUnknown, ZYLCodecSupportUnknown};
  std::uint16_t listed = 0;

  // Codecs 2..4; unknown for any other.
  ZYLCodecSupport of(std::uint32_t codec) const noexcept;
};

using ObservationVisitor = std::function<void(const ZYLCodecProfile&, const EncoderObservations&)>;

// Checks the list and calls `visitor` for each row in order. Failures:
// "Invalid media profiles" (not an array, or more than `limit` rows),
// "Invalid media row", media_profile's texts, "Duplicate media profile",
// "Invalid media encoders", "Invalid media encoder", "Invalid media codec",
// "Invalid codec result"; a row missing a member is the JSON library's error.
void visit_encoder_observations(const platform::Json& list, const ObservationVisitor& visitor,
                                std::size_t limit);

// The observation of the selection's codec in the row at exactly the
// selection's profile; unknown when there is none.
ZYLCodecSupport encoder_profile_support(const platform::Json& list, const ZYLMediaSelection& selection,
                                        std::size_t limit = kMediaProfileLimit);

// The ranking record of one row of a long list.
struct RankedProfile {
  std::size_t index = 0;
  std::uint32_t rank = 0;  // 0 best .. 6
  ZYLCodecProfile profile{};
};

// The rank class of profile `p` with its observations against `requested`
// on `route` (0 local native, 1 local smart, 2 internet).
std::uint32_t rank_class(const ZYLCodecProfile& p, const EncoderObservations& observations,
                         const ZYLCodecProfile& requested, std::uint32_t route);

// Leaves an array of at most 64 rows (or an object of fewer than 65 members)
// as it is; otherwise checks every row, orders the rows best first and keeps
// the first 64. An object of 65 or more members: "Invalid media profiles".
void bound_media_profiles(platform::Json& list, const ZYLCodecProfile& requested, std::uint32_t route);

}  // namespace zyl::video
