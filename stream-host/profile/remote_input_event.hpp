#pragma once
// One input event a native-stream receiver sends as a type-4 feedback
// datagram: a key, the pointer, touch or a game controller. A plain value;
// parse is pure and callable from any thread.
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::host {

struct RemoteInputEvent {
  // Kinds 1 to 10; later kinds parse (with player 0) and are left to the
  // injectors, which ignore what they do not know.
  enum Kind : std::uint8_t {
    key = 1,
    mouseMove = 2,
    mouseButton = 3,  // also the vertical wheel, code 4
    controllerButton = 4,
    controllerAxis = 5,
    controllerReset = 6,
    touch = 7,
    controllerType = 8,
    controllerTouch = 9,
    controllerMotion = 10,
  };

  std::uint8_t playerID = 0;  // 1 to 4 for controller kinds, else 0
  std::uint8_t kind = 0;
  std::uint8_t action = 0;
  std::uint16_t code = 0;
  std::int32_t valueX = 0;
  std::int32_t valueY = 0;
  std::uint32_t sequence = 0;
  std::uint64_t clientTimestampMicros = 0;

  // True for the kinds that name a controller and so need a player 1 to 4.
  static bool isControllerKind(std::uint8_t kind);

  // Exactly 40 bytes with a valid type-4 feedback header, a kind other than
  // 0 and the player its kind needs; nothing otherwise. The session token
  // is the caller's to compare.
  static std::optional<RemoteInputEvent> parse(core::ByteView bytes);

  friend bool operator==(const RemoteInputEvent&, const RemoteInputEvent&) = default;
};

}  // namespace zyl::host
