/*
 * Converts a device report to the inventory's payload text and back. On the way out each
 * capability cell becomes one inventory row and each matrix one report. The matrix's rtp flag
 * travels beside the rows because the profile taken from a cell's json() has no rtp key. On the
 * way in that flag is put back into the profile, the rows are reshaped into the JSON a stored
 * matrix has, and the matrix's own from_json does the typed conversion. Pieces that fail the
 * checks made here end in corrupt().
 */
#include "stream-host/codecs/device_report.hpp"

#include <cctype>
#include <limits>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"

namespace zyl::host {
namespace {

using codec::FileError;
using codec::ZYLCodecInventoryRow;
using codec::ZYLDeviceCodecInventory;
using platform::Json;

[[noreturn]] void corrupt() { codec::throwFileError(FileError::fileReadCorruptFile); }

// The cast to unsigned char is needed because std::tolower is undefined for negative char values
// other than EOF.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

ZYLCodecInventoryRow rowOf(const RuntimeCodecCapability& cell) {
  ZYLCodecInventoryRow row;
  row.deviceId = cell.gpuID;
  row.device = cell.gpu;
  row.backend = cell.backend;
  row.operation = std::string(rawValue(cell.operation));
  row.codec = std::string(name(cell.codec));
  row.profile = ZYLDeviceCodecInventory::profile(cell.json());
  row.status = lowerCase(rawValue(cell.support()));
  row.validated = cell.observation.validated;
  row.reason = cell.reason;
  row.hardware = cell.hardware();
  // The status above is the derived support, from which the observation cannot be rebuilt, so the
  // raw number goes along for cellOf to restore.
  row.extensions = Json{{"rawSupport", cell.observation.support}};
  return row;
}

// The stored-form cell of one row of a matrix whose profile object is `profile`.
Json cellOf(const ZYLCodecInventoryRow& row, const Json& profile) {
  // The codec is found by its wire name; a name that matches none leaves this empty and the row is
  // refused below.
  std::optional<RuntimeVideoCodec> codec;
  for (const RuntimeVideoCodec candidate : allRuntimeVideoCodecs) {
    if (name(candidate) == row.codec) codec = candidate;
  }
  const auto rawSupport = row.extensions.find("rawSupport");
  // The end() test comes first so that a missing key is never dereferenced. A negative number, a
  // fraction or 4294967296 is refused here, before the 32-bit field is filled.
  const bool rawSupportValid = rawSupport != row.extensions.end() && rawSupport->is_number_unsigned() &&
                               rawSupport->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
  if (!codec || !row.reason || !row.hardware || !row.validated || !rawSupportValid) corrupt();
  // These keys must stay the ones RuntimeCodecCapability's from_json asks for, "gpuID" and the
  // nested profile included, not those of json().
  return Json{{"gpuID", row.deviceId},
              {"gpu", row.device},
              {"backend", row.backend},
              {"reason", *row.reason},
              {"codec", static_cast<std::uint32_t>(*codec)},
              {"operation", row.operation},
              {"profile", profile},
              {"support", *rawSupport},
              {"validated", *row.validated},
              {"hardware", *row.hardware ? 1 : 0}};
}

RuntimeCodecMatrix matrixOf(const Json& report) {
  const std::vector<ZYLCodecInventoryRow> rows = ZYLCodecInventoryRow::decode(report);
  // The code below takes the profile from rows.front(), which needs at least one row.
  if (rows.empty()) corrupt();
  const Json& extensions = report.at("extensions");
  if (!extensions.is_object() || extensions.size() != 1 || !extensions.contains("rtp") || !extensions["rtp"].is_boolean()) {
    corrupt();
  }
  Json profile = rows.front().profile;
  profile["rtp"] = extensions["rtp"];
  Json cells = Json::array();
  for (const ZYLCodecInventoryRow& row : rows) {
    // Compared with the first row's own profile, not with `profile`, which has gained the rtp key
    // and would match no row.
    if (row.profile != rows.front().profile) corrupt();
    cells.push_back(cellOf(row, profile));
  }
  return Json{{"profile", profile}, {"entries", cells}}.get<RuntimeCodecMatrix>();
}

}  // namespace

std::string DeviceReport::data() const {
  std::vector<Json> reports;
  reports.reserve(matrices.size());
  for (const RuntimeCodecMatrix& matrix : matrices) {
    std::vector<ZYLCodecInventoryRow> rows;
    rows.reserve(matrix.entries.size());
    for (const RuntimeCodecCapability& cell : matrix.entries) rows.push_back(rowOf(cell));
    reports.push_back(ZYLCodecInventoryRow::record(rows, Json{{"rtp", matrix.profile.rtp}}));
  }
  // Starts as an object so that an empty map is written as {} and not as null, which read() would
  // refuse.
  Json map = Json::object();
  for (const auto& [key, value] : h264444) map[key] = value;
  return ZYLDeviceCodecInventory::payload(reports, Json{{"h264444", map}});
}

DeviceReport DeviceReport::read(const std::string& data) {
  const ZYLDeviceCodecInventory::Payload payload = ZYLDeviceCodecInventory::records(data);
  DeviceReport report;
  for (const Json& object : payload.reports) report.matrices.push_back(matrixOf(object));
  const auto map = payload.extensions.find("h264444");
  if (map == payload.extensions.end() || !map->is_object()) corrupt();
  for (const auto& [key, value] : map->items()) {
    if (!value.is_boolean()) corrupt();
    report.h264444[key] = value.get<bool>();
  }
  return report;
}

}  // namespace zyl::host
