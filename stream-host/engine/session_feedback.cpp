/*
 * Sorts each report from the player by type, writes its figures to the shared telemetry, and lets
 * network reports steer the bitrate and resolution. Performance reports leave their thermal and
 * memory values behind in members, and the next network report combines them with its own loss and
 * queue figures. The actions go out through the callbacks in effects_, and those used here are
 * tested first, so a missing one is skipped.
 */
#include "stream-host/engine/session_feedback.hpp"

#include "platform/clock.hpp"
#include "stream-host/engine/native_session_plan.hpp"

namespace zyl::host {

SessionFeedback::SessionFeedback(Session session, std::shared_ptr<TelemetryAccumulator> telemetry, Effects effects)
    : session_(session),
      telemetry_(std::move(telemetry)),
      effects_(std::move(effects)),
      bitrate_(session.bitrateMbps),
      resolution_(session.size) {}

void SessionFeedback::operator()(const ZYLTransportFeedback& feedback) {
  // The branch is picked at compile time for each report type; a type without a branch is ignored.
  std::visit(
      [this](const auto& report) {
        using Report = std::decay_t<decltype(report)>;
        if constexpr (std::is_same_v<Report, ZYLTransportFeedback::Network>) {
          network(report);
        } else if constexpr (std::is_same_v<Report, ZYLTransportFeedback::AVSync>) {
          telemetry_->update([&](EngineTelemetry& t) {
            t.avDriftMs = report.driftMicros / 1000.0;
            t.audioUnderruns = report.underruns;
          });
        } else if constexpr (std::is_same_v<Report, RemoteInputEvent>) {
          // An input event is counted only when remote input is enabled and the injector reports
          // success.
          if (session_.remoteInputEnabled && effects_.inject && effects_.inject(report))
            telemetry_->update([](EngineTelemetry& t) { ++t.inputEvents; });
        } else if constexpr (std::is_same_v<Report, ZYLTransportFeedback::Startup>) {
          telemetry_->update([&](EngineTelemetry& t) { t.startupMs = report.micros / 1000.0; });
        } else if constexpr (std::is_same_v<Report, ZYLTransportFeedback::Recovered>) {
          telemetry_->update([&](EngineTelemetry& t) {
            ++t.recoveryEvents;
            t.lastRecoveryMs = report.micros / 1000.0;
          });
        } else if constexpr (std::is_same_v<Report, ZYLPerformanceFeedback>) {
          // Kept for network(), whose own report carries neither value.
          thermalStatus_ = report.thermalStatus;
          availableMemoryMB_ = report.availableMemoryMB;
          telemetry_->update([&](EngineTelemetry& t) {
            t.receiverFPS = report.measuredFPS;
            t.receiverTargetFPS = report.targetFPS;
            t.decoderQueue = report.decoderQueue;
            t.receiverMaximumDecoderQueue = report.maximumDecoderQueue;
            // network() writes this same field from its packet counts, so telemetry shows
            // whichever report came last.
            t.lossPercent = report.lossPercent;
            t.receiverThermalStatus = report.thermalStatus;
            t.receiverAvailableMemoryMB = report.availableMemoryMB;
          });
        } else if constexpr (std::is_same_v<Report, ZYLTransportFeedback::Recovery>) {
          telemetry_->update([](EngineTelemetry& t) { ++t.recoveryRequests; });
        }
      },
      feedback.value);
}

void SessionFeedback::network(const ZYLTransportFeedback::Network& report) {
  // Widened before adding, so the sum cannot wrap in a narrower type. With 98 received and 2 lost
  // the loss is 2 percent; with no packets it is 0, which avoids dividing by zero.
  const std::uint64_t packets = std::uint64_t{report.received} + report.lost;
  const double loss = packets == 0 ? 0 : static_cast<double>(report.lost) * 100 / static_cast<double>(packets);
  telemetry_->update([&](EngineTelemetry& t) {
    t.rttMs = report.rttMicros / 1000.0;
    t.lossPercent = loss;
    t.decoderQueue = report.decoderQueue;
    t.mediaQueue = report.mediaQueue;
  });

  const auto now = static_cast<std::uint64_t>(platform::monotonicNow().count());
  // The subtraction is unsigned, so the session's start must come from the same monotonic clock
  // and not lie ahead of it.
  const bool warm = now - session_.startNanoseconds >= kWarmUpNanoseconds;
  const ReceiverConditions conditions{loss,          report.decoderQueue, report.mediaQueue, thermalStatus_,
                                      availableMemoryMB_, effects_.pressure ? effects_.pressure() : HostTransportPressure::none};

  // An empty result leaves the encoder and the telemetry target as they are. Otherwise the encoder
  // gets a figure worked out from the total with parity and audio taken into account, while
  // telemetry records the total itself.
  if (const auto total = bitrate_.report(conditions, warm)) {
    if (effects_.bitrate)
      effects_.bitrate(encoderBitrateMbps(*total, session_.playerTakesParity, session_.parityPercentage,
                                          session_.audioChannels));
    telemetry_->update([&](EngineTelemetry& t) { t.targetBitrateMbps = *total; });
  }
  // Bitrate is handled before this return, so it adapts even in sessions with a fixed resolution.
  if (!session_.adaptiveResolution) return;
  if (const auto size = adaptResolution(resolution_, conditions, warm); size && effects_.resize) effects_.resize(*size);
}

}  // namespace zyl::host
