#include "stream-core/protocol/feedback.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {
namespace {

enum Type : std::uint8_t {
  kPing = 1,
  kPong = 2,
  kKeyFrameRequest = 3,
  kInput = 4,
  kNetwork = 5,
  kAudioSync = 6,
  kTiming = 7,
  kRecoveryTiming = 8,
  kPerformance = 9,
  kReferenceInvalidation = 10,
};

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
  appendU8(out, type);
  appendU8(out, playerID);
  appendU8(out, 0);
  appendU64(out, sessionToken);
  return out;
}

}  // namespace

Bytes ZYLFeedback::ping(std::uint64_t sessionToken, std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(kPing, 0, sessionToken, kShortSize);
  appendU32(out, 0);
  appendU32(out, 0);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::requestIDR(std::uint64_t sessionToken, std::uint32_t afterFrameID, std::uint64_t timestampMicros) {
  require(timestampMicros != 0);
  Bytes out = header(kKeyFrameRequest, 0, sessionToken, kShortSize);
  appendU32(out, afterFrameID);
  appendU32(out, 0);
  appendU64(out, timestampMicros);
  return out;
}

Bytes ZYLFeedback::input(std::uint64_t sessionToken, std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                         std::int32_t valueX, std::int32_t valueY, std::uint32_t sequence, std::uint64_t timestampMicros,
                         std::uint8_t playerID) {
  require(kind != 0 && playerID <= kMaximumPlayerID);
  Bytes out = header(kInput, playerID, sessionToken, kMediumSize);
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
  Bytes out = header(kNetwork, 0, sessionToken, kMediumSize);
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
  Bytes out = header(kAudioSync, 0, sessionToken, kMediumSize);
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
  Bytes out = header(recovery ? kRecoveryTiming : kTiming, 0, sessionToken, kShortSize);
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
  Bytes out = header(kPerformance, 0, sessionToken, kPerformanceSize);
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
  Bytes out = header(kReferenceInvalidation, 0, sessionToken, kShortSize);
  appendU32(out, firstFrameID);
  appendU32(out, lastFrameID);
  appendU64(out, 0);
  return out;
}

std::optional<std::uint64_t> ZYLFeedback::pongTimestamp(ByteView bytes, std::uint64_t sessionToken) {
  if (bytes.size() != kShortSize || !hasMagic(bytes, "ZFB2")) return std::nullopt;
  if (bytes[4] != ZYLCoreContract::native_packet || bytes[5] != kPong || bytes[6] != 0 || bytes[7] != 0) return std::nullopt;
  if (u64(bytes, 8) != sessionToken) return std::nullopt;
  const std::uint64_t echoed = u64(bytes, 24);
  if (echoed == 0) return std::nullopt;
  return echoed;
}

}  // namespace zyl::core
