/*
 * Turns benchmark and stability results into the texts, marks and tones a window can show. The
 * cell and summary functions each format one value and put a dash or a catalogue phrase where a
 * reading is missing; the title, body and recommendation combine them. For the stability test,
 * stabilityVerdict holds the pass limits, and both the verdict text and the report rest on it.
 */
#include "stream-host/window/rules/receiver_benchmark_texts.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// The notes the host service writes for a profile it could not finish.
bool completed(const TVBenchmarkResult& result) {
  // The first note is matched by its beginning, so more text may follow it; the other two must
  // match whole. New wording in the notes would turn an unfinished test's white mark into the red
  // one.
  const std::string_view note = result.note;
  return !note.starts_with("Tidak diuji") && note != "TV terputus saat tes" && note != "TV offline";
}

}  // namespace

// 28 for each result plus a fixed 82: five results give 222, none gives 82.
int benchmarkAccessoryHeight(std::size_t results) { return 28 * static_cast<int>(results) + 82; }

// The note is consulted only for an unsupported grade, to tell a test that failed from one that
// never finished. Recommended and limited results keep their mark whatever the note says.
BenchmarkStatus benchmarkStatus(const TVBenchmarkResult& result) {
  switch (result.grade) {
    case TVBenchmarkGrade::recommended: return {"🟢 " + Tr("mac_benchmark_recommended"), BenchmarkTone::green};
    case TVBenchmarkGrade::limited: return {"🟡 " + Tr("mac_benchmark_limited"), BenchmarkTone::orange};
    case TVBenchmarkGrade::unsupported: break;
  }
  if (!completed(result)) return {"⚪️ " + Tr("mac_benchmark_not_completed"), BenchmarkTone::secondary};
  return {"🔴 " + Tr("mac_benchmark_unsupported"), BenchmarkTone::red};
}

std::string codecText(StreamVideoCodec codec) {
  switch (codec) {
    case StreamVideoCodec::h264: return "H.264";
    case StreamVideoCodec::hevc: return "HEVC";
    case StreamVideoCodec::automatic: break;
  }
  return Tr("mac_codec_automatic");
}

std::string bitrateCell(std::int64_t bitrateMbps) { return std::to_string(bitrateMbps) + " Mbps"; }

std::string fpsCell(double measuredFPS, std::int64_t fps) {
  // A measured 59.94 of 60 gives "59.9/60"; zero, a negative value or NaN gives "—/60".
  if (measuredFPS > 0) return formatPlain("%.1f/%d", {measuredFPS, fps});
  return "—/" + std::to_string(fps);
}

std::string lossCell(double lossPercent) { return formatPlain("%.2f%%", {lossPercent}); }

std::string decoderSummary(const TVDecoderCapability& decoder) {
  if (!decoder.supported) return Tr("mac_unavailable");
  std::string text = decoder.decoder ? *decoder.decoder : Tr("mac_not_found");
  // The limit is added only when both sides are known. No separator is put in between, so the
  // catalogue's text has to bring its own.
  if (decoder.maxWidth && decoder.maxHeight) {
    text += HostLocalization::format("mac_claimed_limit", {*decoder.maxWidth, *decoder.maxHeight});
  }
  return text;
}

std::string displaySummary(const std::optional<TVDisplayCapability>& display) {
  if (!display || !display->width || !display->height) return Tr("mac_not_reported");
  std::string text = std::to_string(*display->width) + "×" + std::to_string(*display->height);
  // Rates of 1 or less are left out. Others are rounded to whole hertz, so 59.94 shows as 60.
  if (display->maxRefreshRate && *display->maxRefreshRate > 1) {
    text += formatPlain(" @ %d Hz", {std::round(*display->maxRefreshRate)});
  }
  return text;
}

std::string benchmarkTitle(const TVBenchmarkReport& report) {
  return HostLocalization::format("mac_benchmark_results_title", {report.capabilities.device});
}

std::string benchmarkBody(const TVBenchmarkReport& report) {
  const auto& capabilities = report.capabilities;
  return HostLocalization::format("mac_benchmark_capabilities_body",
                                  {displaySummary(capabilities.display), decoderSummary(capabilities.h264),
                                   decoderSummary(capabilities.hevc), capabilities.apiLevel});
}

BenchmarkStatus recommendationText(const TVBenchmarkReport& report) {
  const auto recommended = report.recommendedProfile();
  // Without a recommended profile the text says so in the secondary tone, and no profile field is
  // touched.
  if (!recommended) return {Tr("mac_benchmark_no_verified_profile"), BenchmarkTone::secondary};
  const auto& profile = recommended->profile;
  const auto summary = profile.name + " · " + codecText(profile.videoCodec) + " · " + bitrateCell(profile.bitrateMbps);
  return {HostLocalization::format("mac_benchmark_recommendation", {summary}), BenchmarkTone::green};
}

std::string benchmarkPhase(int step, int total) {
  return "●  TEST " + std::to_string(step) + "/" + std::to_string(total);
}

std::string stabilityPhase(std::int64_t second) {
  return "●  STABILITY " + std::to_string(second) + "/" + std::to_string(kStabilitySeconds);
}

// The queue shown is the larger of the current depth and the receiver's maximum: 1 now with a
// maximum of 3 shows 3. The 180 is part of the text and does not follow kStabilitySeconds, which
// stabilityPhase uses.
std::string stabilityProgress(std::int64_t second, const EngineTelemetry& t) {
  // The unsigned fields widen to 64 bits, so "%d" prints them unsigned.
  return formatPlain("Stabilitas %d/180 dtk · %.1f FPS · loss %.2f%% · queue %d · thermal %d · RAM TV %d MiB",
                     {second, t.receiverFPS, t.lossPercent, std::max(t.decoderQueue, t.receiverMaximumDecoderQueue),
                      std::int64_t{t.receiverThermalStatus}, std::int64_t{t.receiverAvailableMemoryMB}});
}

// Every limit must hold. For a target of 60 the average must reach 54; a loss of 0.99 passes and
// 1.0 does not; queue and thermal status may be 2 at most. A memory minimum of 0 is let through,
// while 1 to 191 fails. The lowest frame rate is reported but not judged.
bool stabilityVerdict(const StabilityTestReport& r) {
  return r.disconnects == 0 && r.averageReceiverFPS >= 0.9 * static_cast<double>(r.targetFPS) &&
         r.maximumLossPercent < 1.0 && r.maximumDecoderQueue <= 2 && r.maximumThermalStatus <= 2 &&
         (r.minimumAvailableMemoryMB == 0 || r.minimumAvailableMemoryMB >= 192);
}

std::string stabilityVerdictText(const StabilityTestReport& report) {
  return Tr(stabilityVerdict(report) ? "mac_passed_upper" : "mac_not_passed_upper");
}

std::string stabilityReportText(const StabilityTestReport& r) {
  // The verdict is worked out anew from the same report, so it cannot disagree with the figures
  // beside it. The order of the values must match the catalogue's text.
  return HostLocalization::format(
      "mac_stability_report",
      {stabilityVerdictText(r), r.durationSeconds, r.averageReceiverFPS, r.minimumReceiverFPS, r.maximumLossPercent,
       r.maximumDecoderQueue, std::int64_t{r.maximumThermalStatus}, std::int64_t{r.minimumAvailableMemoryMB},
       r.disconnects});
}

}  // namespace zyl::host
