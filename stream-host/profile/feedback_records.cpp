/*
 * Turns feedback bytes into host records in two layers: the core readers pick out the fields, and
 * the checks here decide which values the host accepts. The performance, timing and invalidation
 * readers share one path: body fields, common header, type and player, then the record's own
 * limits. A record is built only after all of these pass. The session control reader skips the
 * common header and relies on the core's token reader alone.
 */
#include "stream-host/profile/feedback_records.hpp"

#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-host/profile/contract.hpp"

namespace zyl::host {
namespace {

using core::ZYLFeedbackType;

constexpr std::uint8_t kMaximumPlayerID = 4;
constexpr std::uint32_t kMaximumTargetFPS = 240;
// The largest accepted value, 100,000 / 1000.0, becomes 100.0 percent in the record.
constexpr std::uint32_t kMaximumLoss = 100000;  // thousandths of a percent

// A valid header of `type` from no controller (player 0).
bool isReport(const std::optional<ZYLFeedbackHeader>& header, ZYLFeedbackType type) {
  // An empty header gives false, so callers can pass a parse result straight in and may
  // dereference it once this returned true.
  return header && header->type == static_cast<std::uint8_t>(type) && header->playerID == 0;
}

}  // namespace

// The type is handed on unchecked, so each record's reader has to compare it before trusting the
// body's layout.
std::optional<ZYLFeedbackHeader> ZYLFeedbackHeader::parse(core::ByteView bytes) {
  const auto fields = core::ZYLFeedbackHeaderFields::read(bytes);
  if (!fields) return std::nullopt;
  if (fields->version != ZYLContract::native_packet) return std::nullopt;
  if (fields->playerID > kMaximumPlayerID) return std::nullopt;
  if (fields->reserved != 0) return std::nullopt;
  if (fields->sessionToken == 0) return std::nullopt;
  return ZYLFeedbackHeader{fields->type, fields->playerID, fields->sessionToken};
}

std::optional<ZYLPerformanceFeedback> ZYLPerformanceFeedback::parse(core::ByteView bytes) {
  const auto body = core::ZYLPerformanceFields::read(bytes);
  if (!body) return std::nullopt;
  const auto header = ZYLFeedbackHeader::parse(bytes);
  if (!isReport(header, ZYLFeedbackType::performance)) return std::nullopt;
  if (body->timestampMicros == 0) return std::nullopt;
  if (body->targetFPS < 1 || body->targetFPS > kMaximumTargetFPS) return std::nullopt;
  if (body->lossPermille > kMaximumLoss) return std::nullopt;
  // Dividing by 1000.0 keeps the fraction: 59940 becomes 59.94, where integer division would give
  // 59. The target fits an int because it was limited to 240 above. Measured rate, queue depths,
  // thermal status and memory are passed on without a range check.
  return ZYLPerformanceFeedback{header->sessionToken,
                                body->measuredFPSMilli / 1000.0,
                                static_cast<int>(body->targetFPS),
                                body->decoderQueue,
                                body->maximumDecoderQueue,
                                body->lossPermille / 1000.0,
                                body->thermalStatus,
                                body->availableMemoryMB};
}

std::optional<ZYLTimingFeedback> ZYLTimingFeedback::parse(core::ByteView bytes) {
  const auto body = core::ZYLTimingFields::read(bytes);
  if (!body) return std::nullopt;
  const auto header = ZYLFeedbackHeader::parse(bytes);
  // Both types share one body layout, so the type is copied into the record to let the caller tell
  // start-up from recovery.
  if (!isReport(header, ZYLFeedbackType::startupTiming) && !isReport(header, ZYLFeedbackType::recoveryTiming)) {
    return std::nullopt;
  }
  if (body->reserved != 0 || body->durationMicros == 0 || body->timestampMicros == 0) return std::nullopt;
  return ZYLTimingFeedback{header->type, header->sessionToken, body->durationMicros, body->timestampMicros};
}

std::optional<ZYLReferenceInvalidation> ZYLReferenceInvalidation::parse(core::ByteView bytes) {
  const auto body = core::ZYLReferenceInvalidationFields::read(bytes);
  if (!body) return std::nullopt;
  const auto header = ZYLFeedbackHeader::parse(bytes);
  if (!isReport(header, ZYLFeedbackType::referenceInvalidation)) return std::nullopt;
  // Equal IDs are valid and name a single frame: 7 to 7 is accepted, 8 to 7 is refused.
  if (body->reserved != 0 || body->firstFrameID > body->lastFrameID) return std::nullopt;
  return ZYLReferenceInvalidation{header->sessionToken, body->firstFrameID, body->lastFrameID};
}

std::optional<ZYLSessionControl> ZYLSessionControl::parse(core::ByteView bytes) {
  const auto token = core::ZYLSessionControl::userExitToken(bytes);
  if (!token) return std::nullopt;
  return ZYLSessionControl{*token};
}

}  // namespace zyl::host
