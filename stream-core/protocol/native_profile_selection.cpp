// The choice of the one profile a phone or tablet host streams to a
// receiver: candidates from the request, the ladder and this device's
// encode rows, judged by the media policy over both sides' evidence.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "smart-bridge/media/media_rules.hpp"
#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/clamped_u32.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"

namespace zyl::core {
namespace {

// Does two jobs: it is the highest bitrate a request may carry, in bits per second, and the
// bitrate of the target when the player leaves the bitrate automatic.
constexpr std::int64_t kMaximumBitrate = 100'000'000;
constexpr std::int64_t kBitsPerMbit = 1'000'000;
constexpr std::uint32_t kNativeRoute = 0;
constexpr std::uint16_t kNativeCodecMask = video::h264_bit | video::hevc_bit;
constexpr std::array<ZYLVideoEncoderCodec, 2> kCodecOrder = {ZYLVideoEncoderCodec::h264, ZYLVideoEncoderCodec::hevc};

struct LadderSize {
  std::int64_t width;
  std::int64_t height;
};
constexpr std::array<LadderSize, 6> kLadderSizes{{{640, 360}, {854, 480}, {1280, 720}, {1920, 1080}, {2560, 1440},
                                                  {3840, 2160}}};
constexpr std::array<std::int64_t, 3> kLadderRates = {30, 60, 120};

// The words of the player's media preference.
enum PreferenceWord : std::size_t { kFixedSize = 0, kWidth, kHeight, kFps, kCodec, kBitrateMode, kMbps };
constexpr std::uint32_t kFixed = 1;

ZYLMediaSelection selectionOf(std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
  return {codec, video::normal_mode, profile.native(), 0};
}

// No codec means either one is allowed; a given codec narrows the mask to its single bit.
std::uint16_t maskOf(std::optional<ZYLVideoEncoderCodec> codec) {
  if (!codec) return kNativeCodecMask;
  return *codec == ZYLVideoEncoderCodec::hevc ? video::hevc_bit : video::h264_bit;
}

// The finite check matters beyond the policy: a NaN passes through std::clamp unchanged, and
// converting it to an integer in refreshMillihertz would be undefined.
bool requestInRange(const ZYLDeviceCodecProfile& requested, double refreshRate) {
  return requested.bitrate >= 1 && requested.bitrate <= kMaximumBitrate &&
         video::profile_in_bounds(requested.native()) && std::isfinite(refreshRate);
}

// 0..1,000 Hz in millihertz, truncated.
std::uint32_t refreshMillihertz(double refreshRate) {
  // Clamping comes before the scaling, so the result stays within 0..1,000,000 and fits: 62.5 Hz
  // gives 62,500, 2,000 Hz gives 1,000,000 and a negative rate gives 0.
  return static_cast<std::uint32_t>(std::clamp(refreshRate, 0.0, 1000.0) * 1000.0);
}

// Without a preference the target is the request itself. An automatic size takes the smaller value
// on each axis separately, so 1920x1080 requested on a 1600x1200 display gives 1600x1080. A fixed
// size is taken as it stands, even above the display, and is left to the constraints to judge.
ZYLDeviceCodecProfile targetProfile(const ZYLDeviceCodecProfile& requested, std::int64_t displayWidth,
                                    std::int64_t displayHeight, const ZYLMediaPreference* preference) {
  if (preference == nullptr) return requested;
  const auto& words = preference->words;
  ZYLDeviceCodecProfile target = requested;
  const bool fixedSize = words[kFixedSize] == kFixed;
  target.width = fixedSize ? words[kWidth] : std::min(displayWidth, requested.width);
  target.height = fixedSize ? words[kHeight] : std::min(displayHeight, requested.height);
  target.fps = words[kFps];
  // 64 bits: a fixed 5,000 Mbit/s stays that large and fails the policy.
  target.bitrate = words[kBitrateMode] == kFixed ? std::int64_t{words[kMbps]} * kBitsPerMbit : kMaximumBitrate;
  return target;
}

// Keeps the first occurrence, so the list stays in the order of insertion with the target in
// front.
void appendUnique(std::vector<ZYLDeviceCodecProfile>& list, const ZYLDeviceCodecProfile& profile) {
  if (std::find(list.begin(), list.end(), profile) == list.end()) list.push_back(profile);
}

// A request without a player for 1280x720 at 60 fits three ladder sizes at two rates. The largest
// step equals the target and is dropped, so six profiles stand before the device's own rows are
// added. With a player the ladder is skipped.
std::vector<ZYLDeviceCodecProfile> profileList(const ZYLDeviceCodecProfile& target,
                                               const ZYLDeviceCodecProfile& requested,
                                               const std::vector<ZYLDeviceCodecResult>& encoders, bool withPlayer) {
  std::vector<ZYLDeviceCodecProfile> list{target};
  if (!withPlayer) {
    for (const auto& size : kLadderSizes) {
      // Width and height must both fit, with no turning of the ladder: a portrait request of
      // 1080x1920 admits just 640x360 and 854x480.
      if (size.width > requested.width || size.height > requested.height) continue;
      for (const std::int64_t fps : kLadderRates) {
        if (fps > requested.fps) continue;
        // Starting from a copy keeps the request's bitrate and its other fields; a step varies
        // only size and rate.
        ZYLDeviceCodecProfile step = requested;
        step.width = size.width;
        step.height = size.height;
        step.fps = fps;
        appendUnique(list, step);
      }
    }
  }
  // Rows are not held to the requested size here, since the constraints do that later. The row's
  // codec is not kept either: select tries each profile with both codecs.
  for (const auto& row : encoders)
    if (row.operation == "Encode" && row.supported()) appendUnique(list, row.profile);
  return list;
}

// What a side proved for exactly this media: supported from a "Supported"
// row; unsupported from an "Unsupported" one only under the player's rules.
ZYLCodecSupport supportOf(const std::vector<const ZYLDeviceCodecResult*>& rows, bool withPlayer) {
  const auto any = [&](const char* support) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto* row) { return row->support == support; });
  };
  // Supported is tested first, so one such row outweighs any Unsupported rows for the same media.
  // An empty list ends as Unknown in both modes.
  if (any("Supported")) return ZYLCodecSupportSupported;
  if (withPlayer && any("Unsupported")) return ZYLCodecSupportUnsupported;
  return ZYLCodecSupportUnknown;
}

