#pragma once
// What the receiver benchmark's report and the stability gate show, without
// a toolkit: the report's title, body, cells and statuses, the phase line
// and progress texts, and the stability verdict. Plain functions in the
// interface language of the moment; any thread. The measured figures print
// with a full stop in every language; numbers that are not finite print as
// the C formats print them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "stream-host/codecs/tv_benchmark.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

// The report's accessory: the note box, the seven-column grid and the
// recommendation line.
inline constexpr int kBenchmarkAccessoryWidth = 672;
inline constexpr std::array<int, 7> kBenchmarkColumnWidths = {72, 62, 76, 62, 52, 46, 126};
// 28 per result row plus 82 for the note, the header and the recommendation.
int benchmarkAccessoryHeight(std::size_t results);

// The colours a report cell takes.
enum class BenchmarkTone { label, secondary, green, orange, red };

struct BenchmarkStatus {
  std::string text;
  BenchmarkTone tone = BenchmarkTone::label;
  friend bool operator==(const BenchmarkStatus&, const BenchmarkStatus&) = default;
};
// The grade with its mark; an unsupported result whose note says the
// receiver went away or the profile was never tried did not complete.
BenchmarkStatus benchmarkStatus(const TVBenchmarkResult& result);

// "H.264", "HEVC", or the automatic codec's catalog text.
std::string codecText(StreamVideoCodec codec);
// "<bitrate> Mbps".
std::string bitrateCell(std::int64_t bitrateMbps);
// "<measured>/<fps>" with one decimal, "—/<fps>" when nothing was measured.
std::string fpsCell(double measuredFPS, std::int64_t fps);
// "<loss>%" with two decimals.
std::string lossCell(double lossPercent);

// The decoder's name (or "not found") with its claimed limit when it states
// both sides; "unavailable" when it is not supported.
std::string decoderSummary(const TVDecoderCapability& decoder);
// "<w>×<h>", then " @ <rate> Hz" (rounded) for a rate above 1; "not
// reported" without both sides.
std::string displaySummary(const std::optional<TVDisplayCapability>& display);
// The report's title and its capabilities paragraph.
std::string benchmarkTitle(const TVBenchmarkReport& report);
std::string benchmarkBody(const TVBenchmarkReport& report);
// The recommended profile's "<name> · <codec> · <bitrate> Mbps" line, else
// the note that nothing passed (its tone tells which).
BenchmarkStatus recommendationText(const TVBenchmarkReport& report);

// The phase line while a benchmark profile runs: "●  TEST i/n".
std::string benchmarkPhase(int step, int total);

// The stability gate runs this long.
inline constexpr std::int64_t kStabilitySeconds = 180;
// "●  STABILITY s/180".
std::string stabilityPhase(std::int64_t second);
// The status line of one second of the gate (the same in every language).
std::string stabilityProgress(std::int64_t second, const EngineTelemetry& telemetry);
// Passed: no disconnect, at least 90 % of the target rate on average, loss
// below 1 %, decoder queue and thermal level at most 2, and either no memory
// report or at least 192 MiB free.
bool stabilityVerdict(const StabilityTestReport& report);
// PASSED or NOT PASSED.
std::string stabilityVerdictText(const StabilityTestReport& report);
// The report sheet's message.
std::string stabilityReportText(const StabilityTestReport& report);

}  // namespace zyl::host
