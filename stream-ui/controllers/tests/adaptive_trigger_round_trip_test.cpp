// A host's adaptive-trigger payload decoded, mapped onto the platform's
// DualSense effect and encoded as the controller reads it: the same mode
// byte and ten parameters, or, where the host's bytes are not the
// canonical form of their effect, the same effect within one step.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/gamepad/trigger_effect.hpp"
#include "stream-ui/controllers/adaptive_trigger_mapping.hpp"

namespace zyl::ui {
namespace {

using Effect = core::ZYLAdaptiveTriggerEffect;
using Bytes = std::vector<std::uint8_t>;

// Byte-valued parameters step by 1/255, zone strengths by 1/8.
constexpr float kStep = 1.0F / 255.0F;

// The small extra margin absorbs float rounding when two values lie exactly one step apart.
bool within(float a, float b) { return std::fabs(a - b) <= kStep + 1e-6F; }

// The kinds are compared first because std::get below throws when b holds another alternative than
// a.
bool sameEffect(const Effect& a, const Effect& b) {
  if (a.effect.index() != b.effect.index()) return false;
  return std::visit(
      [&](const auto& left) {
        using Mode = std::decay_t<decltype(left)>;
        const auto& right = std::get<Mode>(b.effect);
        if constexpr (std::is_same_v<Mode, Effect::Feedback>) {
          return within(left.start, right.start) && within(left.strength, right.strength);
        } else if constexpr (std::is_same_v<Mode, Effect::Weapon>) {
          return within(left.start, right.start) && within(left.end, right.end) && within(left.strength, right.strength);
        } else if constexpr (std::is_same_v<Mode, Effect::Vibration>) {
          return within(left.start, right.start) && within(left.amplitude, right.amplitude) &&
                 within(left.frequency, right.frequency);
        } else if constexpr (std::is_same_v<Mode, Effect::PositionalFeedback>) {
          // Zone strengths are compared exactly: eighths have an exact float form, and a tolerance
          // of 1/255 would add nothing between values 1/8 apart.
          return left.strengths == right.strengths;
        } else if constexpr (std::is_same_v<Mode, Effect::PositionalVibration>) {
          return left.strengths == right.strengths && within(left.frequency, right.frequency);
        } else {
          // For a mode not named above, matching kinds are all that is compared.
          return true;
        }
      },
      a.effect);
}

// Canonical rows must survive decoding, mapping and encoding byte for byte. The other rows may
// change their bytes, so their encoded form is decoded once more and compared by meaning.
TEST(AdaptiveTriggerRoundTrip, EveryHostEffectComesBackAsItsOwnBytesOrTheSameEffect) {
  struct Row {
    const char* name;
    Bytes host;  // mode byte then ten parameters
    // Chooses the check for the row: true demands identical bytes, false demands different bytes
    // with the same effect.
    bool canonical;
  };
  // The non-canonical rows cover ignored bytes, parameters that amount to off, a mode expressed
  // through another one, and an unknown mode. When adding a row, set its flag by whether the
  // encoder reproduces the host's bytes exactly.
  const Row rows[] = {
      {"off", {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"feedback", {0x01, 10, 200, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"feedback from the top at full strength", {0x01, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"weapon", {0x02, 51, 153, 255, 0, 0, 0, 0, 0, 0, 0}, true},
      {"vibration", {0x06, 40, 128, 17, 0, 0, 0, 0, 0, 0, 0}, true},
      {"positional feedback, zones 0 and 9", {0x21, 0x01, 0x02, 0x07, 0x00, 0x00, 0x08, 0, 0, 0, 0}, true},
      {"positional feedback, every zone", {0x21, 0xff, 0x03, 0xff, 0xff, 0xff, 0x3f, 0, 0, 0, 0}, true},
      {"positional vibration", {0x26, 0x06, 0x00, 0x38, 0x01, 0x00, 0x00, 0, 0, 200, 0}, true},
      {"feedback with bytes it ignores", {0x01, 10, 200, 9, 9, 9, 9, 9, 9, 9, 9}, false},
      {"feedback without strength is off", {0x01, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"weapon ending before it starts is off", {0x02, 153, 51, 255, 0, 0, 0, 0, 0, 0, 0}, false},
      {"weapon by zones 2 and 6", {0x25, 0b01000100, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0}, false},
      {"positional feedback, mask bits above zone 9 ignored", {0x21, 0x01, 0xfc, 0x07, 0, 0, 0, 0, 0, 0, 0}, false},
      {"positional vibration without frequency is off", {0x26, 0x06, 0x00, 0x38, 0x01, 0, 0, 0, 0, 0, 0}, false},
      {"an unknown mode is off", {0x7f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
  };
  for (const auto& row : rows) {
    // The mode byte is passed apart from the parameters, so subspan(1) leaves the ten that follow
    // it.
    const auto decoded = Effect::decode(row.host[0], core::ByteView(row.host).subspan(1));
    const auto encoded = platform::gamepad::encodeTriggerEffect(platformTriggerEffect(decoded));
    const Bytes bytes(encoded.begin(), encoded.end());
    if (row.canonical) {
      // Expectations do not stop the loop: a failing row is reported by its name and the rest
      // still run.
      EXPECT_EQ(bytes, row.host) << row.name;
      continue;
    }
    // Catches a wrong flag: a row whose bytes come back unchanged belongs to the stricter group,
    // where any later change of a byte would be noticed.
    EXPECT_NE(bytes, row.host) << row.name << " is canonical after all";
    // Decoding the encoder's output brings it back to the host-side type, so both effects can be
    // compared field by field. For a weapon with its end before its start, both sides must come
    // out as off.
    const auto again = Effect::decode(bytes[0], core::ByteView(bytes).subspan(1));
    EXPECT_TRUE(sameEffect(again, decoded)) << row.name;
  }
}

}  // namespace
}  // namespace zyl::ui