// The result points into the caller's evidence rows and is null when none is supported; among
// several, row order decides.
const ZYLDeviceCodecResult* firstSupported(const std::vector<const ZYLDeviceCodecResult*>& rows) {
  const auto found = std::find_if(rows.begin(), rows.end(), [](const auto* row) { return row->supported(); });
  return found == rows.end() ? nullptr : *found;
}

struct Candidates {
  std::vector<ZYLIOSNativeProfile> profiles;
  std::vector<ZYLMediaCandidate> media;  // at the same positions
};

// Holds references only, so it must not outlive the arguments of the select call that builds it.
struct Evidence {
  const std::string& encoderGeneration;
  const std::vector<ZYLDeviceCodecResult>& encoders;
  const ZYLIOSReceiverEvidence& receiver;
};

// Joins one profile and codec with the evidence for it. An encode row must match the whole
// profile, whereas a decode row need only describe the same decode media, so the two sides may
// hold different profiles.
void addCandidate(Candidates& out, const ZYLDeviceCodecProfile& profile, ZYLVideoEncoderCodec codec,
                  const Evidence& evidence, const ZYLDeviceCodecProfile* target) {
  const std::uint32_t number = wireValue(codec);
  std::vector<const ZYLDeviceCodecResult*> encodes;
  for (const auto& row : evidence.encoders)
    if (row.operation == "Encode" && row.codec == number && row.profile == profile) encodes.push_back(&row);
  std::vector<const ZYLDeviceCodecResult*> decodes;
  for (const auto& row : evidence.receiver.rows)
    if (row.operation == "Decode" && row.codec == number && row.profile.sameDecodeMedia(profile))
      decodes.push_back(&row);

  // The receiver's first supported row supplies the decoder profile. Without one the candidate is
  // still built, from the profile's own decoder form, and its decode support is then reported by
  // supportOf.
  const auto* decoded = firstSupported(decodes);
  const auto* encoded = firstSupported(encodes);
  ZYLIOSNativeProfile native{codec,
                             profile,
                             decoded != nullptr ? decoded->profile : profile.decoderProfile(),
                             evidence.encoderGeneration,
                             evidence.receiver.generation,
                             encoded != nullptr ? encoded->unavailableEncoderProperties : std::vector<std::string>{}};
  // Leaving before either push keeps the two vectors the same length.
  if (!native.valid()) return;

  const bool withPlayer = target != nullptr;
  // The condition groups as (no player, or profile equals target). Without a player each candidate
  // gets 1; with one, only the target does.
  const std::uint8_t runtimeValidation = !withPlayer || profile == *target ? 1 : 0;
  out.media.push_back(ZYLMediaCandidate{selectionOf(number, profile), supportOf(encodes, withPlayer),
                                        supportOf(decodes, withPlayer), runtimeValidation});
  out.profiles.push_back(std::move(native));
}

