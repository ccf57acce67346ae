#pragma once
// What a native session does with each checked report of its player:
// telemetry, remote input, and the bitrate and resolution adaptation. The
// sender calls it with its video lock held, from a video send or the idle
// keep-alive, so one thread at a time; the effects it triggers (the
// capture's new bitrate or size) must not block.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "stream-host/engine/adaptive_bitrate.hpp"
#include "stream-host/profile/remote_input_event.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/sender/telemetry_accumulator.hpp"
#include "stream-host/sender/transport_feedback.hpp"

namespace zyl::host {

class SessionFeedback {
 public:
  // What the session fixed at its start.
  struct Session {
    std::int64_t bitrateMbps = 0;  // the profile's total: the adaptation's base
    StreamDimensions size{0, 0};   // the profile's size: the resolution's base
    bool adaptiveResolution = false;
    bool remoteInputEnabled = false;
    bool playerTakesParity = false;
    std::int64_t parityPercentage = 0;
    int audioChannels = 2;
    std::uint64_t startNanoseconds = 0;  // monotonic
  };
  // The session's hands on the sender, the injector and the capture.
  struct Effects {
    std::function<HostTransportPressure()> pressure;
    std::function<bool(const RemoteInputEvent&)> inject;  // true when injected
    std::function<void(std::int64_t encoderMbps)> bitrate;
    std::function<void(const StreamDimensions& size)> resize;
  };

  static constexpr std::uint64_t kWarmUpNanoseconds = 5'000'000'000;

  SessionFeedback(Session session, std::shared_ptr<TelemetryAccumulator> telemetry, Effects effects);

  void operator()(const ZYLTransportFeedback& feedback);

  const AdaptiveBitrateController& bitrate() const { return bitrate_; }
  const AdaptiveResolutionController& resolution() const { return resolution_; }

 private:
  void network(const ZYLTransportFeedback::Network& report);

  const Session session_;
  const std::shared_ptr<TelemetryAccumulator> telemetry_;
  const Effects effects_;
  AdaptiveBitrateController bitrate_;
  AdaptiveResolutionController resolution_;
  std::uint32_t thermalStatus_ = 0;
  std::uint32_t availableMemoryMB_ = 0;
};

}  // namespace zyl::host
