#include "stream-host/service/tv_reports.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "stream-host/service/host_service_error.hpp"

namespace zyl::host {
namespace {

using platform::Json;

constexpr std::uint8_t kNetworkTestByte = 0x53;
constexpr double kSafeShare = 0.7;
constexpr std::int64_t kSafeMinimum = 3;
constexpr std::int64_t kSafeMaximum = 100;

// The receiver's keys for the formats its route passes through, in the
// order they are listed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCompressedFormats{{
    {"ac3", "Dolby Digital"},
    {"eac3", "Dolby Digital Plus"},
    {"eac3Joc", "Dolby Atmos (E-AC-3 JOC)"},
    {"dts", "DTS"},
    {"dtsHd", "DTS-HD"},
    {"trueHd", "Dolby TrueHD"},
}};

Json parsed(platform::ByteView body) {
  return platform::parseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // An unsigned beyond the signed range is no count any receiver sends.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return found->get<std::int64_t>();
}

std::string text(const Json& object, const char* key, std::string fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

std::vector<std::string> routeAdvice(const std::string& route, std::int64_t pcm) {
  if (route == "arc" && pcm <= 2)
    return {"Pilih Auto, Pass-through, atau Bitstream pada pengaturan audio TV.",
            "Pastikan kabel terhubung ke port HDMI ARC/eARC pada TV dan receiver."};
  if (route == "bluetooth" || route == "speaker")
    return {"Gunakan HDMI ARC/eARC atau USB Audio untuk surround dan latensi lebih rendah."};
  if (route == "unknown") return {"Nyalakan soundbar/receiver lalu jalankan analisis ulang."};
  return {"Jalankan Uji Speaker untuk memastikan urutan kanal pada jalur aktif."};
}

// "%.1f" of any double, the largest written out in full.
std::string oneDecimal(double value) {
  const int length = std::snprintf(nullptr, 0, "%.1f", value);
  std::string result(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(result.data(), result.size(), "%.1f", value);
  result.resize(result.size() - 1);
  return result;
}

}  // namespace

platform::Bytes networkTestPayload() { return platform::Bytes(kNetworkTestBytes, kNetworkTestByte); }

double uploadSpeedMbps(double seconds) {
  return static_cast<double>(kNetworkTestBytes) * 8 / std::max(seconds, 0.001) / 1'000'000;
}

std::int64_t safeBitrateMbps(double speedMbps) {
  const double share = std::floor(speedMbps * kSafeShare);
  if (!(share >= static_cast<double>(kSafeMinimum))) return kSafeMinimum;
  return share >= static_cast<double>(kSafeMaximum) ? kSafeMaximum : static_cast<std::int64_t>(share);
}

std::optional<Json> networkMember(platform::ByteView capabilities) {
  const Json document = parsed(capabilities);
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find("network");
  if (found == document.end() || !found->is_object()) return std::nullopt;
  return *found;
}

void checkNetworkAnswer(platform::ByteView answer) {
  const Json document = parsed(answer);
  const auto received = document.is_object() ? integer(document, "receivedBytes") : std::nullopt;
  if (received != kNetworkTestBytes) throw HostServiceError::receiver("Receiver tidak menerima seluruh data uji");
}

NetworkTestReport networkReport(const std::optional<Json>& network, std::chrono::nanoseconds roundTrip,
                                std::chrono::nanoseconds upload) {
  NetworkTestReport report;
  report.speedMbps = uploadSpeedMbps(std::chrono::duration<double>(upload).count());
  report.safeBitrateMbps = safeBitrateMbps(report.speedMbps);
  report.rttMs = static_cast<double>(roundTrip.count()) / 1'000'000;
  report.transport = network ? text(*network, "transport", "unknown") : "unknown";
  if (network) {
    if (const auto kbps = integer(*network, "downstreamKbps"); kbps && *kbps >= 1)
      report.reportedMbps = static_cast<double>(*kbps) / 1000;
  }
  return report;
}

std::string channelLayoutName(std::int64_t channels) {
  if (channels >= 8) return "Surround 7.1";
  if (channels >= 6) return "Surround 5.1";
  return "Stereo 2.0";
}

AudioAnalysisReport analyzeAudioAnswer(platform::ByteView capabilities, const EngineTelemetry& telemetry) {
  const Json document = parsed(capabilities);
  const auto audio = document.is_object() ? document.find("audio") : document.end();
  if (!document.is_object() || audio == document.end() || !audio->is_object())
    throw HostServiceError::receiver("Receiver belum menyediakan analisis audio; perbarui aplikasi TV");

  AudioAnalysisReport report;
  report.route = text(*audio, "route", "unknown");
  report.routeLabel = text(*audio, "routeLabel", "Tidak diketahui");
  const std::int64_t pcm = integer(*audio, "pcmMaxChannels").value_or(2);
  report.maximumChannels = std::max<std::int64_t>(pcm, 2);
  for (const auto& [key, label] : kCompressedFormats) {
    const auto found = audio->find(key);
    if (found != audio->end() && found->is_boolean() && found->get<bool>()) report.compressedFormats.emplace_back(label);
  }
  report.device = text(document, "device", "Android TV");
  report.advice = routeAdvice(report.route, pcm);

  const bool streaming = telemetry.state == "streaming";
  if (streaming && telemetry.audioUnderruns > 0)
    report.advice.push_back("Terdeteksi " + std::to_string(telemetry.audioUnderruns) +
                            " audio underrun; periksa jaringan dan beban host/Receiver.");
  const std::string reported =
      "TV melaporkan PCM hingga " + channelLayoutName(pcm) + " melalui " + report.routeLabel + ". ";
  report.summary = streaming ? reported + "Sesi aktif mengirim " + channelLayoutName(telemetry.audioChannels) +
                                   " dengan buffer " + oneDecimal(telemetry.audioBufferedMs) + " ms dan " +
                                   std::to_string(telemetry.audioUnderruns) + " underrun."
                             : reported + "Format aktual akan dikonfirmasi ketika streaming berjalan.";
  return report;
}

std::int64_t speakerTestChannels(platform::ByteView capabilities) {
  const Json document = parsed(capabilities);
  std::optional<std::int64_t> pcm;
  if (document.is_object()) {
    const auto audio = document.find("audio");
    if (audio != document.end() && audio->is_object()) pcm = integer(*audio, "pcmMaxChannels");
  }
  return std::max<std::int64_t>(pcm.value_or(2), 2);
}

std::int64_t speakerChannelsPlayed(platform::ByteView answer) {
  const Json document = parsed(answer);
  return (document.is_object() ? integer(document, "channels") : std::nullopt).value_or(2);
}

}  // namespace zyl::host
