/*
 * Gathers a session's counters, rates and latencies into one EngineTelemetry value guarded by
 * lock_. add and capturedVideoFrame count into separate intervals and publish rates on the first
 * call at least a second after the interval began, so a rate stands still while no calls arrive.
 * transport, encodeLatency and sendLatency feed sliding windows and publish their summaries at
 * once. prepare starts the intervals and windows afresh for a session, and snapshot refreshes the
 * process figures before it hands out a copy.
 */
#include "stream-host/sender/telemetry_accumulator.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "stream-host/sender/process_figures.hpp"

namespace zyl::host {
namespace {

constexpr std::uint64_t kCPUSampleNanoseconds = 250'000'000;

std::uint64_t now() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

// Times that are equal or out of order give 0, since the unsigned difference would otherwise wrap
// to a huge span.
double secondsBetween(std::uint64_t earlier, std::uint64_t later) {
  return later > earlier ? static_cast<double>(later - earlier) / 1e9 : 0;
}

// Keeps a negative count from wrapping when it is added to an unsigned total: -1 adds 0, not 2^64
// - 1.
std::uint64_t atLeastZero(std::int64_t value) { return static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)); }

// Adds one sample to a window and, when it counted, writes its average and
// 95th percentile.
void record(LatencyWindow& window, double milliseconds, double& average, double& p95) {
  // A sample the window rejects leaves the previously published figures in place.
  if (const auto summary = window.add(milliseconds)) {
    average = summary->average;
    p95 = summary->p95;
  }
}

void record(LatencyWindow& window, double milliseconds, double& average, double& p95, double& maximum) {
  if (const auto summary = window.add(milliseconds)) {
    average = summary->average;
    p95 = summary->p95;
    maximum = summary->maximum;
  }
}