// Without a player the codec argument is not used here, because select puts it in the request
// instead. With a player it narrows the mask, and the size limit is the smaller of request and
// display on each axis.
ZYLMediaConstraints constraintsOf(std::optional<ZYLVideoEncoderCodec> codec, const ZYLDeviceCodecProfile& requested,
                                  std::int64_t displayWidth, std::int64_t displayHeight, double refreshRate,
                                  const ZYLReceiverStreamingSettings* player) {
  // The empty braces zero the fields that a branch leaves alone, such as capacityFps when there is
  // no player.
  ZYLMediaConstraints constraints{};
  constraints.displayMilliHz = refreshMillihertz(refreshRate);
  if (player == nullptr) {
    constraints.codecMask = kNativeCodecMask;
    constraints.maxWidth = clampedU32(displayWidth);
    constraints.maxHeight = clampedU32(displayHeight);
    constraints.limitToDisplay = 1;
    return constraints;
  }
  constraints.codecMask = maskOf(codec);
  constraints.maxWidth = clampedU32(std::min(requested.width, displayWidth));
  constraints.maxHeight = clampedU32(std::min(requested.height, displayHeight));
  constraints.capacityFps = clampedU32(requested.fps);
  constraints.limitToDisplay = player->unlockFrameRate ? 0 : 1;
  return constraints;
}

}  // namespace

ZYLIOSNativeProfile ZYLIOSNativeProfile::select(std::optional<ZYLVideoEncoderCodec> codec,
                                                const ZYLDeviceCodecProfile& requested,
                                                const std::string& encoderGeneration,
                                                const std::vector<ZYLDeviceCodecResult>& encoders,
                                                const ZYLIOSReceiverEvidence& receiver, std::int64_t displayWidth,
                                                std::int64_t displayHeight, double refreshRate,
                                                const std::optional<ZYLReceiverStreamingSettings>& player) {
  // Runs before anything is derived from the request, because the later conversions rely on a
  // finite refresh rate.
  if (!requestInRange(requested, refreshRate)) throw ZYLAppleHostError::mediaUnavailable();

  const std::optional<ZYLMediaPreference> preference =
      player ? std::optional(player->mediaPreference()) : std::nullopt;
  const ZYLDeviceCodecProfile target =
      targetProfile(requested, displayWidth, displayHeight, preference ? &*preference : nullptr);

  Candidates candidates;
  const Evidence evidence{encoderGeneration, encoders, receiver};
  // Candidates run target with H.264, target with HEVC, then the next profile in the same codec
  // order, so six profiles give at most twelve candidates.
  for (const auto& profile : profileList(target, requested, encoders, player.has_value()))
    for (const ZYLVideoEncoderCodec each : kCodecOrder)
      addCandidate(candidates, profile, each, evidence, player ? &target : nullptr);

  // The player's codec word replaces the codec argument, which then acts only through the
  // constraint mask. 0 leaves the codec open.
  const std::uint32_t requestCodec = preference ? preference->words[kCodec] : codec ? wireValue(*codec) : 0;
  const ZYLMediaSelection request = selectionOf(requestCodec, target);
  const ZYLMediaConstraints constraints =
      constraintsOf(codec, requested, displayWidth, displayHeight, refreshRate, player ? &*player : nullptr);
  // Stays empty without a player, and the policy then receives a null pointer. The sense flips on
  // the way: 1 in the preference words means fixed, 1 in the rules means automatic.
  std::optional<ZYLMediaPlayerRules> rules;
  if (preference) {
    const bool automaticResolution = preference->words[kFixedSize] != kFixed;
    const bool automaticBitrate = preference->words[kBitrateMode] != kFixed;
    rules = ZYLMediaPlayerRules{kNativeRoute, static_cast<std::uint8_t>(automaticResolution),
                                static_cast<std::uint8_t>(automaticBitrate)};
  }

  // More candidates than the policy's limit are refused by the policy itself.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::size_t>(candidates.media.size(), std::numeric_limits<std::uint32_t>::max()));
  const ZYLMediaEvaluation evaluation = ZYLMediaEvaluateCandidates(&request, &constraints, candidates.media.data(),
                                                                   count, rules ? &*rules : nullptr);
  if (evaluation.status == ZYLMediaStatusUnverified || evaluation.status == ZYLMediaStatusRefused)
    throw ZYLAppleHostError::mediaUnavailable();

  // The policy returns a selection, not a position, so the full profile is found again by codec
  // number and native profile. The first match is returned as a copy.
  const ZYLMediaSelection& chosen = evaluation.selection;
  for (const auto& native : candidates.profiles)
    if (wireValue(native.codec) == chosen.codec && video::same_profile(native.profile.native(), chosen.profile))
      return native;
  // Reached when the selection matches no candidate; the caller gets the same error as for a
  // refusal.
  throw ZYLAppleHostError::mediaUnavailable();
}

}  // namespace zyl::core
