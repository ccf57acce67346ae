/*
 * Writes a receiver's decode evidence as JSON and reads it back strictly. parse goes from cheap to
 * costly: member names, row count, row shapes, total size, then the values, and it decodes rows
 * last. One bad row discards the whole evidence, so a caller never gets a partial list.
 */
#include "stream-core/protocol/ios_receiver_evidence.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace zyl::core {
namespace {

using platform::Json;

constexpr std::array<std::string_view, 4> kSelectedCodecs = {"auto", "h264", "hevc", "av1"};

// Equal counts plus every name present leave no room for an unknown member.
bool hasExactKeys(const Json& object, std::initializer_list<const char*> keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  for (const char* key : keys)
    if (!object.contains(key)) return false;
  return true;
}

// The shape of one published row, before it is decoded.
bool rowShapeFits(const Json& row) {
  if (!hasExactKeys(row, {"codec", "operation", "support", "reason", "profile", "unavailableEncoderProperties"}))
    return false;
  const auto& properties = row.at("unavailableEncoderProperties");
  return row.at("profile").is_object() && row.at("profile").size() == 10 && properties.is_array() &&
         properties.empty();
}

// Tests what the shape test cannot see, so it runs on the decoded row. Codec 1 is refused although
// a hello admits it.
bool rowValuesFit(const ZYLDeviceCodecResult& row) {
  return row.operation == "Decode" && row.codec >= 2 && row.codec <= 4 &&
         (row.support == "Supported" || row.support == "Unsupported") &&
         row.reason.size() <= ZYLIOSReceiverEvidence::kMaximumReasonBytes;
}

}  // namespace

Json ZYLIOSReceiverEvidence::json() const {
  Json list = Json::array();
  for (const auto& row : rows) {
    auto object = row.json();
    // rowShapeFits accepts exactly six members; with this one left in, the reader would refuse the
    // row as having a seventh.
    object.erase("rtpH264High");
    list.push_back(std::move(object));
  }
  Json object{{"version", version}, {"generation", generation}, {"rows", std::move(list)}, {"selectedCodec", selectedCodec}};
  try {
    platform::writeJsonSorted(object);
  } catch (const platform::JsonError&) {
    return Json::object();
  }
  return object;
}

std::optional<ZYLIOSReceiverEvidence> ZYLIOSReceiverEvidence::parse(const std::optional<Json>& value) {
  if (!value || !hasExactKeys(*value, {"version", "generation", "rows", "selectedCodec"})) return std::nullopt;
  const auto& rows = value->at("rows");
  // The count is capped before any loop over the rows: 4096 pass, 4097 do not.
  if (!rows.is_array() || rows.size() > kMaximumRows) return std::nullopt;
  for (const auto& row : rows)
    if (!rowShapeFits(row)) return std::nullopt;
  try {
    // The size is measured on the rewritten text, so the sender's spacing does not count. Text the
    // writer refuses also ends here, which is why generation is later checked for length only.
    if (platform::writeJsonSorted(*value).size() > kMaximumJSONBytes) return std::nullopt;
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }

  ZYLIOSReceiverEvidence evidence;
  const auto& version = value->at("version");
  // The integer test comes before the conversion, so a version of 1.0 or "1" is refused, not
  // converted.
  if (!version.is_number_integer() || version.get<std::int64_t>() != 1) return std::nullopt;
  const auto& generation = value->at("generation");
  const auto& selectedCodec = value->at("selectedCodec");
  if (!generation.is_string() || !selectedCodec.is_string()) return std::nullopt;
  evidence.generation = generation.get<std::string>();
  evidence.selectedCodec = selectedCodec.get<std::string>();
  if (evidence.generation.empty() || evidence.generation.size() > kMaximumGenerationBytes) return std::nullopt;
  if (std::find(kSelectedCodecs.begin(), kSelectedCodecs.end(), evidence.selectedCodec) == kSelectedCodecs.end())
    return std::nullopt;
  evidence.rows.reserve(rows.size());
  for (const auto& object : rows) {
    auto row = ZYLDeviceCodecResult::fromJson(object);
    // A row that does not decode and a row with values out of range end the same way, with no
    // evidence at all.
    if (!row || !rowValuesFit(*row)) return std::nullopt;
    evidence.rows.push_back(std::move(*row));
  }
  return evidence;
}

}  // namespace zyl::core
