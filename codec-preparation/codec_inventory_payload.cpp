// The payload a probe hands to the device codec inventory: encoding,
// checking and the profile filter.
#include <array>
#include <string_view>

#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"

namespace zyl::codec {
namespace {

constexpr std::size_t kMaximumReports = 256;
// The same eight keys that ZYLCodecInventoryRow::decode puts into a row's profile.
constexpr std::array<std::string_view, 8> kProfileKeys = {"width",      "height", "fps", "bitDepth",
                                                          "bitrate",    "lowLatency", "hdr", "chroma444"};

}  // namespace

std::string ZYLDeviceCodecInventory::payload(const std::vector<Json>& reports, const Json& extensions) {
  return platform::writeJsonSorted(Json{{"reports", reports}, {"extensions", extensions}});
}

ZYLDeviceCodecInventory::Payload ZYLDeviceCodecInventory::records(const std::string& bytes) {
  const Json parsed = platform::parseJson(bytes);
  // With exactly two members, and both names looked up below, no third key gets through.
  if (!parsed.is_object() || parsed.size() != 2) throwFileError(FileError::fileReadCorruptFile);
  const auto reports = parsed.find("reports");
  const auto extensions = parsed.find("extensions");
  if (reports == parsed.end() || !reports->is_array() || reports->size() > kMaximumReports ||
      extensions == parsed.end() || !extensions->is_object())
    throwFileError(FileError::fileReadCorruptFile);
  for (const Json& report : *reports)
    if (!report.is_object()) throwFileError(FileError::fileReadCorruptFile);
  // Decoded only for its checks: a bad report throws, while the rows are dropped and the reports
  // go back to the caller as JSON.
  for (const Json& report : *reports) ZYLCodecInventoryRow::decode(report);
  return Payload{reports->get<std::vector<Json>>(), *extensions};
}

// Copies the known keys that are present and drops the rest. Values are not checked and a missing
// key is not filled in; anything but an object gives an empty object.
Json ZYLDeviceCodecInventory::profile(const Json& object) {
  Json kept = Json::object();
  if (!object.is_object()) return kept;
  for (std::string_view key : kProfileKeys)
    if (const auto found = object.find(key); found != object.end()) kept[std::string(key)] = *found;
  return kept;
}

}  // namespace zyl::codec
