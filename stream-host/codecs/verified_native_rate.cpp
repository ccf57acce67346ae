/*
 * Decides whether a desktop frame rate may be served, by turning the profile into its encoder form
 * and searching a matrix of encoder observations for a proof of it. Rates up to the fixed limit
 * skip the search. The one-argument overload fetches the matrix and leaves the decision to the
 * other.
 */
#include "stream-host/codecs/verified_native_rate.hpp"

#include "stream-host/codecs/runtime_video_capabilities.hpp"

namespace zyl::host {
namespace {

constexpr std::int64_t kAlwaysVerifiedFPS = 60;
constexpr std::uint32_t kAllChecks = 0x3F;

// The observation proves exactly `asked` on hardware, within sane bounds.
bool proves(const RuntimeCodecCapability& entry, const ZYLCodecProfile& asked) {
  const auto& seen = entry.observation;
  const auto& profile = seen.profile;
  // The entry's own codec must be HEVC; the observed codec is only range-checked. Validation bits
  // beyond the mask do no harm, but each of its six must be set.
  return entry.codec == RuntimeVideoCodec::hevc && !entry.profile.rtp && seen.hardware != 0 &&
         sameProfile(profile, asked) && seen.codec >= ZYLVideoCodecH264 && seen.codec <= ZYLVideoCodecAV1 &&
         seen.operation <= ZYLCodecOperationDecode && profile.width >= 1 && profile.width <= 16'384 &&
         profile.height >= 1 && profile.height <= 16'384 && profile.fps >= 1 && profile.fps <= 1'000 &&
         (profile.bitDepth == 8 || profile.bitDepth == 10) && (!profile.hdr || profile.bitDepth == 10) &&
         seen.support == ZYLCodecSupportSupported && (seen.validated & kAllChecks) == kAllChecks;
}

}  // namespace

RuntimeCodecProfile nativeRateProfile(const smart::DesktopMediaProfile& profile) {
  return RuntimeCodecProfile{profile.width, profile.height, profile.fps, 8, profile.bitrateMbps * 1'000'000,
                             true,          false,          false,       false};
}

bool verifiedNativeRate(const smart::DesktopMediaProfile& profile, const RuntimeCodecMatrix& encoders) {
  if (profile.fps <= kAlwaysVerifiedFPS) return true;
  const auto asked = nativeRateProfile(profile).native();
  for (const auto& entry : encoders.entries) {
    // One proving entry is enough; entries that fail do not count against it.
    if (proves(entry, asked)) return true;
  }
  return false;
}

bool verifiedNativeRate(const smart::DesktopMediaProfile& profile) {
  // Repeated ahead of the lookup so that a failing lookup cannot turn 60 fps into a refusal.
  if (profile.fps <= kAlwaysVerifiedFPS) return true;
  try {
    return verifiedNativeRate(profile, RuntimeVideoCapabilities::encoders(nativeRateProfile(profile),
                                                                          StreamEncoderMode::hardwareOnly, std::nullopt));
  } catch (...) {
    // A matrix that cannot be obtained proves nothing, so the higher rate is refused.
    return false;
  }
}

}  // namespace zyl::host
