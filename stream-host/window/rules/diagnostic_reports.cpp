/*
 * Formats self-test results into the texts and counts shown to the user. Each function reads its
 * report without changing it and returns a new value. Catalog texts are looked up during the call,
 * so a string built earlier keeps the language it was built in.
 */
#include "stream-host/window/rules/diagnostic_reports.hpp"

#include <algorithm>
#include <cmath>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

std::string recoveryText(const RecoveryProbeReport& report) {
  std::string text = report.message;
  // Zero, a negative time and NaN all fail this test and leave the message alone; 12.34 adds " ·
  // 12.3 ms".
  if (report.recoveryMilliseconds > 0) text += formatPlain(" · %.1f ms", {report.recoveryMilliseconds});
  return text;
}

std::string encoderReport(const std::vector<EncoderProbeResult>& results) {
  std::string text;
  for (const auto& result : results) {
    if (!text.empty()) text += "\n\n";
    text += Tr(result.available ? "mac_passed_upper" : "mac_failed_upper") + " · " + result.name + "\n" + result.detail;
  }
  return text;
}

EncoderCounts encoderCounts(const std::vector<EncoderProbeResult>& results) {
  const auto available = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.available; });
  return {static_cast<std::int64_t>(available), static_cast<std::int64_t>(results.size())};
}

std::string networkReport(const NetworkTestReport& report) {
  std::string text =
      HostLocalization::format("mac_network_report", {report.speedMbps, report.rttMs, report.transport,
                                                      report.safeBitrateMbps});
  // Presence is tested, not the value, so a reported 0 is still shown. No separator is added here,
  // so the line break has to come from the catalog text.
  if (report.reportedMbps) text += HostLocalization::format("mac_network_report_android", {*report.reportedMbps});
  return text;
}

std::string audioReport(const AudioAnalysisReport& report, const std::optional<CoreAudioInfo::OutputDevice>& output,
                        bool endpointCapture) {
  std::string outputText = Tr("mac_audio_output_default");
  // Without a chosen output the default text stands and endpointCapture has no effect.
  if (output) {
    const auto capture = Tr(endpointCapture ? "mac_audio_capture_endpoint" : "mac_audio_capture_system");
    // std::round takes halves away from zero; the format turns the whole
    // number into an integer (a NaN into 0).
    outputText = HostLocalization::format(
        "mac_audio_output_report", {output->name, output->transport, std::int64_t{output->channelCount},
                                    std::round(output->sampleRate), capture});
  }
  std::string formats;
  for (const auto& format : report.compressedFormats) formats += (formats.empty() ? "" : ", ") + format;
  // The placeholder depends on the list being empty, not on the joined string.
  if (report.compressedFormats.empty()) formats = Tr("mac_not_reported");
  std::string advice;
  // Entries are numbered from 1, and the line break goes before each one except the first, so the
  // text has no trailing break.
  for (std::size_t i = 0; i < report.advice.size(); ++i) {
    if (i > 0) advice += "\n";
    advice += std::to_string(i + 1) + ". " + report.advice[i];
  }
  return HostLocalization::format("mac_audio_report", {outputText, report.device, report.routeLabel,
                                                       report.maximumChannels, formats, report.summary, advice});
}

std::string speakerLayout(std::int64_t channels) { return channelLayoutName(channels); }

}  // namespace zyl::host
