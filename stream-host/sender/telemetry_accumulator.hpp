#pragma once
// The engine's running telemetry across its media sessions: rates per
// interval of at least one second, latency windows, totals, the process's
// CPU and memory, and the fields the session writes itself. snapshot()
// copies it and, when ZYL_TELEMETRY_STDERR is "1", also writes it to
// standard error as one compact JSON line.
//
// Every method may be called from any thread at the same time (one lock;
// the standard-error write happens after it is released). Times come from
// the platform's monotonic clock.
#include <cstdint>
#include <functional>
#include <mutex>

#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/sender/engine_telemetry.hpp"
#include "stream-host/sender/latency_window.hpp"
#include "stream-host/sender/send_result.hpp"

namespace zyl::host {

class TelemetryAccumulator {
 public:
  TelemetryAccumulator();

  // A new media session: "connecting", the profile's size and bitrate, and
  // every per-session figure, interval and window cleared.
  void prepare(const StreamProfile& profile);
  // One video frame (videoFrame) or audio packet as sent; negative counts
  // count as 0.
  void add(std::int64_t bytes, std::int64_t encodedBytes, bool videoFrame, std::int64_t packets,
           std::int64_t injectedDrops);
  // The sender's timing of one video frame and its pressure after it.
  void transport(const UDPMediaSendResult& result, HostTransportPressure pressure);
  void capturedVideoFrame();
  void encodeLatency(double milliseconds);
  void sendLatency(double milliseconds);
  // Changes other fields (receiver reports, counters, session description)
  // under the lock; `change` must not call back into the accumulator.
  void update(const std::function<void(EngineTelemetry&)>& change);
  EngineTelemetry snapshot();

 private:
  void refreshCPU(std::uint64_t now);
  void refreshMemory();

  std::mutex lock_;
  EngineTelemetry value_;
  std::uint64_t intervalStarted_;
  std::int64_t intervalFrames_ = 0;
  std::uint64_t intervalBytes_ = 0;
  std::uint64_t intervalEncodedBytes_ = 0;
  std::uint64_t intervalVideoPackets_ = 0;
  std::uint64_t intervalAudioPackets_ = 0;
  std::uint64_t intervalInjectedDrops_ = 0;
  LatencyWindow encodeLatencies_, sendLatencies_, fecLatencies_, encryptionLatencies_, pacingLatencies_,
      socketLatencies_;
  std::uint64_t captureIntervalStarted_;
  std::int64_t captureIntervalFrames_ = 0;
  std::uint64_t processSampleStarted_;
  double processCPUSeconds_ = 0;
};

}  // namespace zyl::host
