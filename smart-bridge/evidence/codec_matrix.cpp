/*
 * Reads a codec matrix from JSON, works out the support each row can claim and filters encoder
 * rows by preference. parse_matrix() hands its text to parse_matrix_object(), which reads rows
 * through throwing helpers and turns a failure into an empty result. encoder_policy() chooses rows
 * by operation, backend, codec and hardware flag; it does not look at support, which
 * Capability::support() derives when asked. codec_name() and support_text() give back the words
 * the reader takes.
 */
#include "smart-bridge/evidence/codec_matrix.hpp"

#include <array>
#include <limits>
#include <stdexcept>

#include "smart-bridge/evidence/impl/json_numbers.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {

namespace {

using platform::Json;

// Readers below throw; parse_matrix_object turns any failure into "not valid".
std::uint32_t matrix_number(const Json& row, std::string_view key) {
  const auto number = detail::unsigned_32(row.at(key));
  if (!number) throw std::runtime_error("Invalid matrix number");
  return *number;
}

bool matrix_flag(const Json& row, std::string_view key) {
  const Json& value = row.at(key);
  if (!value.is_boolean()) throw std::runtime_error("Invalid matrix boolean");
  return value.get<bool>();
}

std::uint32_t codec_number(const std::string& name) {
  if (name == "h264") return h264;
  if (name == "hevc") return hevc;
  if (name == "av1") return av1;
  throw std::runtime_error("Invalid matrix codec");
}

Capability read_row(const Json& row) {
  Capability cell;
  cell.codec = codec_number(row.at("codec").get<std::string>());
  const auto operation = row.at("operation").get<std::string>();
  if (operation != "encode" && operation != "decode") throw std::runtime_error("Invalid matrix operation");
  cell.decode = operation == "decode";
  const auto support = row.at("support").get<std::string>();
  // Any other word counts as Unknown and keeps the row, whereas an unknown codec or operation
  // throws.
  cell.stated = support == "Supported"     ? ZYLCodecSupportSupported
                : support == "Unsupported" ? ZYLCodecSupportUnsupported
                                           : ZYLCodecSupportUnknown;
  cell.profile.width = matrix_number(row, "width");
  cell.profile.height = matrix_number(row, "height");
  cell.profile.fps = matrix_number(row, "fps");
  cell.profile.bitDepth = matrix_number(row, "bitDepth");
  cell.profile.bitrate = matrix_number(row, "bitrate");
  cell.profile.lowLatency = matrix_flag(row, "lowLatency") ? 1 : 0;
  cell.profile.hdr = matrix_flag(row, "hdr") ? 1 : 0;
  cell.profile.chroma444 = matrix_flag(row, "chroma444") ? 1 : 0;
  cell.gpuId = row.at("gpuId").get<std::string>();
  cell.gpu = row.at("gpu").get<std::string>();
  cell.backend = row.at("backend").get<std::string>();
  cell.reason = row.at("reason").get<std::string>();
  cell.validated = matrix_number(row, "validated");
  cell.hardware = matrix_flag(row, "hardware");
  return cell;
}

// Ids not listed fall back to "mediafoundation", so under "auto" an unlisted vendor keeps just
// those encoder rows.
std::string_view expected_backend(std::uint64_t vendor) {
  switch (vendor) {
    case 0x1002: return "amf";
    case 0x10DE: return "nvenc";
    case 0x8086: return "qsv";
    case 0x106B: return "VideoToolbox";
    default: return "mediafoundation";
  }
}

}  // namespace

ZYLCodecSupport Capability::support() const noexcept {
  const ZYLCodecObservation observation{codec,     decode ? ZYLCodecOperationDecode : ZYLCodecOperationEncode,
                                        stated,    profile,
                                        validated, static_cast<std::uint8_t>(hardware ? 1 : 0)};
  const ZYLCodecSupport effective = ZYLCodecEffectiveSupport(observation);
  if (effective != ZYLCodecSupportSupported) return effective;
  // This step can only lower Supported to Unknown. A hardware row needs both a backend name and a
  // gpuId; a software row needs the backend name alone.
  if (backend.empty() || (hardware && gpuId.empty())) return ZYLCodecSupportUnknown;
  return ZYLCodecSupportSupported;
}

CodecMatrix parse_matrix_object(const Json& report) noexcept {
  try {
    const Json& cells = report.at("videoCodecMatrix");
    if (!cells.is_array()) return {};
    CodecMatrix matrix;
    matrix.rows.reserve(cells.size());
    // One bad row discards the rows already read: the matrix is whole or not valid.
    for (const Json& row : cells) matrix.rows.push_back(read_row(row));
    // An empty array gets here too and gives a valid matrix without rows.
    matrix.valid = true;
    return matrix;
  } catch (...) {
    return {};
  }
}

CodecMatrix parse_matrix(std::string_view text) noexcept {
  try {
    return parse_matrix_object(platform::parseJson(text));
  } catch (...) {
    return {};
  }
}

bool gstreamer_encoder(std::string_view backend) noexcept {
  constexpr std::array<std::string_view, 4> prefixes{"nv", "nvautogpu", "va", "qsv"};
  constexpr std::array<std::string_view, 3> codecs{"h264", "h265", "av1"};
  constexpr std::string_view suffix = "enc";
  if (!backend.ends_with(suffix)) return false;
  // What is left must be one prefix and one codec with nothing between. "nvh264enc" leaves
  // "nvh264", 2 + 4 characters, and matches; "nvd3d11h264enc" leaves 11 characters and does not,
  // though it starts and ends the same way.
  backend.remove_suffix(suffix.size());
  for (const auto prefix : prefixes)
    for (const auto codec : codecs)
      if (backend.size() == prefix.size() + codec.size() && backend.starts_with(prefix) && backend.ends_with(codec))
        return true;
  return false;
}

// Copies the admitted rows in their original order; decode rows pass under every preference. With
// "auto" and vendor 0x8086, "qsv" rows stay and so does a "mediafoundation" row for H.264, but a
// "mediafoundation" row for HEVC is dropped.
std::vector<Capability> encoder_policy(const std::vector<Capability>& rows, std::string_view preference,
                                       std::uint64_t vendor) {
  const auto admitted = [&](const Capability& row) {
    if (row.decode) return true;
    if (preference == "gstreamer") return row.hardware && gstreamer_encoder(row.backend);
    if (preference == "auto") {
      if (row.backend == expected_backend(vendor)) return true;
      // Intel hosts also encode H.264 through the system's own encoder.
      return vendor == 0x8086 && row.codec == h264 && row.backend == "mediafoundation";
    }
    // Any other preference is taken as a backend name and matched exactly, so a name no encoder
    // row has leaves only decode rows.
    return row.backend == preference;
  };
  std::vector<Capability> kept;
  for (const auto& row : rows)
    if (admitted(row)) kept.push_back(row);
  return kept;
}

// The inverse of codec_number(), except that an unknown number gives an empty view instead of
// throwing. The names are string literals, so the views stay valid.
std::string_view codec_name(std::uint32_t codec) noexcept {
  switch (codec) {
    case h264: return "h264";
    case hevc: return "hevc";
    case av1: return "av1";
    default: return {};
  }
}

// Values other than the two named ones read as Unknown, just as read_row() treats words it does
// not know.
std::string_view support_text(ZYLCodecSupport support) noexcept {
  switch (support) {
    case ZYLCodecSupportSupported: return "Supported";
    case ZYLCodecSupportUnsupported: return "Unsupported";
    default: return "Unknown";
  }
}

}  // namespace zyl::video
