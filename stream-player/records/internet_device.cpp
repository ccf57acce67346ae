/*
 * Converts internet devices between JSON and the struct. Decoding runs through small typed readers
 * that share member() for the lookup and throw at the first member that is missing or mistyped, so
 * a device is returned complete or not at all. json() writes the same keys back.
 */
#include "stream-player/records/internet_device.hpp"

#include <cmath>
#include <cstdint>

namespace zyl::player {
namespace {

using platform::Json;

// The returned reference points into `object`, so it must not outlive it.
const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw platform::JsonError("an internet device is not an object");
  const auto found = object.find(key);
  if (found == object.end()) throw platform::JsonError(std::string("an internet device lacks \"") + key + "\"");
  return *found;
}

[[noreturn]] void mistyped(const char* key) {
  throw platform::JsonError(std::string("an internet device's \"") + key + "\" has the wrong type");
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) mistyped(key);
  return value.get<std::string>();
}

bool flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) mistyped(key);
  return value.get<bool>();
}

// A whole number, also when written with a zero fraction ("12.0").
int whole(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The range test is negated so that NaN, which fails both comparisons, is refused too. It runs
    // before the cast, which is undefined for a value outside int. 12.0 passes; 12.5 is refused
    // because trunc() gives 12.
    if (!(number >= INT32_MIN && number <= INT32_MAX) || std::trunc(number) != number) mistyped(key);
    return static_cast<int>(number);
  }
  if (!value.is_number_integer()) mistyped(key);
  // Read at 64 bits so that the range is tested before narrowing: 2147483648 is one past the top
  // and is refused.
  const auto number = value.get<std::int64_t>();
  if (number < INT32_MIN || number > INT32_MAX) mistyped(key);
  return static_cast<int>(number);
}

// Keeps order and duplicates; an empty array gives an empty list.
std::vector<std::string> texts(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_array()) mistyped(key);
  std::vector<std::string> list;
  for (const Json& entry : value) {
    if (!entry.is_string()) mistyped(key);
    list.push_back(entry.get<std::string>());
  }
  return list;
}

}  // namespace

InternetDevice InternetDevice::decode(const Json& object) {
  InternetDevice device;
  device.id = text(object, "id");
  device.label = text(object, "label");
  device.platform = text(object, "platform");
  device.kind = text(object, "kind");
  device.fingerprint = text(object, "fingerprint");
  device.internetEnabled = flag(object, "internet_enabled");
  device.internetAllowed = flag(object, "internet_allowed");
  device.online = flag(object, "online");
  // The readers above have already proved that `object` is an object. Missing and null both leave
  // the optional empty, but any other value must be complete: {} throws because it lacks
  // "transport_version".
  const auto found = object.find("native_capabilities");
  if (found != object.end() && !found->is_null()) {
    const Json& offered = *found;
    device.nativeCapabilities = Capabilities{whole(offered, "transport_version"), text(offered, "native_role"),
                                             text(offered, "native_id"), texts(offered, "transport_engines"),
                                             flag(offered, "host_initiated_requests")};
  }
  return device;
}

// An empty array gives an empty list; a throw from decode() discards the devices read so far.
std::vector<InternetDevice> InternetDevice::decodeList(const Json& array) {
  if (!array.is_array()) throw platform::JsonError("an internet device list is not an array");
  std::vector<InternetDevice> devices;
  devices.reserve(array.size());
  for (const Json& entry : array) devices.push_back(decode(entry));
  return devices;
}

// The keys must stay in step with decode(), which has to read this form back to an equal device.
// Unknown keys are not kept, and a 12.0 that was decoded is written as 12.
Json InternetDevice::json() const {
  Json object{{"id", id},
              {"label", label},
              {"platform", platform},
              {"kind", kind},
              {"fingerprint", fingerprint},
              {"internet_enabled", internetEnabled},
              {"internet_allowed", internetAllowed},
              {"online", online}};
  if (nativeCapabilities) {
    object["native_capabilities"] = Json{{"transport_version", nativeCapabilities->transportVersion},
                                         {"native_role", nativeCapabilities->nativeRole},
                                         {"native_id", nativeCapabilities->nativeID},
                                         {"transport_engines", nativeCapabilities->transportEngines},
                                         {"host_initiated_requests", nativeCapabilities->hostInitiatedRequests}};
  }
  return object;
}

}  // namespace zyl::player
