#include "smart-bridge/route/device_reader.hpp"

#include <string>
#include <vector>

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

constexpr std::size_t kTextLimit = 160;

bool flag(const Json& object, std::string_view key) { return object.at(key).get<bool>(); }

}  // namespace

Device device(const Json& json) {
  Device read;
  read.id = bounded(json, "id", kTextLimit);
  read.label = bounded(json, "label", kTextLimit);
  read.platform = bounded(json, "platform", kTextLimit);
  read.kind = bounded(json, "kind", kTextLimit);
  read.fingerprint = bounded(json, "fingerprint", 64);
  read.online = flag(json, "online");
  read.internet_enabled = flag(json, "internet_enabled");
  read.internet_allowed = flag(json, "internet_allowed");

  const Json& native = json.at("native_capabilities");
  const auto transport = static_cast<std::int32_t>(contract::transport);
  read.transport_version = integer(native, "transport_version", transport, transport);
  read.native_role = bounded(native, "native_role", kTextLimit);
  read.native_id = bounded(native, "native_id", 128);
  read.host_initiated_requests = flag(native, "host_initiated_requests");
  read.transport_engines = native.at("transport_engines").get<std::vector<std::string>>();
  return read;
}

}  // namespace zyl::internet::pilot
