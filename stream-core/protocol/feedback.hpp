#pragma once
// Feedback datagrams ("ZFB2") that the player sends to the host's video
// socket while a stream runs, and the one reader it needs (the host's pong).
// Every builder takes the session token first and throws
// ZYLProtocolError::invalidValue when it is 0 or a field is out of range.
// Pure functions callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

struct ZYLFeedback {
  ZYLFeedback() = delete;

  static constexpr std::size_t headerSize = 16;

  // Type 1, 32 bytes. The time must not be 0.
  static Bytes ping(std::uint64_t sessionToken, std::uint64_t timestampMicros);
  // Type 3, 32 bytes: asks for a key frame; afterFrameID is the last frame held.
  static Bytes requestIDR(std::uint64_t sessionToken, std::uint32_t afterFrameID, std::uint64_t timestampMicros);
  // Type 4, 40 bytes. kind not 0, playerID 0..4; the time is not checked.
  static Bytes input(std::uint64_t sessionToken, std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                     std::int32_t valueX, std::int32_t valueY, std::uint32_t sequence, std::uint64_t timestampMicros,
                     std::uint8_t playerID);
  // Type 5, 40 bytes.
  static Bytes network(std::uint64_t sessionToken, std::uint32_t roundTripMicros, std::uint32_t receivedPackets,
                       std::uint32_t lostPackets, std::uint16_t decoderQueue, std::uint16_t mediaQueue,
                       std::uint64_t timestampMicros);
  // Type 6, 40 bytes.
  static Bytes audioSync(std::uint64_t sessionToken, std::int32_t driftMicros, std::uint32_t underruns,
                         std::uint32_t framesWritten, std::uint32_t bufferedFrames, std::uint64_t timestampMicros);
  // Type 7, or 8 when `recovery`, 32 bytes. The duration must not be 0.
  static Bytes timing(std::uint64_t sessionToken, bool recovery, std::uint32_t durationMicros, std::uint64_t timestampMicros);
  // Type 9, 48 bytes. targetFPS 1..240; lossPermille is in thousandths of a
  // percent, at most 100000; thermalStatus 0..6.
  static Bytes performance(std::uint64_t sessionToken, std::uint32_t measuredFPSMilli, std::uint32_t targetFPS,
                           std::uint16_t decoderQueue, std::uint16_t maximumDecoderQueue, std::uint32_t lossPermille,
                           std::uint64_t timestampMicros, std::uint32_t thermalStatus, std::uint32_t availableMemoryMB);
  // Type 10, 32 bytes: frames first..last were lost (no ordering required).
  static Bytes referenceInvalidation(std::uint64_t sessionToken, std::uint32_t firstFrameID, std::uint32_t lastFrameID);

  // The echoed send time of a well-formed pong for this session; nothing
  // otherwise. Never throws.
  static std::optional<std::uint64_t> pongTimestamp(ByteView bytes, std::uint64_t sessionToken);
};

}  // namespace zyl::core
