#pragma once
// Feedback datagrams ("ZFB2") that the player sends to the host's video
// socket while a stream runs, and the one reader it needs (the host's pong).
// Every builder takes the session token first and throws
// ZYLProtocolError::invalidValue when it is 0 or a field is out of range.
// The field readers below decode the same layouts for the host, which judges
// the values by its own rules. Pure functions callable from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

enum class ZYLFeedbackType : std::uint8_t {
  ping = 1,
  pong = 2,
  keyFrameRequest = 3,
  input = 4,
  network = 5,
  audioSync = 6,
  startupTiming = 7,
  recoveryTiming = 8,
  performance = 9,
  referenceInvalidation = 10,
};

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

// The 16-byte header as it stands: nothing unless there are at least 16
// bytes beginning with "ZFB2"; no other field is judged.
struct ZYLFeedbackHeaderFields {
  std::uint8_t version = 0;
  std::uint8_t type = 0;
  std::uint8_t playerID = 0;
  std::uint8_t reserved = 0;
  std::uint64_t sessionToken = 0;

  static std::optional<ZYLFeedbackHeaderFields> read(ByteView bytes);
};

// The body of an input datagram (type 4): nothing unless exactly 40 bytes.
struct ZYLInputFields {
  static constexpr std::size_t wireSize = 40;
  std::uint8_t kind = 0;
  std::uint8_t action = 0;
  std::uint16_t code = 0;
  std::int32_t valueX = 0;
  std::int32_t valueY = 0;
  std::uint32_t sequence = 0;
  std::uint64_t timestampMicros = 0;

  static std::optional<ZYLInputFields> read(ByteView bytes);
};

// The body of a performance report (type 9): nothing unless exactly 48 bytes.
struct ZYLPerformanceFields {
  static constexpr std::size_t wireSize = 48;
  std::uint32_t measuredFPSMilli = 0;
  std::uint32_t targetFPS = 0;
  std::uint16_t decoderQueue = 0;
  std::uint16_t maximumDecoderQueue = 0;
  std::uint32_t lossPermille = 0;  // thousandths of a percent
  std::uint64_t timestampMicros = 0;
  std::uint32_t thermalStatus = 0;
  std::uint32_t availableMemoryMB = 0;

  static std::optional<ZYLPerformanceFields> read(ByteView bytes);
};

// The body of a timing report (types 7 and 8): nothing unless exactly 32 bytes.
struct ZYLTimingFields {
  static constexpr std::size_t wireSize = 32;
  std::uint32_t durationMicros = 0;
  std::uint32_t reserved = 0;
  std::uint64_t timestampMicros = 0;

  static std::optional<ZYLTimingFields> read(ByteView bytes);
};

// The body of a reference invalidation (type 10): nothing unless exactly 32 bytes.
struct ZYLReferenceInvalidationFields {
  static constexpr std::size_t wireSize = 32;
  std::uint32_t firstFrameID = 0;
  std::uint32_t lastFrameID = 0;
  std::uint64_t reserved = 0;

  static std::optional<ZYLReferenceInvalidationFields> read(ByteView bytes);
};

}  // namespace zyl::core
