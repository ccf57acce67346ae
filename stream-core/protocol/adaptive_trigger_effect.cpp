/*
 * Turns a trigger effect's type byte and ten parameter bytes into one typed effect with values
 * scaled to 0 to 1. decode() checks the length once, then each type reads its own layout, with the
 * zone-based types sharing a ten-bit mask. Every refusal returns an empty value, which is Off
 * because that is the variant's first alternative.
 */
#include "stream-core/protocol/adaptive_trigger_effect.hpp"

#include <bit>

namespace zyl::core {
namespace {

using Effect = ZYLAdaptiveTriggerEffect;

constexpr float unit(std::uint8_t value) { return static_cast<float>(value) / 255.0F; }

// Ten zones: eight bits from p0 and the low two of p1, whose other bits are ignored.
std::uint16_t zoneMask(ByteView p) { return static_cast<std::uint16_t>(p[0] | ((p[1] & 0x03) << 8)); }

// p2..p5 little-endian; zone i's raw strength is the three bits at 3 * i.
Effect::ZoneStrengths zoneStrengths(ByteView p, std::uint16_t mask) {
  const std::uint32_t packed = std::uint32_t{p[2]} | (std::uint32_t{p[3]} << 8) | (std::uint32_t{p[4]} << 16) |
                               (std::uint32_t{p[5]} << 24);
  Effect::ZoneStrengths strengths{};
  for (std::size_t zone = 0; zone < Effect::zoneCount; ++zone) {
    // A zone outside the mask stays 0. One inside is never 0: raw 0 gives 1/8 and raw 7 gives 1.
    if ((mask & (1U << zone)) == 0) continue;
    const std::uint32_t raw = (packed >> (3 * zone)) & 0x07;
    strengths[zone] = static_cast<float>(raw + 1) / 8.0F;
  }
  return strengths;
}

// Two zones exactly, start 2..7, end at most 8, strength p2 at most 7.
Effect weaponByZones(ByteView p) {
  const std::uint16_t mask = zoneMask(p);
  if (std::popcount(mask) != 2 || p[2] > 7) return {};
  const int start = std::countr_zero(mask);
  // Highest set bit. For p0 = 0x04 and p1 = 0x01 the mask is 0x104, so start is 2 and end is 15 -
  // 7 = 8, giving 2/9 and 8/9.
  const int end = 15 - std::countl_zero(mask);
  if (start < 2 || start > 7 || end > 8) return {};
  return {Effect::Weapon{static_cast<float>(start) / 9.0F, static_cast<float>(end) / 9.0F, static_cast<float>(p[2] + 1) / 8.0F}};
}

}  // namespace

ZYLAdaptiveTriggerEffect ZYLAdaptiveTriggerEffect::decode(std::uint8_t type, ByteView p) {
  // Every fixed index below, and in the helpers, relies on this check.
  if (p.size() != parameterCount) return {};
  switch (type) {
    case 0x01:
      if (p[1] == 0) return {};
      return {Feedback{unit(p[0]), unit(p[1])}};
    case 0x02:
      if (p[0] >= p[1] || p[2] == 0) return {};
      return {Weapon{unit(p[0]), unit(p[1]), unit(p[2])}};
    case 0x06:
      if (p[0] == 0 || p[1] == 0) return {};
      // The bytes come in the reverse order of the fields: frequency, amplitude, start.
      return {Vibration{unit(p[2]), unit(p[1]), unit(p[0])}};
    case 0x21: {
      const std::uint16_t mask = zoneMask(p);
      if (mask == 0) return {};
      return {PositionalFeedback{zoneStrengths(p, mask)}};
    }
    case 0x25:
      return weaponByZones(p);
    case 0x26: {
      const std::uint16_t mask = zoneMask(p);
      if (mask == 0 || p[8] == 0) return {};
      return {PositionalVibration{zoneStrengths(p, mask), unit(p[8])}};
    }
    default:
      return {};  // 0x05 is off by definition; unknown types likewise
  }
}

}  // namespace zyl::core