double milliseconds(std::uint64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

void writeToStandardError(const EngineTelemetry& telemetry) {
  // The variable is looked up on each call, and a value other than exactly "1" keeps the output
  // off.
  const char* setting = std::getenv("ZYL_TELEMETRY_STDERR");
  if (setting == nullptr || std::string_view(setting) != "1") return;
  std::string line;
  try {
    line = platform::writeJsonSorted(platform::Json(telemetry)) + "\n";
  } catch (const platform::JsonError&) {
    return;  // a text that is not UTF-8: nothing is written
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Members are initialized in the order the class declares them, so intervalStarted_ must be
// declared before the two members that copy it.
TelemetryAccumulator::TelemetryAccumulator()
    : intervalStarted_(now()),
      captureIntervalStarted_(intervalStarted_),
      processSampleStarted_(intervalStarted_),
      // From the current CPU time, so the first figure is not the whole
      // process's past divided by a quarter second.
      processCPUSeconds_(host::processCPUSeconds()) {}

void TelemetryAccumulator::prepare(const StreamProfile& profile) {
  std::lock_guard guard(lock_);
  EngineTelemetry& v = value_;
  v.state = "connecting";
  v.width = profile.width;
  v.height = profile.height;
  v.targetBitrateMbps = profile.bitrateMbps;
  v.fps = v.captureFPS = 0;
  // The receiver's and the transport's figures of the previous session.
  v.mediaBitrateMbps = v.encodedBitrateMbps = v.wireBitrateMbps = 0;
  v.rttMs = v.lossPercent = 0;
  v.decoderQueue = 0;
  v.receiverFPS = 0;
  v.receiverTargetFPS = v.receiverMaximumDecoderQueue = 0;
  v.receiverThermalStatus = v.receiverAvailableMemoryMB = 0;
  v.mediaQueue = 0;
  // Its totals and recovery figures.
  v.videoPacketsSent = v.capturedVideoFrames = v.videoFramesSent = v.audioPacketsSent = 0;
  v.videoFramesDroppedBeforeSend = 0;
  v.injectedVideoPacketsDropped = 0;
  v.recoveryRequests = v.recoveryEvents = 0;
  v.startupMs = v.lastRecoveryMs = 0;

  // One clock reading starts all three intervals, so time spent before the session does not dilute
  // its first rates.
  const std::uint64_t started = now();
  intervalStarted_ = started;
  intervalFrames_ = 0;
  intervalBytes_ = intervalEncodedBytes_ = intervalVideoPackets_ = intervalAudioPackets_ = intervalInjectedDrops_ = 0;
  for (LatencyWindow* window : {&encodeLatencies_, &sendLatencies_, &fecLatencies_, &encryptionLatencies_,
                                &pacingLatencies_, &socketLatencies_}) {
    window->clear();
  }
  captureIntervalStarted_ = started;
  captureIntervalFrames_ = 0;
  processSampleStarted_ = started;
  // The CPU baseline moves together with processSampleStarted_; resetting only one would divide
  // CPU time by a span it does not belong to.
  processCPUSeconds_ = host::processCPUSeconds();
  refreshMemory();
}

// Bytes of audio and video share one total, while `videoFrame` picks the packet counters. Injected
// drops count for video only.
void TelemetryAccumulator::add(std::int64_t bytes, std::int64_t encodedBytes, bool videoFrame, std::int64_t packets,
                               std::int64_t injectedDrops) {
  std::lock_guard guard(lock_);
  intervalBytes_ += atLeastZero(bytes);
  intervalEncodedBytes_ += atLeastZero(encodedBytes);
  const std::uint64_t sent = atLeastZero(packets);
  if (videoFrame) {
    const std::uint64_t dropped = atLeastZero(injectedDrops);
    ++intervalFrames_;
    ++value_.videoFramesSent;
    intervalVideoPackets_ += sent;
    value_.videoPacketsSent += sent;
    intervalInjectedDrops_ += dropped;
    value_.injectedVideoPacketsDropped += dropped;
  } else {
    intervalAudioPackets_ += sent;
    value_.audioPacketsSent += sent;
  }

  const std::uint64_t time = now();
  const double elapsed = secondsBetween(intervalStarted_, time);
  // The real length is the divisor, not a nominal second: 90 frames over 1.5 s report 60 fps.
  if (elapsed < 1) return;
  value_.fps = static_cast<double>(intervalFrames_) / elapsed;
  // Bytes to megabits per second: 2,500,000 bytes in 1 s make 20 Mbit/s.
  value_.mediaBitrateMbps = static_cast<double>(intervalBytes_) * 8 / elapsed / 1e6;
  value_.wireBitrateMbps = value_.mediaBitrateMbps;
  value_.encodedBitrateMbps = static_cast<double>(intervalEncodedBytes_) * 8 / elapsed / 1e6;
  value_.videoPacketsPerSecond = static_cast<double>(intervalVideoPackets_) / elapsed;
  value_.audioPacketsPerSecond = static_cast<double>(intervalAudioPackets_) / elapsed;
  // Loss is relative to sent plus dropped packets: 95 sent and 5 dropped give 5 percent. An
  // interval with audio alone offers 0 and reports 0 instead of dividing by it.
  const std::uint64_t offered = intervalVideoPackets_ + intervalInjectedDrops_;
  value_.injectedPacketLossPercent =
      offered == 0 ? 0 : static_cast<double>(intervalInjectedDrops_) * 100 / static_cast<double>(offered);
  // Reusing the reading that closed the interval leaves no gap before the next one.
  intervalStarted_ = time;
  intervalFrames_ = 0;
  intervalBytes_ = intervalEncodedBytes_ = intervalVideoPackets_ = intervalAudioPackets_ = intervalInjectedDrops_ = 0;
}

void TelemetryAccumulator::transport(const UDPMediaSendResult& result, HostTransportPressure pressure) {
  std::lock_guard guard(lock_);
  EngineTelemetry& v = value_;
  record(fecLatencies_, milliseconds(result.fecNanoseconds), v.fecAverageMs, v.fecP95Ms);
  record(encryptionLatencies_, milliseconds(result.encryptionNanoseconds), v.encryptionAverageMs, v.encryptionP95Ms);
  record(pacingLatencies_, milliseconds(result.pacingNanoseconds), v.pacingAverageMs, v.pacingP95Ms);
  record(socketLatencies_, milliseconds(result.socketNanoseconds), v.socketAverageMs, v.socketP95Ms);
  // Refused sends add up over calls, whereas the pressure below is replaced by the latest level.
  v.socketBackpressureEvents += atLeastZero(result.backpressureEvents);
  v.hostTransportPressure = pressure;
}

// Captured frames have their own interval, so a frame that is captured but never passed to add
// still counts towards captureFPS.
void TelemetryAccumulator::capturedVideoFrame() {
  std::lock_guard guard(lock_);
  ++value_.capturedVideoFrames;
  ++captureIntervalFrames_;
  const std::uint64_t time = now();
  const double elapsed = secondsBetween(captureIntervalStarted_, time);
  if (elapsed < 1) return;
  value_.captureFPS = static_cast<double>(captureIntervalFrames_) / elapsed;
  captureIntervalStarted_ = time;
  captureIntervalFrames_ = 0;
}

void TelemetryAccumulator::encodeLatency(double ms) {
  std::lock_guard guard(lock_);
  record(encodeLatencies_, ms, value_.encodeAverageMs, value_.encodeP95Ms, value_.encodeMaximumMs);
}

void TelemetryAccumulator::sendLatency(double ms) {
  std::lock_guard guard(lock_);
  record(sendLatencies_, ms, value_.sendAverageMs, value_.sendP95Ms, value_.sendMaximumMs);
}

// `change` runs with the lock held, so it must be brief, and it must not keep the reference,
// because later use would bypass the lock.
void TelemetryAccumulator::update(const std::function<void(EngineTelemetry&)>& change) {
  std::lock_guard guard(lock_);
  change(value_);
}

EngineTelemetry TelemetryAccumulator::snapshot() {
  EngineTelemetry copy;
  {
    // The lock covers only the refresh and the copy; building the JSON and writing it happen
    // outside, so a slow standard error does not hold up the threads that report figures.
    std::lock_guard guard(lock_);
    refreshCPU(now());
    copy = value_;
  }
  writeToStandardError(copy);
  return copy;
}

// Expects the caller to hold lock_. Snapshots less than 250 ms after the last sample repeat its
// CPU and memory figures, and a time before that sample is ignored rather than wrapping.
void TelemetryAccumulator::refreshCPU(std::uint64_t time) {
  if (time < processSampleStarted_ || time - processSampleStarted_ < kCPUSampleNanoseconds) return;
  const double cpu = host::processCPUSeconds();
  // 0.5 s of CPU time over 0.25 s is 200 percent of one core; with 8 processors online, the host
  // figure below is 25 percent.
  const double corePercent = std::max((cpu - processCPUSeconds_) / secondsBetween(processSampleStarted_, time) * 100, 0.0);
  value_.hostCPUCorePercent = corePercent;
  value_.hostCPUPercent = corePercent / activeProcessorCount();
  processCPUSeconds_ = cpu;
  processSampleStarted_ = time;
  refreshMemory();
}

// Expects lock_ to be held. A size that cannot be read keeps its last value.
void TelemetryAccumulator::refreshMemory() {
  if (const auto resident = residentMemoryMB()) value_.hostMemoryMB = *resident;
  if (const auto peak = peakResidentMemoryMB()) value_.hostPeakMemoryMB = *peak;
  // The kernel's peak can lag the resident size by a few pages.
  value_.hostPeakMemoryMB = std::max(value_.hostPeakMemoryMB, value_.hostMemoryMB);
}

}  // namespace zyl::host
