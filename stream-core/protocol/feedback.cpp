#include "stream-core/protocol/feedback.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {
namespace {

using Type = ZYLFeedbackType;

constexpr std::size_t kShortSize = 32;
constexpr std::size_t kMediumSize = 40;
constexpr std::size_t kPerformanceSize = 48;
constexpr std::uint8_t kMaximumPlayerID = 4;
constexpr std::uint32_t kMaximumTargetFPS = 240;
constexpr std::uint32_t kMaximumLoss = 100000;
constexpr std::uint32_t kMaximumThermalStatus = 6;

void require(bool condition) {
  if (!condition) throw ZYLProtocolError::invalidValue();
}

// The 16-byte header every feedback datagram starts with.
Bytes header(Type type, std::uint8_t playerID, std::uint64_t sessionToken, std::size_t totalSize) {
  require(sessionToken != 0);
  Bytes out;
  out.reserve(totalSize);
  appendMagic(out, "ZFB2");
  appendU8(out, ZYLCoreContract::native_packet);
  appendU8(out, static_cast<std::uint8_t>(type));
  appendU8(out, playerID);
  appendU8(out, 0);
  appendU64(out, sessionToken);
  return out;
}

}  // namespace

Bytes ZYLFeedback::ping(std::uint64_t sessionToken, std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(Type::ping, 0, sessionToken, kShortSize);
  appendU32(out, 0);
  appendU32(out, 0);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::requestIDR(std::uint64_t sessionToken, std::uint32_t afterFrameID, std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(Type::keyFrameRequest, 0, sessionToken, kShortSize);
  appendU32(out, afterFrameID);
  appendU32(out, 0);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::input(std::uint64_t sessionToken, std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                         std::int32_t valueX, std::int32_t valueY, std::uint32_t sequence, std::uint64_t timestampMicros,
                         std::uint8_t playerID) {
  require(kind != 0 && playerID <= kMaximumPlayerID);
  Bytes out = header(Type::input, playerID, sessionToken, kMediumSize);
  appendU8(out, kind);
  appendU8(out, action);
  appendU16(out, code);
  appendU32(out, static_cast<std::uint32_t>(valueX));
  appendU32(out, static_cast<std::uint32_t>(valueY));
  appendU32(out, sequence);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::network(std::uint64_t sessionToken, std::uint32_t roundTripMicros, std::uint32_t receivedPackets,
                           std::uint32_t lostPackets, std::uint16_t decoderQueue, std::uint16_t mediaQueue,
                           std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(Type::network, 0, sessionToken, kMediumSize);
  appendU32(out, roundTripMicros);
  appendU32(out, receivedPackets);
  appendU32(out, lostPackets);
  appendU16(out, decoderQueue);
  appendU16(out, mediaQueue);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::audioSync(std::uint64_t sessionToken, std::int32_t driftMicros, std::uint32_t underruns,
                             std::uint32_t framesWritten, std::uint32_t bufferedFrames, std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(Type::audioSync, 0, sessionToken, kMediumSize);
  appendU32(out, static_cast<std::uint32_t>(driftMicros));
  appendU32(out, underruns);
  appendU32(out, framesWritten);
  appendU32(out, bufferedFrames);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::timing(std::uint64_t sessionToken, bool recovery, std::uint32_t durationMicros,
                          std::uint64_t timestampMicros) {
  require(durationMicros != 0 && timestampMicros != 0);
  Bytes out = header(recovery ? Type::recoveryTiming : Type::startupTiming, 0, sessionToken, kShortSize);
  appendU32(out, durationMicros);
  appendU32(out, 0);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::performance(std::uint64_t sessionToken, std::uint32_t measuredFPSMilli, std::uint32_t targetFPS,
                               std::uint16_t decoderQueue, std::uint16_t maximumDecoderQueue, std::uint32_t lossPermille,
                               std::uint64_t timestampMicros, std::uint32_t thermalStatus,
                               std::uint32_t availableMemoryMB) {
  require(targetFPS >= 1 && targetFPS <= kMaximumTargetFPS);
  require(lossPermille <= kMaximumLoss && timestampMicros != 0 && thermalStatus <= kMaximumThermalStatus);
  Bytes out = header(Type::performance, 0, sessionToken, kPerformanceSize);
  appendU32(out, measuredFPSMilli);
  appendU32(out, targetFPS);
  appendU16(out, decoderQueue);
  appendU16(out, maximumDecoderQueue);
  appendU32(out, lossPermille);
  appendU64(out, timestampMicros);
  appendU32(out, thermalStatus);
  appendU32(out, availableMemoryMB);
  return out;
}

Bytes ZYLFeedback::referenceInvalidation(std::uint64_t sessionToken, std::uint32_t firstFrameID, std::uint32_t lastFrameID) {
  Bytes out = header(Type::referenceInvalidation, 0, sessionToken, kShortSize);
  appendU32(out, firstFrameID);
  appendU32(out, lastFrameID);
  appendU64(out, 0);
  return out;
}

std::optional<std::uint64_t> ZYLFeedback::pongTimestamp(ByteView bytes, std::uint64_t sessionToken) {
  if (bytes.size() != kShortSize || !hasMagic(bytes, "ZFB2")) return std::nullopt;
  if (bytes[4] != ZYLCoreContract::native_packet || bytes[5] != static_cast<std::uint8_t>(Type::pong) || bytes[6] != 0 || bytes[7] != 0) return std::nullopt;
  if (u64(bytes, 8) != sessionToken) return std::nullopt;
  const std::uint64_t echoed = u64(bytes, 24);
  if (echoed == 0) return std::nullopt;
  return echoed;
}

std::optional<ZYLFeedbackHeaderFields> ZYLFeedbackHeaderFields::read(ByteView bytes) {
  if (bytes.size() < ZYLFeedback::headerSize || !hasMagic(bytes, "ZFB2")) return std::nullopt;
  return ZYLFeedbackHeaderFields{bytes[4], bytes[5], bytes[6], bytes[7], u64(bytes, 8)};
}

std::optional<ZYLInputFields> ZYLInputFields::read(ByteView bytes) {
  if (bytes.size() != wireSize) return std::nullopt;
  return ZYLInputFields{bytes[16],
                        bytes[17],
                        u16(bytes, 18),
                        static_cast<std::int32_t>(u32(bytes, 20)),
                        static_cast<std::int32_t>(u32(bytes, 24)),
                        u32(bytes, 28),
                        u64(bytes, 32)};
}

std::optional<ZYLPerformanceFields> ZYLPerformanceFields::read(ByteView bytes) {
  if (bytes.size() != wireSize) return std::nullopt;
  return ZYLPerformanceFields{u32(bytes, 16), u32(bytes, 20), u16(bytes, 24), u16(bytes, 26),
                              u32(bytes, 28), u64(bytes, 32), u32(bytes, 40), u32(bytes, 44)};
}

std::optional<ZYLTimingFields> ZYLTimingFields::read(ByteView bytes) {
  if (bytes.size() != wireSize) return std::nullopt;
  return ZYLTimingFields{u32(bytes, 16), u32(bytes, 20), u64(bytes, 24)};
}

std::optional<ZYLReferenceInvalidationFields> ZYLReferenceInvalidationFields::read(ByteView bytes) {
  if (bytes.size() != wireSize) return std::nullopt;
  return ZYLReferenceInvalidationFields{u32(bytes, 16), u32(bytes, 20), u64(bytes, 24)};
}

}  // namespace zyl::core
