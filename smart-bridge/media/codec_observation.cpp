// The effective support of a probe observation.
#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace {

constexpr std::uint32_t kAllChecks = 0x3F;

}  // namespace

extern "C" {

ZYLCodecSupport ZYLCodecEffectiveSupport(ZYLCodecObservation observation) {
  const bool knownCodec = observation.codec >= ZYLVideoCodecH264 && observation.codec <= ZYLVideoCodecAV1;
  if (!knownCodec || observation.operation > ZYLCodecOperationDecode) return ZYLCodecSupportUnsupported;
  if (!zyl::video::profile_in_bounds(observation.profile)) return ZYLCodecSupportUnsupported;
  if (observation.support == ZYLCodecSupportUnsupported) return ZYLCodecSupportUnsupported;
  if (observation.support != ZYLCodecSupportSupported) return ZYLCodecSupportUnknown;
  if ((observation.validated & kAllChecks) != kAllChecks) return ZYLCodecSupportUnknown;
  return ZYLCodecSupportSupported;
}

}  // extern "C"
