#include "stream-core/protocol/gamepad_output.hpp"

#include <algorithm>

namespace zyl::core {
namespace {

constexpr std::size_t kPayloadOffset = 8;
constexpr std::uint8_t kLeftTrigger = 0x08;
constexpr std::uint8_t kRightTrigger = 0x04;
constexpr std::size_t kLeftTypeAt = 1;
constexpr std::size_t kRightTypeAt = 2;
constexpr std::size_t kLeftParametersAt = 3;
constexpr std::size_t kRightParametersAt = 13;

}  // namespace

std::optional<ZYLGamepadOutputKind> gamepadOutputKindFromRaw(std::uint8_t raw) {
  if (raw < 1 || raw > 5) return std::nullopt;
  return static_cast<ZYLGamepadOutputKind>(raw);
}

ZYLGamepadOutput ZYLGamepadOutput::parse(ByteView bytes) {
  if (bytes.size() != wireSize || !hasMagic(bytes, "ZGPO")) throw ZYLProtocolError::invalidGamepadOutput();
  const auto kind = gamepadOutputKindFromRaw(bytes[6]);
  if (bytes[4] != version || bytes[5] < 1 || bytes[5] > 4 || !kind || bytes[7] != 0) {
    throw ZYLProtocolError::invalidGamepadOutput();
  }
  if (*kind == ZYLGamepadOutputKind::rgbLED && (bytes[8] != 0 || bytes[10] != 0)) throw ZYLProtocolError::invalidGamepadOutput();

  ZYLGamepadOutput output;
  output.playerID = bytes[5];
  output.kind = *kind;
  output.first = u16(bytes, 8);
  output.second = u16(bytes, 10);
  output.third = bytes[12];
  std::copy(bytes.begin() + kPayloadOffset, bytes.end(), output.payload.begin());
  return output;
}

std::optional<ZYLAdaptiveTriggerOutput> ZYLGamepadOutput::adaptiveTriggerOutput() const {
  if (kind != ZYLGamepadOutputKind::adaptiveTriggers) return std::nullopt;
  const std::uint8_t mask = payload[0];
  if (mask == 0 || (mask & ~(kLeftTrigger | kRightTrigger)) != 0) return std::nullopt;
  const ByteView bytes(payload);
  constexpr std::size_t n = ZYLAdaptiveTriggerEffect::parameterCount;
  ZYLAdaptiveTriggerOutput result;
  if ((mask & kLeftTrigger) != 0) {
    result.left = ZYLAdaptiveTriggerEffect::decode(payload[kLeftTypeAt], bytes.subspan(kLeftParametersAt, n));
  }
  if ((mask & kRightTrigger) != 0) {
    result.right = ZYLAdaptiveTriggerEffect::decode(payload[kRightTypeAt], bytes.subspan(kRightParametersAt, n));
  }
  return result;
}

}  // namespace zyl::core
