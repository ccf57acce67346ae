#include "smart-bridge/evidence/encoder_report.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/evidence/impl/json_numbers.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {

namespace {

using platform::Json;

constexpr std::array<std::string_view, 9> kPreferences{
    "auto", "nvenc", "amf", "qsv", "mediafoundation", "software", "mediacodec", "VideoToolbox", "gstreamer"};

constexpr std::string_view kGstreamerAuto = "gstreamer:auto";

struct ReportFields {
  std::string selectedGpuId;
  std::string preference;
  std::uint64_t vendor = 0;
};

// Steps 2 and 7 of the completeness check: the report's own members.
std::optional<ReportFields> report_fields(const Json& report) {
  if (!report.is_object()) return std::nullopt;
  const auto probe = report.find("probeComplete");
  const auto gpu = report.find("selectedGpuId");
  const auto preference = report.find("encoderPreference");
  const auto vendor = report.find("vendor");
  if (probe == report.end() || *probe != true) return std::nullopt;
  if (gpu == report.end() || !gpu->is_string() || gpu->get_ref<const std::string&>().empty()) return std::nullopt;
  if (preference == report.end() || !preference->is_string()) return std::nullopt;
  if (vendor == report.end() || !detail::unsigned_integer(*vendor)) return std::nullopt;
  const auto& word = preference->get_ref<const std::string&>();
  if (std::find(kPreferences.begin(), kPreferences.end(), word) == kPreferences.end()) return std::nullopt;
  return ReportFields{gpu->get<std::string>(), word, *detail::unsigned_integer(*vendor)};
}

bool backend_consistent(const Capability& row) {
  if (row.decode) return true;
  if (row.backend == "mediacodec") return row.support() != ZYLCodecSupportSupported || row.hardware;
  return row.backend == "software" ? !row.hardware : row.hardware;
}

bool complete(std::string_view text, const ZYLCodecProfile& profile) {
  if (text.size() > kReportLimit || !profile_in_bounds(profile)) return false;
  const Json report = platform::parseJson(text);
  if (!report.is_object() || !report.contains("probeComplete") || report.at("probeComplete") != true) return false;
  const auto gpu = report.find("selectedGpuId");
  if (gpu == report.end() || !gpu->is_string() || gpu->get_ref<const std::string&>().empty()) return false;
  const auto preference = report.find("encoderPreference");
  if (preference == report.end() || !preference->is_string()) return false;

  const CodecMatrix matrix = parse_matrix_object(report);
  if (!matrix.valid || matrix.rows.empty() || matrix.rows.size() > kMatrixRowLimit) return false;
  for (const auto& row : matrix.rows)
    if (!same_profile(row.profile, profile)) return false;
  for (const auto& row : matrix.rows)
    if (row.reason == "Probe pending" || row.gpuId.size() > 256 || row.reason.size() > 4096) return false;
  if (!std::all_of(matrix.rows.begin(), matrix.rows.end(), backend_consistent)) return false;
  const Json& cells = report.at("videoCodecMatrix");
  for (std::size_t i = 0; i < matrix.rows.size(); ++i)
    if (cells[i].at("support") != std::string(support_text(matrix.rows[i].support()))) return false;

  const auto fields = report_fields(report);
  if (!fields) return false;
  if (fields->selectedGpuId == kGstreamerAuto && fields->preference != "gstreamer") return false;
  const auto encoders = report.find("encoders");
  if (encoders == report.end()) return true;
  const bool anyGpu = fields->preference == "gstreamer" && fields->selectedGpuId == kGstreamerAuto;
  const auto rows = encoder_policy(matrix.rows, fields->preference, fields->vendor);
  return *encoders == platform::parseJson(encoder_json(rows, profile, anyGpu ? "" : fields->selectedGpuId));
}

}  // namespace

std::string json_string(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out.append("\\u00");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string encoder_json(const std::vector<Capability>& rows, const ZYLCodecProfile& profile,
                         std::string_view gpuId) {
  std::string out = "[";
  for (const std::uint32_t codec : {h264, hevc, av1}) {
    bool matched = false;
    bool supported = false;
    bool unknown = false;
    for (const auto& row : rows) {
      if (row.decode || row.codec != codec || !same_profile(row.profile, profile)) continue;
      if (!gpuId.empty() && row.gpuId != gpuId) continue;
      matched = true;
      const auto support = row.support();
      if (support == ZYLCodecSupportSupported) {
        supported = true;
        break;
      }
      if (support == ZYLCodecSupportUnknown) unknown = true;
    }
    const char* available = supported ? "true" : (matched && !unknown) ? "false" : "null";
    const ZYLCodecSupport support = supported                ? ZYLCodecSupportSupported
                                    : (matched && !unknown) ? ZYLCodecSupportUnsupported
                                                            : ZYLCodecSupportUnknown;
    if (out.size() > 1) out.push_back(',');
    out += "{\"codec\":" + json_string(codec_name(codec)) + ",\"available\":" + available +
           ",\"support\":" + json_string(support_text(support)) + ",\"maxWidth\":0,\"maxHeight\":0}";
  }
  out.push_back(']');
  return out;
}

bool complete_report(std::string_view text, const ZYLCodecProfile& profile) noexcept {
  try {
    return complete(text, profile);
  } catch (...) {
    return false;
  }
}

Json encoder_evidence(const Json& report, const Json& request) {
  const ZYLCodecProfile profile = evidence_profile(request, 1000);
  const CodecMatrix matrix = parse_matrix(platform::writeJsonSorted(report));
  if (!matrix.valid) throw internet::Error(false);
  // A report without its own members is incomplete, like one that fails the check below.
  const auto fields = report_fields(report);
  if (!fields) throw internet::Error(false);
  Json answer = report;
  answer["encoders"] =
      platform::parseJson(encoder_json(encoder_policy(matrix.rows, fields->preference, fields->vendor), profile,
                                       fields->selectedGpuId));
  if (!complete_report(platform::writeJsonSorted(answer), profile)) throw internet::Error(false);
  return answer;
}

}  // namespace zyl::video
