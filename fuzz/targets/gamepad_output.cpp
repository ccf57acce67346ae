// Gamepad output from the host and the adaptive-trigger effects inside it:
// decoded numbers are finite and within 0..1, whatever the bytes.
#include <cmath>
#include <variant>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/protocol/adaptive_trigger_effect.hpp"
#include "stream-core/protocol/gamepad_output.hpp"

namespace {

using namespace zyl::core;

// Both ends of the range are included; NaN and infinities fail.
bool unit(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

bool unitStrengths(const ZYLAdaptiveTriggerEffect::ZoneStrengths& strengths) {
  for (float value : strengths)
    if (!unit(value)) return false;
  return true;
}

// Alternatives without a branch, such as Off, pass with no check. A new effect that carries
// numbers needs its own branch here, or its values go unexamined.
void checkEffect(const ZYLAdaptiveTriggerEffect& effect) {
  using E = ZYLAdaptiveTriggerEffect;
  std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The chain must stay if constexpr: discarded branches are not instantiated, which lets
        // each one name members that the other alternatives lack.
        if constexpr (std::is_same_v<T, E::Feedback>) {
          ZYL_FUZZ_CHECK(unit(value.start) && unit(value.strength));
        } else if constexpr (std::is_same_v<T, E::Weapon>) {
          ZYL_FUZZ_CHECK(unit(value.start) && unit(value.end) && unit(value.strength));
        } else if constexpr (std::is_same_v<T, E::Vibration>) {
          ZYL_FUZZ_CHECK(unit(value.start) && unit(value.amplitude) && unit(value.frequency));
        } else if constexpr (std::is_same_v<T, E::PositionalFeedback>) {
          ZYL_FUZZ_CHECK(unitStrengths(value.strengths));
        } else if constexpr (std::is_same_v<T, E::PositionalVibration>) {
          ZYL_FUZZ_CHECK(unitStrengths(value.strengths) && unit(value.frequency));
        }
      },
      effect.effect);
}

void gamepadOutput(ByteView bytes) {
  try {
    const ZYLGamepadOutput output = ZYLGamepadOutput::parse(bytes);
    ZYL_FUZZ_CHECK(output.playerID >= 1 && output.playerID <= 4);
    // The decoded fields must agree with the raw payload: two 16-bit values at offsets 0 and 2,
    // then a single byte at offset 4.
    ZYL_FUZZ_CHECK(output.first == u16(output.payload, 0) && output.second == u16(output.payload, 2) &&
                   output.third == output.payload[4]);
    // These fields are 16 bits wide, so a colour record holding 256 or more has to be refused by
    // parse. The third value comes from one byte and needs no check.
    if (output.kind == ZYLGamepadOutputKind::rgbLED) ZYL_FUZZ_CHECK(output.first <= 255 && output.second <= 255);
    const auto triggers = output.adaptiveTriggerOutput();
    if (triggers) {
      ZYL_FUZZ_CHECK(output.kind == ZYLGamepadOutputKind::adaptiveTriggers);
      // An output that names neither trigger must come back as no value, not as an empty pair.
      ZYL_FUZZ_CHECK(triggers->left || triggers->right);
      if (triggers->left) checkEffect(*triggers->left);
      if (triggers->right) checkEffect(*triggers->right);
    }
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidGamepadOutput);
  }
}

// There is no try block: decode has to return an effect for every type and length. Decoding twice
// checks that the result depends on nothing but the arguments.
void triggerEffect(std::uint8_t type, ByteView parameters) {
  const auto effect = ZYLAdaptiveTriggerEffect::decode(type, parameters);
  checkEffect(effect);
  ZYL_FUZZ_CHECK(ZYLAdaptiveTriggerEffect::decode(type, parameters) == effect);
  // A wrong parameter count must yield Off whatever the type. The reverse is not claimed: the
  // right count may also give Off.
  if (parameters.size() != ZYLAdaptiveTriggerEffect::parameterCount)
    ZYL_FUZZ_CHECK(std::holds_alternative<ZYLAdaptiveTriggerEffect::Off>(effect.effect));
}

}  // namespace

ZYL_FUZZ_TARGET(gamepad_output) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  if (choice % 2 == 0) {
    gamepadOutput(in.rest());
  } else {
    // The type is read into a local first, because the evaluation order of function arguments is
    // unspecified and rest() could otherwise run before u8().
    const std::uint8_t type = in.u8();
    triggerEffect(type, in.rest());
  }
}
