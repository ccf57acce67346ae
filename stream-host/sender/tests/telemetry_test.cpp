// The engine's telemetry: rate intervals, latency windows, process figures,
// the JSON record and its line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-host/sender/process_figures.hpp"
#include "stream-host/sender/telemetry_accumulator.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

TEST(TelemetryAccumulator, RatesCoverTheWholeIntervalOfAtLeastOneSecond) {
  // Declared before the accumulator, whose constructor already reads the clock for the start of
  // its intervals.
  platform::ScopedTestClock clock;
  TelemetryAccumulator telemetry;
  // 120 frames over 2 s: 2,500,000 bytes, 2,400 datagrams sent, 24 dropped.
  for (int frame = 0; frame < 119; ++frame) telemetry.add(20'000, 10'000, true, 20, frame < 24 ? 1 : 0);
  telemetry.add(50'000, 50'000, false, 50, 0);  // audio
  // Rates are worked out when an add finds the interval at least one second old, so until then a
  // snapshot shows the previous figures, here 0.
  EXPECT_EQ(telemetry.snapshot().fps, 0) << "less than a second so far";
  clock.advance(2s);
  // The 120th frame closes the interval and is itself part of it. Its 70,000 bytes bring the total
  // to 2,500,000, and dividing by the real 2 s gives 2,500,000 * 8 / 2 = 10 Mbit/s.
  telemetry.add(2'500'000 - 119 * 20'000 - 50'000, 10'000, true, 20, 0);

  const EngineTelemetry snapshot = telemetry.snapshot();
  EXPECT_DOUBLE_EQ(snapshot.fps, 60);
  EXPECT_DOUBLE_EQ(snapshot.mediaBitrateMbps, 10);
  EXPECT_DOUBLE_EQ(snapshot.wireBitrateMbps, 10);
  EXPECT_DOUBLE_EQ(snapshot.encodedBitrateMbps, (120 * 10'000 + 50'000) * 8 / 2.0 / 1e6);
  EXPECT_DOUBLE_EQ(snapshot.videoPacketsPerSecond, 1'200);
  EXPECT_DOUBLE_EQ(snapshot.audioPacketsPerSecond, 25);
  // Dropped packets are not among the 2,400 sent, so the base is 2,400 + 24. The 50 audio packets
  // stay out of it.
  EXPECT_DOUBLE_EQ(snapshot.injectedPacketLossPercent, 24 * 100.0 / 2'424);
  EXPECT_EQ(snapshot.videoFramesSent, 120u);
  EXPECT_EQ(snapshot.videoPacketsSent, 2'400u);
  EXPECT_EQ(snapshot.injectedVideoPacketsDropped, 24u);
  EXPECT_EQ(snapshot.audioPacketsSent, 50u);

  // The next interval starts empty: one frame a second later.
  clock.advance(1s);
  // The call still counts as a video frame; only its negative amounts become 0, which keeps them
  // from wrapping the unsigned totals.
  telemetry.add(-5, -5, true, -5, -5);
  const EngineTelemetry next = telemetry.snapshot();
  EXPECT_DOUBLE_EQ(next.fps, 1);
  EXPECT_DOUBLE_EQ(next.mediaBitrateMbps, 0) << "negative counts count as 0";
  EXPECT_DOUBLE_EQ(next.injectedPacketLossPercent, 0);
  EXPECT_EQ(next.videoPacketsSent, 2'400u);
}

TEST(TelemetryAccumulator, CaptureRateAndPrepareForANewSession) {
  platform::ScopedTestClock clock;
  TelemetryAccumulator telemetry;
  for (int i = 0; i < 30; ++i) telemetry.capturedVideoFrame();
  // Half a second is too short to close the capture interval, so the 31st frame is only counted;
  // the 32nd, at one second, yields 32 / 1 s.
  clock.advance(500ms);
  telemetry.capturedVideoFrame();
  EXPECT_EQ(telemetry.snapshot().captureFPS, 0);
  clock.advance(500ms);
  telemetry.capturedVideoFrame();
  EXPECT_DOUBLE_EQ(telemetry.snapshot().captureFPS, 32);

  telemetry.update([](EngineTelemetry& value) {
    value.rttMs = 12;
    value.recoveryRequests = 3;
    value.inputEvents = 9;
    value.display = "Layar 2";
  });
  telemetry.encodeLatency(4);
  StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.bitrateMbps = 40;
  telemetry.prepare(profile);
  // Added after prepare: a window that had kept the earlier 4 ms would report 4 as its maximum.
  telemetry.encodeLatency(2);

  const EngineTelemetry prepared = telemetry.snapshot();
  EXPECT_EQ(prepared.state, "connecting");
  EXPECT_EQ(prepared.width, 1920);
  EXPECT_EQ(prepared.height, 1080);
  EXPECT_EQ(prepared.targetBitrateMbps, 40);
  EXPECT_EQ(prepared.captureFPS, 0);
  EXPECT_EQ(prepared.capturedVideoFrames, 0u);
  EXPECT_EQ(prepared.rttMs, 0);
  EXPECT_EQ(prepared.recoveryRequests, 0u);
  EXPECT_EQ(prepared.inputEvents, 9u) << "kept across sessions";
  EXPECT_EQ(prepared.display, "Layar 2");
  EXPECT_EQ(prepared.encodeMaximumMs, 2) << "the window was emptied";
}

TEST(TelemetryAccumulator, LatencyWindowsKeepTheLast240Samples) {
  TelemetryAccumulator telemetry;
  std::vector<double> samples(20);
  std::iota(samples.begin(), samples.end(), 1.0);
  // Shuffled so that the percentile cannot come out right without sorting; the fixed seed keeps
  // every run the same.
  std::shuffle(samples.begin(), samples.end(), std::mt19937(7));
  for (double sample : samples) telemetry.sendLatency(sample);
  EngineTelemetry snapshot = telemetry.snapshot();
  // (20 - 1) * 0.95 = 18.05 is cut to index 18, which holds the value 19.
  EXPECT_DOUBLE_EQ(snapshot.sendP95Ms, 19) << "index 18 of 20 sorted";
  EXPECT_DOUBLE_EQ(snapshot.sendAverageMs, 10.5);
  EXPECT_DOUBLE_EQ(snapshot.sendMaximumMs, 20);

  for (double ignored : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    telemetry.sendLatency(ignored);
    // Whole records are compared, so the process figures must hold still as well; they do while
    // less than a quarter second passes between refreshes.
    EXPECT_EQ(telemetry.snapshot(), snapshot) << ignored;
  }

  // The window holds 240 samples, so the 240 that follow push this one out. Had it stayed, the
  // maximum would be 1,000 and the average about 5.1.
  telemetry.encodeLatency(1'000);  // the oldest of 241
  for (int i = 1; i <= 240; ++i) telemetry.encodeLatency(1);
  snapshot = telemetry.snapshot();
  EXPECT_DOUBLE_EQ(snapshot.encodeMaximumMs, 1);
  EXPECT_DOUBLE_EQ(snapshot.encodeAverageMs, 1);
}

TEST(TelemetryAccumulator, TransportTimesBecomeMillisecondWindows) {
  TelemetryAccumulator telemetry;
  UDPMediaSendResult result;
  result.fecNanoseconds = 2'000'000;
  result.encryptionNanoseconds = 500'000;
  result.pacingNanoseconds = 0;
  result.socketNanoseconds = 3'000'000;
  result.backpressureEvents = 4;
  telemetry.transport(result, HostTransportPressure::moderate);
  // The same result is sent twice with only some fields changed, so encryption and socket times
  // enter their windows twice with equal values, while FEC averages (2 + 4) / 2 = 3 ms.
  result.fecNanoseconds = 4'000'000;
  // A negative count adds nothing, so the total stays at 4 instead of falling to 2.
  result.backpressureEvents = -2;
  telemetry.transport(result, HostTransportPressure::severe);

  const EngineTelemetry snapshot = telemetry.snapshot();
  EXPECT_DOUBLE_EQ(snapshot.fecAverageMs, 3);
  EXPECT_DOUBLE_EQ(snapshot.fecP95Ms, 2) << "index 0 of 2";
  EXPECT_DOUBLE_EQ(snapshot.encryptionAverageMs, 0.5);
  EXPECT_DOUBLE_EQ(snapshot.socketP95Ms, 3);
  EXPECT_EQ(snapshot.socketBackpressureEvents, 4u);
  EXPECT_EQ(snapshot.hostTransportPressure, HostTransportPressure::severe);
}

// Waits for CPU time and not wall time, so a busy machine makes it take longer but does not
// shorten the work done. The test clock has no influence on it.
void burnCPU(std::chrono::milliseconds amount) {
  const double until = processCPUSeconds() + std::chrono::duration<double>(amount).count();
  // Volatile, so the loop's work cannot be optimised away.
  volatile double sink = 0;
  while (processCPUSeconds() < until) {
    for (int i = 0; i < 10'000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  }
}

TEST(TelemetryAccumulator, ProcessFiguresRefreshAtMostEveryQuarterSecond) {
  platform::ScopedTestClock clock;
  // If this were counted, the first figure would be about 300 ms over 1 s, or 30 percent, well
  // beyond the upper bound below.
  burnCPU(200ms);  // before the accumulator: not its business
  TelemetryAccumulator telemetry;
  burnCPU(100ms);
  clock.advance(1s);
  const EngineTelemetry first = telemetry.snapshot();
  // 100 ms of real CPU time over one second of test time is about 10 percent of one core; the
  // bounds leave room for overshoot and the process's other work.
  EXPECT_GE(first.hostCPUCorePercent, 9.0);
  EXPECT_LT(first.hostCPUCorePercent, 19.0) << "only the CPU time since the accumulator began";
  EXPECT_DOUBLE_EQ(first.hostCPUPercent, first.hostCPUCorePercent / activeProcessorCount());
  EXPECT_GT(first.hostMemoryMB, 1);
  EXPECT_GE(first.hostPeakMemoryMB, first.hostMemoryMB) << "the peak is never below the current figure";
  EXPECT_GE(*peakResidentMemoryMB(), first.hostMemoryMB * 0.9) << "the kernel's peak is in KiB, not bytes";
  EXPECT_LT(*peakResidentMemoryMB(), first.hostMemoryMB * 100) << "nor in bytes taken as KiB";

  burnCPU(100ms);
  clock.advance(100ms);
  const EngineTelemetry second = telemetry.snapshot();
  EXPECT_EQ(second.hostCPUCorePercent, first.hostCPUCorePercent);
  EXPECT_EQ(second.hostMemoryMB, first.hostMemoryMB);
  // Brings the time since the last refresh to exactly 250 ms, which is enough. The 100 ms burnt
  // since then now spread over a quarter second, so the figure becomes about 40 percent.
  clock.advance(150ms);
  EXPECT_NE(telemetry.snapshot().hostCPUCorePercent, first.hostCPUCorePercent);
}

// Everything written to standard error while `body` runs.
template <typename Body>
std::string standardErrorOf(Body body) {
  // A writable array, because mkstemp replaces the X characters in place. The name is unlinked
  // right away; the file lives on until its descriptors are closed.
  char path[] = "/tmp/zyl-telemetry-XXXXXX";
  const int file = ::mkstemp(path);
  ::unlink(path);
  // Text buffered before this point belongs to the real standard error and must leave before
  // descriptor 2 is redirected.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  // The body must return normally, since standard error is put back only by the lines after it.
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text(1 << 16, '\0');
  // Reads from offset 0 explicitly: the duplicated descriptor shares its file position, which
  // stands at the end after the writes. At most 64 KiB are returned.
  const ssize_t length = ::pread(file, text.data(), text.size(), 0);
  ::close(file);
  // A failed read gives -1 and ends up as an empty string.
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

TEST(TelemetryAccumulator, WritesOneLinePerSnapshotOnlyWhenAskedWithOne) {
  TelemetryAccumulator telemetry;
  // A two-byte UTF-8 character, to show that text beyond ASCII survives the JSON line.
  telemetry.update([](EngineTelemetry& value) { value.display = "Layar \xC3\xA9"; });
  // The accumulator exists before the variable is set, so snapshot() has to read the setting on
  // every call. Only the exact text "1" turns the line on.
  for (const char* setting : {"true", "0", ""}) {
    const test::ScopedEnvironment environment("ZYL_TELEMETRY_STDERR", std::string(setting));
    EXPECT_EQ(standardErrorOf([&] { telemetry.snapshot(); }), "") << setting;
  }
  {
    const test::ScopedEnvironment environment("ZYL_TELEMETRY_STDERR", std::nullopt);
    EXPECT_EQ(standardErrorOf([&] { telemetry.snapshot(); }), "");
  }
  const test::ScopedEnvironment environment("ZYL_TELEMETRY_STDERR", std::string("1"));
  EngineTelemetry snapshot;
  // The record is taken inside the body so that the line and the returned copy come from the same
  // call and can be compared.
  const std::string written = standardErrorOf([&] { snapshot = telemetry.snapshot(); });
  ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  ASSERT_EQ(written.back(), '\n');
  EXPECT_EQ(platform::parseJson(written).get<EngineTelemetry>(), snapshot);
}

TEST(EngineTelemetry, DecodingRequiresEveryKeyWithItsType) {
  EngineTelemetry telemetry;
  telemetry.hostTransportPressure = HostTransportPressure::moderate;
  // Values beyond 32 bits here, and beyond the signed 32-bit range for the thermal status, would
  // be damaged by a narrower type on the way through JSON.
  telemetry.videoPacketsSent = 1ull << 40;
  telemetry.receiverThermalStatus = 4'000'000'000u;
  telemetry.avDriftMs = -2.5;
  const platform::Json json = telemetry;
  EXPECT_EQ(json.get<EngineTelemetry>(), telemetry);

  for (const auto& [key, value] : json.items()) {
    // The copy keeps the loop valid, since erasing from the object being iterated would disturb
    // it, and leaves exactly one key missing each time.
    platform::Json missing = json;
    missing.erase(key);
    EXPECT_THROW(missing.get<EngineTelemetry>(), platform::JsonError) << key;
  }
  // These are values a lenient conversion would accept: 1.5 would become 1, 4,294,967,296 would
  // wrap to 0 in 32 bits, and 1 would pass as true. The pressure levels 3 and -1 lie just outside
  // the range 0 to 2.
  const std::pair<const char*, platform::Json> wrong[] = {
      {"hostTransportPressure", 3},   {"hostTransportPressure", -1}, {"width", "1920"},
      {"width", 1.5},                 {"receiverThermalStatus", -1}, {"receiverThermalStatus", 4'294'967'296},
      {"audioMuted", 1},              {"state", nullptr},            {"fps", "60"},
  };
  for (const auto& [key, value] : wrong) {
    platform::Json changed = json;
    changed[key] = value;
    EXPECT_THROW(changed.get<EngineTelemetry>(), platform::JsonError) << key << " = " << value.dump();
  }
}

}  // namespace
}  // namespace zyl::host
