#pragma once
// One codec probe result and the nested report object the device codec
// inventory stores. record() groups rows by device, backend, operation and
// codec; decode() checks such an object strictly and gives the rows back.
// Pure functions over JSON values; numbers and booleans are never mixed up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace zyl::codec {

using platform::Json;

struct ZYLCodecInventoryRow {
  std::string deviceId;
  std::string device;
  std::string backend;
  std::string operation;  // "encode" or "decode"
  std::string codec;      // "h264", "hevc" or "av1"
  Json profile = Json::object();  // profile keys; "bitrate" in bits per second
  std::string status;             // "supported", "unsupported" or "unknown"
  std::optional<std::uint32_t> validated{};
  std::optional<std::string> reason{};
  std::optional<bool> hardware{};
  Json extensions = Json::object();

  friend bool operator==(const ZYLCodecInventoryRow&, const ZYLCodecInventoryRow&) = default;

  // The report object {"report": body, "extensions": extensions}. Throws
  // std::system_error FileError::fileWriteInvalidFileName when a row's
  // profile has no usable "bitrate".
  static Json record(const std::vector<ZYLCodecInventoryRow>& rows, const Json& extensions);

  // The rows of a report object sorted by their order. Throws
  // std::system_error FileError::fileReadCorruptFile on any broken rule.
  static std::vector<ZYLCodecInventoryRow> decode(const Json& report);
};

}  // namespace zyl::codec
