// The ranking of media candidates. It runs when a session opens over up to
// ZYL_MEDIA_CANDIDATE_LIMIT candidates, so it allocates nothing.
#include <algorithm>
#include <cstdint>

#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {
namespace {

constexpr std::uint32_t kMbit = 1'000'000;

bool flag(std::uint8_t value) { return value <= 1; }

// The request's own input rules; candidates are held to the same.
bool well_formed(const ZYLMediaSelection& s) {
  const std::uint32_t c = s.codec;
  return (c == automatic || c == h264 || c == hevc || c == av1) && s.mode <= uncapped_mode &&
         profile_in_bounds(s.profile) && flag(s.fullRange) && s.profile.bitrate >= 1 &&
         s.profile.bitrate <= 100 * kMbit;
}

std::uint32_t shorter(const ZYLCodecProfile& p) { return std::min(p.width, p.height); }
std::uint32_t longer(const ZYLCodecProfile& p) { return std::max(p.width, p.height); }
std::uint64_t area(const ZYLCodecProfile& p) { return std::uint64_t(p.width) * p.height; }

bool same_size(const ZYLCodecProfile& a, const ZYLCodecProfile& b) {
  return a.width == b.width && a.height == b.height;
}

// Within width x height in either orientation.
bool fits_within(const ZYLCodecProfile& p, std::uint32_t width, std::uint32_t height) {
  return shorter(p) <= std::min(width, height) && longer(p) <= std::max(width, height);
}

bool fits_limits(const ZYLCodecProfile& p, const ZYLMediaConstraints& c) {
  return c.maxWidth == 0 || c.maxHeight == 0 || fits_within(p, c.maxWidth, c.maxHeight);
}

// Refresh plus one hertz of slack; 61 Hz when the display did not say.
std::uint64_t display_limit(const ZYLMediaConstraints& c) {
  return c.displayMilliHz == 0 ? 61'000 : std::uint64_t(c.displayMilliHz) + 1000;
}

bool above_display(const ZYLCodecProfile& p, const ZYLMediaConstraints& c) {
  return c.limitToDisplay != 0 && std::uint64_t(p.fps) * 1000 > display_limit(c);
}

std::uint16_t bit_of(std::uint32_t codec) {
  return codec == h264 ? h264_bit : codec == hevc ? hevc_bit : codec == av1 ? av1_bit : 0;
}

// Why the player cannot take a selection the product admits: 3, 4, 5 or 0.
ZYLMediaReason constraint_reason(const ZYLMediaSelection& s, const ZYLMediaConstraints& c) {
  const ZYLCodecProfile& p = s.profile;
  if ((c.codecMask & bit_of(s.codec)) == 0 || (c.maxFps != 0 && c.maxFps < p.fps)) return ZYLMediaReasonNotDecodable;
  if (!fits_limits(p, c)) return ZYLMediaReasonTooLarge;
  if (c.capacityFps != 0 && c.capacityFps < p.fps) return ZYLMediaReasonTooLarge;
  if (above_display(p, c)) return ZYLMediaReasonAboveDisplay;
  return ZYLMediaReasonNone;
}

ZYLMediaReason selection_reason(const ZYLMediaSelection& s, const ZYLMediaConstraints& c) {
  const ZYLMediaReason product = ZYLMediaProductReason(&s);
  return product != 0 ? product : constraint_reason(s, c);
}

bool codec_matches(std::uint32_t candidate, std::uint32_t requested) {
  return requested == automatic || candidate == requested;
}

// Every field but the codec.
bool same_media(const ZYLMediaSelection& a, const ZYLMediaSelection& b) {
  return a.mode == b.mode && a.fullRange == b.fullRange && same_profile(a.profile, b.profile);
}

bool exact(const ZYLMediaSelection& candidate, const ZYLMediaSelection& request) {
  return codec_matches(candidate.codec, request.codec) && same_media(candidate, request);
}

// Support class: 6 encoder unsupported, 7 decoder unsupported, 0 verified, 8 unverified.
ZYLMediaReason support_class(const ZYLMediaCandidate& c) {
  if (c.encoder == ZYLCodecSupportUnsupported) return ZYLMediaReasonEncoderUnsupported;
  if (c.decoder == ZYLCodecSupportUnsupported) return ZYLMediaReasonDecoderUnsupported;
  if (c.encoder == ZYLCodecSupportSupported && c.decoder == ZYLCodecSupportSupported) return ZYLMediaReasonNone;
  return ZYLMediaReasonUnverified;
}

bool passes_rules(const ZYLMediaSelection& c, const ZYLMediaSelection& request, const ZYLMediaPlayerRules& rules) {
  const ZYLCodecProfile& p = c.profile;
  if (p.bitrate % kMbit != 0 || p.bitrate < 3 * kMbit) return false;
  if (!codec_matches(c.codec, request.codec) || c.mode != request.mode) return false;
  if (rules.sizeFree == 0 && !same_size(p, request.profile)) return false;
  if (request.mode == normal_mode && p.fps != request.profile.fps) return false;
  return rules.autoBitrateCap == 0 ||
         std::uint64_t(p.bitrate) <= std::uint64_t(ZYLMediaAutoBitrate(rules.route, &c)) * kMbit;
}

// Whether an unproven candidate may be tried at all.
bool may_try_unverified(const ZYLMediaCandidate& c, const ZYLMediaSelection& request,
                        const ZYLMediaPlayerRules* rules) {
  if (c.media.mode != normal_mode) return false;
  if (c.runtimeValidation == 2) return true;
  if (c.runtimeValidation != 1) return false;
  return rules == nullptr || (rules->sizeFree == 0 && request.codec != automatic && rules->autoBitrateCap == 0);
}

bool answers_format(const ZYLMediaSelection& c, const ZYLMediaSelection& request, const ZYLMediaConstraints& k,
                    bool with_rules) {
  const ZYLCodecProfile& p = c.profile;
  const ZYLCodecProfile& r = request.profile;
  const bool same_range = p.bitDepth == r.bitDepth && p.hdr == r.hdr;
  const bool sdr_for_hdr = !with_rules && k.sdrFallback != 0 && r.hdr == 1 && p.bitDepth == 8 && p.hdr == 0;
  return (same_range || sdr_for_hdr) && p.chroma444 == r.chroma444 && c.fullRange == request.fullRange &&
         p.lowLatency == r.lowLatency;
}

ZYLMediaEvaluation refused(ZYLMediaReason reason) { return ZYLMediaEvaluation{ZYLMediaStatusRefused, reason, {}, 0}; }

// 1 when only a holds, 0 when only b holds, -1 when the rule does not tell them apart.
int decided(bool a, bool b) { return a == b ? -1 : a ? 1 : 0; }

bool better(const ZYLMediaSelection& a, const ZYLMediaSelection& b, const ZYLMediaSelection& r, bool with_rules) {
  const ZYLCodecProfile& pa = a.profile;
  const ZYLCodecProfile& pb = b.profile;
  const ZYLCodecProfile& pr = r.profile;
  int d = decided(pa.hdr == pr.hdr, pb.hdr == pr.hdr);
  if (d >= 0) return d == 1;
  if (r.codec != automatic && (d = decided(a.codec == r.codec, b.codec == r.codec)) >= 0) return d == 1;
  if ((d = decided(a.mode == r.mode, b.mode == r.mode)) >= 0) return d == 1;
  if (r.mode == normal_mode) {
    d = with_rules ? decided(same_size(pa, pr), same_size(pb, pr)) : decided(same_media(a, r), same_media(b, r));
    if (d >= 0) return d == 1;
  } else if (area(pa) != area(pb)) {
    return area(pa) > area(pb);
  }
  if (pa.fps != pb.fps) return pa.fps > pb.fps;
  if (area(pa) != area(pb)) return area(pa) > area(pb);
  // Codec numbers rise with preference: H.264 2, HEVC 3, AV1 4.
  if (a.codec != b.codec) return a.codec > b.codec;
  if (!with_rules) return false;
  if (pa.width != pb.width) return pa.width > pb.width;
  return pa.bitrate > pb.bitrate;
}

ZYLMediaEvaluation evaluate(const ZYLMediaSelection& request, const ZYLMediaConstraints& k,
                            const ZYLMediaCandidate* candidates, std::uint32_t count,
                            const ZYLMediaPlayerRules* rules) {
  const ZYLCodecProfile& r = request.profile;
  ZYLMediaEvaluation result{ZYLMediaStatusUnverified, ZYLMediaReasonUnverified, {}, 0};

  if (ZYLMediaProductMask(&request) == 0) {
    result = refused(ZYLMediaReasonOutsideProduct);
  } else if (rules != nullptr) {
    if (rules->sizeFree == 0 && k.maxWidth != 0 && k.maxHeight != 0 && !fits_within(r, k.maxWidth, k.maxHeight))
      return refused(ZYLMediaReasonTooLarge);
    if (request.mode == normal_mode) {
      if (k.maxFps != 0 && k.maxFps < r.fps) return refused(ZYLMediaReasonNotDecodable);
      if (k.limitToDisplay != 0 && std::uint64_t(r.fps) * 1000 > display_limit(k))
        return refused(ZYLMediaReasonAboveDisplay);
    }
  }
  if (request.codec != automatic) {
    const ZYLMediaReason named = selection_reason(request, k);
    if (named != ZYLMediaReasonNone) result = refused(named);
  }
  if (count == 0) {
    if (result.reason == ZYLMediaReasonEncoderUnsupported || result.reason == ZYLMediaReasonDecoderUnsupported)
      result.status = ZYLMediaStatusRefused;
    return result;
  }

  const ZYLMediaCandidate* best = nullptr;
  bool best_verified = false;
  bool blocked_by_bitrate = false;
  bool exact_unverified = false;
  for (const ZYLMediaCandidate* c = candidates; c != candidates + count; ++c) {
    const ZYLMediaSelection& m = c->media;
    if (!well_formed(m)) continue;
    if (rules != nullptr && !passes_rules(m, request, *rules)) continue;
    const bool is_exact = exact(m, request);

    const ZYLMediaReason own = selection_reason(m, k);
    if (own != ZYLMediaReasonNone) {
      // A supported profile of the requested size that the player cannot take explains the refusal.
      if (result.reason == ZYLMediaReasonUnverified && m.mode == request.mode && same_size(m.profile, r) &&
          c->encoder == ZYLCodecSupportSupported && c->decoder == ZYLCodecSupportSupported &&
          own != ZYLMediaReasonOutsideProduct)
        result = refused(own);
      continue;
    }

    const ZYLMediaReason support = support_class(*c);
    if (is_exact && support != ZYLMediaReasonNone) {
      if (result.reason == ZYLMediaReasonUnverified) result.reason = support;
      if (support == ZYLMediaReasonUnverified) exact_unverified = true;
    }
    const bool verified = support == ZYLMediaReasonNone;
    // A refused encoder or decoder is never tried; an unproven one only when allowed.
    if (!verified && (support != ZYLMediaReasonUnverified || !may_try_unverified(*c, request, rules))) continue;

    if (!fits_within(m.profile, r.width, r.height)) continue;
    if (request.mode == normal_mode && m.profile.fps > r.fps) continue;
    if (!answers_format(m, request, k, rules != nullptr)) continue;
    if (m.profile.bitrate > r.bitrate) {
      if (rules != nullptr && rules->autoBitrateCap == 0 && verified) blocked_by_bitrate = true;
      continue;
    }

    const bool replaces = best == nullptr || (verified && !best_verified) ||
                          (verified == best_verified && better(m, best->media, request, rules != nullptr));
    if (replaces) {
      best = c;
      best_verified = verified;
    }
  }

  if (best != nullptr) {
    ZYLMediaSelection chosen = best->media;
    chosen.profile.lowLatency = r.lowLatency;
    chosen.profile.chroma444 = r.chroma444;
    chosen.fullRange = request.fullRange;
    result.selection = chosen;
    result.verified = best_verified ? 1 : 0;
    const ZYLMediaReason settled = best_verified ? ZYLMediaReasonNone : ZYLMediaReasonUnverified;
    const ZYLCodecProfile& b = chosen.profile;
    const bool both_uncapped = request.mode == uncapped_mode && chosen.mode == uncapped_mode && same_size(b, r) &&
                               b.bitDepth == r.bitDepth && b.hdr == r.hdr && b.fps != 0;
    if (exact(chosen, request) || rules != nullptr || both_uncapped) {
      result.status = ZYLMediaStatusChosen;
      result.reason = settled;
    } else {
      result.status = ZYLMediaStatusChosenWithoutRules;
    }
    return result;
  }
  if (blocked_by_bitrate) return refused(ZYLMediaReasonBitrateLimit);
  if (result.reason == ZYLMediaReasonEncoderUnsupported || result.reason == ZYLMediaReasonDecoderUnsupported) {
    if (exact_unverified) return ZYLMediaEvaluation{ZYLMediaStatusUnverified, ZYLMediaReasonUnverified, {}, 0};
    result.status = ZYLMediaStatusRefused;
  }
  return result;
}

}  // namespace
}  // namespace zyl::video

using namespace zyl::video;

extern "C" {

ZYLMediaEvaluation ZYLMediaEvaluateCandidates(const ZYLMediaSelection* selection,
                                              const ZYLMediaConstraints* constraints,
                                              const ZYLMediaCandidate* candidates, uint32_t count,
                                              const ZYLMediaPlayerRules* rules) {
  if (selection == nullptr || constraints == nullptr || !well_formed(*selection) ||
      count > ZYL_MEDIA_CANDIDATE_LIMIT || (count != 0 && candidates == nullptr))
    return refused(ZYLMediaReasonInvalidInput);
  return evaluate(*selection, *constraints, candidates, count, rules);
}

uint8_t ZYLMediaBetter(const ZYLMediaSelection* a, const ZYLMediaSelection* b, const ZYLMediaSelection* requested,
                       uint8_t withRules) {
  if (a == nullptr || b == nullptr || requested == nullptr) return 0;
  return better(*a, *b, *requested, withRules != 0) ? 1 : 0;
}

}  // extern "C"
