/*
 * Chooses the profiles to test, runs the decode and encode tests over them, and converts the
 * results to report text and back. Order carries meaning: the plan completes its decode list last,
 * the run puts all tests of one profile side by side, and the writer merges only neighbours with
 * equal profiles into a record. The reader reverses the writer's changes of spelling and layout,
 * and gives up on the whole report at the first record that does not fit.
 */
#include "stream-core/protocol/device_codec_probe_plan.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"
#include "stream-core/protocol/host_encoder_response.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {
namespace {

using platform::Json;

using codec_number::kH264;
using codec_number::kHEVC;
using codec_number::kAV1;
constexpr std::int64_t kMaximumGridBitrate = 100'000'000;
constexpr std::int64_t kSelectionTwinBitrate = 20'000'000;

// Compares whole profiles, so two that differ only in bitrate are both kept. A repeat leaves the
// first one in its place, which keeps the test order stable.
void appendNew(std::vector<ZYLDeviceCodecProfile>& list, const ZYLDeviceCodecProfile& profile) {
  if (std::find(list.begin(), list.end(), profile) == list.end()) list.push_back(profile);
}

bool contains(const std::vector<ZYLDeviceCodecProfile>& list, const ZYLDeviceCodecProfile& profile) {
  return std::find(list.begin(), list.end(), profile) != list.end();
}

// Four sizes, three frame rates and two latency modes give 24 profiles.
std::vector<ZYLDeviceCodecProfile> decodeGrid() {
  struct Size {
    std::int64_t width, height, baseRate;
  };
  constexpr std::array<Size, 4> sizes{{{1280, 720, 12'000'000},
                                       {1920, 1080, 20'000'000},
                                       {2560, 1440, 45'000'000},
                                       {3840, 2160, 80'000'000}}};
  std::vector<ZYLDeviceCodecProfile> grid;
  for (const auto& size : sizes) {
    for (const std::int64_t fps : {30, 60, 120}) {
      for (const bool lowLatency : {false, true}) {
        // The base rate applies to 60 fps and scales with the frame rate: 1280x720 at 30 fps gets
        // 6,000,000, while 3840x2160 at 120 fps would get 160,000,000 and is held to 100,000,000.
        // The product before the division can pass 32 bits, hence the 64-bit type.
        grid.push_back({.width = size.width, .height = size.height, .fps = fps, .bitDepth = 8,
                        .bitrate = std::min(size.baseRate * fps / 60, kMaximumGridBitrate), .lowLatency = lowLatency,
                        .hdr = false, .chroma444 = false, .maximumFrameDelayCount = 0,
                        .prioritizeEncodingSpeed = true});
      }
    }
  }
  return grid;
}

// Sizes not named here get 20,000,000, from 640x360 up to 3840x2160; so does 1920x1080 at 60 fps.
std::int64_t fixedBitrate(std::int64_t width, std::int64_t height, std::int64_t fps) {
  if (width == 1920 && height == 1080 && fps == 30) return 10'000'000;
  if (width == 1280 && height == 720) return fps == 30 ? 6'000'000 : 12'000'000;
  return 20'000'000;
}

std::vector<ZYLDeviceCodecProfile> encodeList() {
  constexpr std::array<std::pair<std::int64_t, std::int64_t>, 6> sizes{
      {{640, 360}, {854, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};
  const ZYLHostEncoderResponse response = ZYLHostEncoderResponse::balanced;
  std::vector<ZYLDeviceCodecProfile> list;
  for (const auto& [width, height] : sizes) {
    for (const std::int64_t fps : {30, 60}) {
      const ZYLDeviceCodecProfile profile = response.profile(width, height, fps);
      list.push_back(profile);
      // Each size and rate is tested a second time at the fixed bitrate, unless the balanced
      // profile already equals it.
      ZYLDeviceCodecProfile fixed = profile;
      fixed.bitrate = fixedBitrate(width, height, fps);
      appendNew(list, fixed);
    }
  }
  return list;
}

// Of the grid, four profiles pass: 1280x720 and 1920x1080, each at 30 and 60 fps with low latency.
bool takesRtpHighTest(const ZYLDeviceCodecProfile& profile) {
  return profile.lowLatency && profile.width <= 1920 && profile.height <= 1080 && profile.fps <= 60;
}

std::string codecText(std::uint32_t codec) {
  switch (codec) {
    case kH264: return "h264";
    case kHEVC: return "hevc";
    case kAV1: return "av1";
    // An unknown number is written as empty text, which codecNumber does not accept, so such a row
    // cannot be read back.
    default: return "";
  }
}

std::optional<std::uint32_t> codecNumber(const std::string& text) {
  if (text == "h264") return kH264;
  if (text == "hevc") return kHEVC;
  if (text == "av1") return kAV1;
  return std::nullopt;
}

std::string lowered(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each word's first letter upper case, the others lower case.
std::string wordsCapitalised(std::string text) {
  // Undoes lowered() for words written as "Decode" or "Unsupported". Any character that is not a
  // letter starts a new word, so "a-b" becomes "A-B", and a text with inner capitals would not
  // survive the round trip.
  bool wordStart = true;
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return text;
}

const std::array<const char*, 2> kRecordExtensionKeys{"maximumFrameDelayCount", "prioritizeEncodingSpeed"};

// The group must not be empty and must share one profile, since the first result supplies the
// profile for all rows.
Json storedRecord(const std::vector<ZYLDeviceCodecResult>& group) {
  const Json profile = Json::parse(group.front().profile.json().dump());
  Json extensions = Json::object();
  // These two values travel in the record's extensions, and recordResults merges them back into
  // each row's profile. A key added to the list is therefore also required on reading, which makes
  // older reports unreadable.
  for (const char* key : kRecordExtensionKeys) extensions[key] = profile.at(key);
  const Json rowProfile = codec::ZYLDeviceCodecInventory::profile(profile);
  std::vector<codec::ZYLCodecInventoryRow> rows;
  rows.reserve(group.size());
  for (const auto& result : group) {
    Json rowExtensions{{"unavailableEncoderProperties", result.unavailableEncoderProperties}};
    // Written only when present, because readers tell the High-profile rows apart by the presence
    // of this key.
    if (result.rtpH264High) rowExtensions["rtpH264High"] = *result.rtpH264High;
    rows.push_back({.deviceId = "", .device = "", .backend = "VideoToolbox", .operation = lowered(result.operation),
                    .codec = codecText(result.codec), .profile = rowProfile, .status = lowered(result.support),
                    .reason = result.reason, .extensions = std::move(rowExtensions)});
  }
  return codec::ZYLCodecInventoryRow::record(rows, extensions);
}

std::vector<ZYLDeviceCodecResult> recordResults(const Json& record) {
  const Json& extensions = record.at("extensions");
  // Equal size plus presence of each key means exactly these keys and no others.
  bool exactKeys = extensions.is_object() && extensions.size() == kRecordExtensionKeys.size();
  for (const char* key : kRecordExtensionKeys) exactKeys = exactKeys && extensions.contains(key);
  if (!exactKeys) codec::throwFileError(codec::FileError::fileReadCorruptFile);
  std::vector<ZYLDeviceCodecResult> results;
  for (const auto& row : codec::ZYLCodecInventoryRow::decode(record)) {
    const auto codec = codecNumber(row.codec);
    if (!codec || !row.reason || !row.extensions.is_object()) codec::throwFileError(codec::FileError::fileReadCorruptFile);
    Json profile = row.profile;
    for (const auto& [key, value] : extensions.items()) profile[key] = value;
    // Starting from the row's extensions brings back the unavailable properties and the High mark;
    // the fields set below win over equal names.
    Json object = row.extensions;
    object["codec"] = *codec;
    object["operation"] = wordsCapitalised(row.operation);
    object["support"] = wordsCapitalised(row.status);
    object["reason"] = *row.reason;
    object["profile"] = std::move(profile);
    auto result = ZYLDeviceCodecResult::fromJson(object);
    if (!result) codec::throwFileError(codec::FileError::fileReadCorruptFile);
    results.push_back(std::move(*result));
  }
  return results;
}

}  // namespace

DeviceCodecPlan deviceCodecPlan(const std::optional<ZYLDeviceCodecProfile>& selected) {
  DeviceCodecPlan plan{decodeGrid(), encodeList()};
  if (selected) {
    appendNew(plan.decodeProfiles, selected->decoderProfile());
    appendNew(plan.encodeProfiles, *selected);
    // The selection is also tested at 20,000,000; if that is already its bitrate, the twin is a
    // repeat and is dropped.
    ZYLDeviceCodecProfile twin = *selected;
    twin.bitrate = kSelectionTwinBitrate;
    appendNew(plan.encodeProfiles, twin);
  }
  // Must follow the additions above, so that the selection and its twin also get their decode
  // forms tested.
  for (const auto& profile : plan.encodeProfiles) appendNew(plan.decodeProfiles, profile.decoderProfile());
  return plan;
}

std::vector<ZYLDeviceCodecResult> runDeviceCodecPlan(const ZYLDeviceCodecCapabilities::Probes& probes,
                                                     const std::optional<ZYLDeviceCodecProfile>& selected) {
  const DeviceCodecPlan plan = deviceCodecPlan(selected);
  std::vector<ZYLDeviceCodecResult> results;
  // Six tests per profile, so the 24 grid profiles alone give 144 results.
  for (const auto& profile : plan.decodeProfiles) {
    for (const std::uint32_t codec : {kH264, kHEVC, kAV1}) {
      results.push_back(probes.decode(codec, profile, false));
      results.push_back(probes.encode(codec, profile));
    }
  }
  for (const auto& profile : plan.decodeProfiles) {
    if (takesRtpHighTest(profile)) results.push_back(probes.decode(kH264, profile, true));
  }
  for (const auto& profile : plan.encodeProfiles) {
    // The first loop has already run the encode tests of a profile found in the decode list. The
    // others get H.264 and HEVC only.
    if (contains(plan.decodeProfiles, profile)) continue;
    results.push_back(probes.encode(kH264, profile));
    results.push_back(probes.encode(kHEVC, profile));
  }
  return results;
}

std::string storedDeviceCodecData(const std::vector<ZYLDeviceCodecResult>& results) {
  std::vector<Json> records;
  std::vector<ZYLDeviceCodecResult> group;
  for (const auto& result : results) {
    // Only neighbours are compared: results with profiles A, A, B, A make three records.
    if (!group.empty() && !(group.back().profile == result.profile)) {
      records.push_back(storedRecord(group));
      group.clear();
    }
    group.push_back(result);
  }
  // No later result closes the last group, so it is written here; empty input gives a payload
  // without records.
  if (!group.empty()) records.push_back(storedRecord(group));
  return codec::ZYLDeviceCodecInventory::payload(records, Json::object());
}

std::vector<ZYLDeviceCodecResult> storedDeviceCodecResults(const std::string& report) {
  std::vector<ZYLDeviceCodecResult> results;
  for (const auto& record : codec::ZYLDeviceCodecInventory::records(report).reports) {
    auto part = recordResults(record);
    // Appending record by record restores the order in which the results were stored.
    results.insert(results.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return results;
}

}  // namespace zyl::core
