// The effective support of a probe observation.
#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace {

constexpr std::uint32_t kAllChecks = 0x3F;

bool inBounds(const ZYLCodecObservation& observation) {
  const bool knownCodec = observation.codec >= ZYLVideoCodecH264 && observation.codec <= ZYLVideoCodecAV1;
  return knownCodec && observation.operation <= ZYLCodecOperationDecode &&
         zyl::video::profile_in_bounds(observation.profile);
}

bool proven(const ZYLCodecObservation& observation) {
  return observation.support == ZYLCodecSupportSupported && (observation.validated & kAllChecks) == kAllChecks;
}

}  // namespace

extern "C" {

ZYLCodecSupport ZYLCodecEffectiveSupport(ZYLCodecObservation observation) {
  if (!inBounds(observation) || observation.support == ZYLCodecSupportUnsupported) return ZYLCodecSupportUnsupported;
  return proven(observation) ? ZYLCodecSupportSupported : ZYLCodecSupportUnknown;
}

uint8_t ZYLCodecUsable(const ZYLCodecObservation* observation, const ZYLCodecProfile* requested) {
  if (observation == nullptr || requested == nullptr) return 0;
  return zyl::video::same_profile(observation->profile, *requested) && inBounds(*observation) && proven(*observation) ? 1 : 0;
}

}  // extern "C"
