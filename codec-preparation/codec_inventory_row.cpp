/*
 * Converts between a flat list of codec rows and a nested report: devices, then backends,
 * operations and codecs, with one leaf per row at the bottom. record() groups the rows and writes
 * each row's position into its leaf as "order"; decode() walks the same tree, collects the leaves
 * with that number and sorts by it, so the flat order survives the grouping. An unexpected member
 * count, a wrong type or a repeated order makes decode() throw through corrupt(), with no partial
 * list returned. The two must change together, since decode() expects the member counts that
 * record() writes.
 */
#include "codec-preparation/codec_inventory_row.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "codec-preparation/file_error.hpp"

namespace zyl::codec {
namespace {

constexpr std::size_t kMaximumDevices = 256;
constexpr std::size_t kMaximumLeavesPerCodec = 256;
constexpr double kMaximumUInt32 = 4294967295.0;
// Dividing by 1,000,000 for the report and multiplying back may miss a whole number slightly.
// Doubles near 4,294,967,295 lie about 0.0000005 apart, so this leaves room for a rounding error
// of that step.
constexpr double kBitrateTolerance = 0.000001;

[[noreturn]] void corrupt() { throwFileError(FileError::fileReadCorruptFile); }

// A finite JSON number (true and false are not numbers), or none.
std::optional<double> number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double result = value->get<double>();
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

// The pointer leads into `object` and holds only until that member is erased.
const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A number 0 to 4,294,967,295 equal to its own rounding.
std::optional<std::uint32_t> unsigned32(const Json* value) {
  const auto read = number(value);
  // The range is tested before the cast, which is undefined for a double that does not fit. 60.0
  // passes, 59.94 does not.
  if (!read || *read < 0 || *read > kMaximumUInt32 || *read != std::round(*read)) return std::nullopt;
  return static_cast<std::uint32_t>(*read);
}

bool isText(const Json* value) { return value != nullptr && value->is_string(); }

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// Position of the first object whose `key` is the text `value`; appends
// {key: value} when there is none.
std::size_t index(Json& list, std::string_view key, const std::string& value) {
  for (std::size_t position = 0; position < list.size(); ++position) {
    const Json* found = member(list[position], key);
    if (isText(found) && found->get_ref<const std::string&>() == value) return position;
  }
  list.push_back(Json{{std::string(key), value}});
  return list.size() - 1;
}

// Holds references only: it is built and used within one step of decode()'s codec loop, while the
// report and the key it names are alive.
struct LeafSource {
  const std::string& deviceId;
  const std::string& device;
  const std::string& backend;
  const std::string& operation;
  const std::string& codec;
};

std::pair<std::uint32_t, ZYLCodecInventoryRow> decodeLeaf(const Json& leaf, const LeafSource& source) {
  // The 13 members are those read below; with the count fixed and each one required, an unknown
  // key cannot slip in.
  if (!leaf.is_object() || leaf.size() != 13) corrupt();
  const auto bitrateMbps = number(member(leaf, "bitrateMbps"));
  if (!bitrateMbps) corrupt();

  const Json* status = member(leaf, "status");
  if (!isText(status) || !isOneOf(status->get<std::string>(), {"supported", "unsupported", "unknown"})) corrupt();

  const Json* reason = member(leaf, "reason");
  if (reason == nullptr || !(reason->is_null() || reason->is_string())) corrupt();
  const Json* hardware = member(leaf, "hardware");
  if (hardware == nullptr || !(hardware->is_null() || hardware->is_boolean())) corrupt();

  const Json* extensionsMember = member(leaf, "extensions");
  if (extensionsMember == nullptr || !extensionsMember->is_object()) corrupt();
  Json extensions = *extensionsMember;
  const auto order = unsigned32(member(extensions, "order"));
  if (!order) corrupt();
  // The order moves to the returned pair; record() writes a new one from the row's position.
  extensions.erase("order");
  std::string device = source.device;
  // A label here is the row's own device name, which record() stores when it differs from the
  // entry's. It is copied out before the erase that destroys it.
  if (const Json* label = member(extensions, "deviceLabel")) {
    if (!label->is_string()) corrupt();
    device = label->get<std::string>();
    extensions.erase("deviceLabel");
  }

  const double bitrate = *bitrateMbps * 1'000'000.0;
  const double rounded = std::round(bitrate);
  // 2.5 Mbps gives 2,500,000 and passes; 0.0000015 gives 1.5 and is refused. What passes rounds to
  // a whole number from 0 to 4,294,967,295.
  if (bitrate < 0 || bitrate > kMaximumUInt32 + kBitrateTolerance || std::fabs(bitrate - rounded) > kBitrateTolerance)
    corrupt();
  Json profile = Json::object();
  profile["bitrate"] = static_cast<std::uint64_t>(rounded);

  const Json* validatedMember = member(leaf, "validated");
  if (validatedMember == nullptr) corrupt();
  std::optional<std::uint32_t> validated;
  // Null means no value and is kept as such; a missing member was refused above.
  if (!validatedMember->is_null()) {
    validated = unsigned32(validatedMember);
    if (!validated) corrupt();
  }

  for (const char* key : {"width", "height", "fps", "bitDepth"}) {
    const Json* value = member(leaf, key);
    if (!unsigned32(value)) corrupt();
    // The JSON value itself is kept, not the converted integer.
    profile[key] = *value;
  }
  for (const char* key : {"lowLatency", "hdr", "chroma444"}) {
    const Json* value = member(leaf, key);
    if (value == nullptr || !value->is_boolean()) corrupt();
    profile[key] = *value;
  }

  ZYLCodecInventoryRow row{
      .deviceId = source.deviceId,
      .device = std::move(device),
      .backend = source.backend,
      .operation = source.operation,
      .codec = source.codec,
      .profile = std::move(profile),
      .status = status->get<std::string>(),
      .validated = validated,
      .reason = reason->is_null() ? std::nullopt : std::optional<std::string>(reason->get<std::string>()),
      .hardware = hardware->is_null() ? std::nullopt : std::optional<bool>(hardware->get<bool>()),
      .extensions = std::move(extensions),
  };
  return {*order, std::move(row)};
}

const Json& arrayOfObjects(const Json* value) {
  if (value == nullptr || !value->is_array()) corrupt();
  for (const Json& element : *value)
    if (!element.is_object()) corrupt();
  return *value;
}

const std::string& text(const Json* value) {
  if (!isText(value)) corrupt();
  return value->get_ref<const std::string&>();
}

}  // namespace

Json ZYLCodecInventoryRow::record(const std::vector<ZYLCodecInventoryRow>& rows, const Json& extensions) {
  Json devices = Json::array();
  for (std::size_t position = 0; position < rows.size(); ++position) {
    const ZYLCodecInventoryRow& row = rows[position];

    Json leaf = row.profile.is_object() ? row.profile : Json::object();
    const Json* removed = member(leaf, "bitrate");
    const auto bitrate = number(removed);
    // Every leaf needs bitrateMbps, so one row without a finite bitrate stops the whole report.
    if (!bitrate) throwFileError(FileError::fileWriteInvalidFileName);
    leaf.erase("bitrate");

    // index() may append to `devices` and so move its elements; the reference is taken after that
    // and used only until the next row.
    Json& deviceEntry = devices[index(devices, "deviceId", row.deviceId)];
    // The first row with an id names the device. If a later row with the same id says "B" where
    // the entry says "A", its leaf carries deviceLabel "B" and decode() gives it that name back.
    if (!deviceEntry.contains("device")) deviceEntry["device"] = row.device;

    Json leafExtensions = row.extensions.is_object() ? row.extensions : Json::object();
    leafExtensions["order"] = static_cast<std::uint64_t>(position);
    const Json& entryDevice = deviceEntry["device"];
    if (!entryDevice.is_string() || entryDevice.get_ref<const std::string&>() != row.device)
      leafExtensions["deviceLabel"] = row.device;

    leaf["bitrateMbps"] = *bitrate / 1'000'000.0;
    leaf["status"] = row.status;
    // Absent values are written as null rather than left out, since decode() counts 13 members in
    // each leaf.
    leaf["validated"] = row.validated ? Json(*row.validated) : Json(nullptr);
    leaf["reason"] = row.reason ? Json(*row.reason) : Json(nullptr);
    leaf["hardware"] = row.hardware ? Json(*row.hardware) : Json(nullptr);
    leaf["extensions"] = std::move(leafExtensions);

    // operator[] adds a null member when the entry is new, and the next line turns it into an
    // array. The levels below work the same way, with an object for the codecs.
    Json& backends = deviceEntry["backends"];
    if (!backends.is_array()) backends = Json::array();
    Json& backendEntry = backends[index(backends, "backend", row.backend)];
    Json& operations = backendEntry["operations"];
    if (!operations.is_array()) operations = Json::array();
    Json& operationEntry = operations[index(operations, "operation", row.operation)];
    Json& codecs = operationEntry["codecs"];
    if (!codecs.is_object()) codecs = Json::object();
    Json& leaves = codecs[row.codec];
    if (!leaves.is_array()) leaves = Json::array();
    leaves.push_back(std::move(leaf));
  }

  // decode() demands exactly these six members, with "deep" and true as they stand here.
  Json body = {
      {"probingType", "deep"}, {"devices", std::move(devices)}, {"status", ""},
      {"message", ""},         {"probeComplete", true},         {"extensions", Json::object()},
  };
  return Json{{"report", std::move(body)}, {"extensions", extensions}};
}

std::vector<ZYLCodecInventoryRow> ZYLCodecInventoryRow::decode(const Json& report) {
  if (!report.is_object() || report.size() != 2) corrupt();
  const Json* outerExtensions = member(report, "extensions");
  if (outerExtensions == nullptr || !outerExtensions->is_object()) corrupt();
  const Json* body = member(report, "report");
  if (body == nullptr || !body->is_object() || body->size() != 6) corrupt();

  if (text(member(*body, "probingType")) != "deep") corrupt();
  const Json* complete = member(*body, "probeComplete");
  if (complete == nullptr || !complete->is_boolean() || !complete->get<bool>()) corrupt();
  // Called for the type check alone; the texts are not kept.
  text(member(*body, "status"));
  text(member(*body, "message"));
  const Json* bodyExtensions = member(*body, "extensions");
  if (bodyExtensions == nullptr || !bodyExtensions->is_object()) corrupt();
  const Json& devices = arrayOfObjects(member(*body, "devices"));
  if (devices.size() > kMaximumDevices) corrupt();

  std::vector<std::pair<std::uint32_t, ZYLCodecInventoryRow>> found;
  for (const Json& deviceEntry : devices) {
    if (deviceEntry.size() != 3) corrupt();
    const std::string& deviceId = text(member(deviceEntry, "deviceId"));
    const std::string& device = text(member(deviceEntry, "device"));
    for (const Json& backendEntry : arrayOfObjects(member(deviceEntry, "backends"))) {
      if (backendEntry.size() != 2) corrupt();
      const std::string& backend = text(member(backendEntry, "backend"));
      for (const Json& operationEntry : arrayOfObjects(member(backendEntry, "operations"))) {
        if (operationEntry.size() != 2) corrupt();
        const std::string& operation = text(member(operationEntry, "operation"));
        if (!isOneOf(operation, {"encode", "decode"})) corrupt();
        const Json* codecs = member(operationEntry, "codecs");
        if (codecs == nullptr || !codecs->is_object()) corrupt();
        for (const auto& [codec, leaves] : codecs->items()) {
          arrayOfObjects(&leaves);
          if (!isOneOf(codec, {"h264", "hevc", "av1"}) || leaves.size() > kMaximumLeavesPerCodec) corrupt();
          const LeafSource source{deviceId, device, backend, operation, codec};
          for (const Json& leaf : leaves) found.push_back(decodeLeaf(leaf, source));
        }
      }
    }
  }

  // A report without a single leaf is refused, even if its devices are well formed.
  if (found.empty()) corrupt();
  // Sorting puts equal orders side by side, so one pass over neighbours finds duplicates. Gaps are
  // accepted: 7, 0, 3 becomes 0, 3, 7.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < found.size(); ++i)
    if (found[i - 1].first == found[i].first) corrupt();

  std::vector<ZYLCodecInventoryRow> rows;
  rows.reserve(found.size());
  for (auto& [order, row] : found) rows.push_back(std::move(row));
  return rows;
}

}  // namespace zyl::codec
