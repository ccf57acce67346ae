#include "smart-bridge/records/device.hpp"

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

// With "transport_version" 12 the capabilities must be whole, else the
// observation fails.
void readCapabilities(const Json& capabilities, Device& device) {
  device.native_role = bounded(capabilities, "native_role", 160);
  if (device.native_role != "host" && device.native_role != "player") throw Error(false);
  device.native_id = bounded(capabilities, "native_id", 128);
  if (device.kind != device.native_role && device.kind != "both") throw Error(false);
  device.transport_version = 12;
  const auto requests = capabilities.find("host_initiated_requests");
  if (requests == capabilities.end() || !requests->is_boolean()) throw Error(false);
  device.host_initiated_requests = requests->get<bool>();
  const auto engines = capabilities.find("transport_engines");
  if (engines == capabilities.end() || !engines->is_array() || engines->size() != 1 ||
      (*engines)[0] != "libwebrtc")
    throw Error(false);
  device.transport_engines = {"libwebrtc"};
}

}  // namespace

Device parse_device_record(const Json& json, std::set<std::string>& seen_ids) {
  Device device;
  device.id = bounded(json, "id", 160);
  device.label = bounded(json, "label", 160);
  device.platform = bounded(json, "platform", 160);
  device.kind = bounded(json, "kind", 160);
  device.fingerprint = bounded(json, "fingerprint", 64);
  device.online = json.at("online").get<bool>();
  device.internet_enabled = json.at("internet_enabled").get<bool>();
  device.internet_allowed = json.at("internet_allowed").get<bool>();

  if (!uuid(device.id) || seen_ids.contains(device.id)) throw Error(false);

  const auto capabilities = json.find("native_capabilities");
  if (capabilities != json.end() && !capabilities->is_null()) {
    const Json& version = capabilities->at("transport_version");
    if (version.is_number_integer() && version == 12) readCapabilities(*capabilities, device);
  }

  seen_ids.insert(device.id);
  return device;
}

Json device_json(const Device& device) {
  return Json{{"id", device.id},
              {"label", device.label},
              {"platform", device.platform},
              {"kind", device.kind},
              {"fingerprint", device.fingerprint},
              {"online", device.online},
              {"internet_enabled", device.internet_enabled},
              {"internet_allowed", device.internet_allowed},
              {"native_capabilities",
               {{"transport_version", device.transport_version},
                {"native_role", device.native_role},
                {"native_id", device.native_id},
                {"transport_engines", device.transport_engines},
                {"host_initiated_requests", device.host_initiated_requests}}}};
}

}  // namespace zyl::internet
