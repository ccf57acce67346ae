/*
 * Converts trust records between their external JSON, where the masks are flag objects, the keyed
 * form with integer masks, and the struct. parse runs the engine's record check first, turns both
 * flag objects into integers and passes the result to fromKeyed; json goes the other way through
 * keyed. The helpers in the unnamed namespace check types for fromKeyed and throw Failure, while
 * the mask conversion throws its own ValidationError.
 */
#include "stream-host/secure-control/local_record.hpp"

#include <limits>

#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/impl/local_checks.hpp"

namespace zyl::host {

using platform::Json;
using smart::DesktopWire::Failure;

namespace ZYLLocalInputFlags {

Json json(int mask) {
  if (mask < 0 || mask > 15) throw ValidationError::invalid();
  Json flags = Json::object();
  // Bit n belongs to fields[n]: mask 5 gives mouse and gamepad true, keyboard and touchScreen
  // false.
  for (std::size_t bit = 0; bit < fields.size(); ++bit) flags[std::string(fields[bit])] = (mask & (1 << bit)) != 0;
  return flags;
}

int mask(const Json& value) {
  // The size test and the lookup of every field below together exclude unknown keys: four members,
  // all four names found, leaves no room for another.
  if (!value.is_object() || value.size() != fields.size()) throw ValidationError::invalid();
  int mask = 0;
  for (std::size_t bit = 0; bit < fields.size(); ++bit) {
    const auto found = value.find(fields[bit]);
    if (found == value.end() || !found->is_boolean()) throw ValidationError::invalid();
    if (found->get<bool>()) mask |= 1 << bit;
  }
  return mask;
}

}  // namespace ZYLLocalInputFlags

namespace {

// Turns a missing key into Failure, so the typed readers below only test the type. The reference
// is valid only as long as the object.
const Json& member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw Failure::invalid();
  return *found;
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw Failure::invalid();
  return value.get<std::string>();
}

bool boolean(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) throw Failure::invalid();
  return value.get<bool>();
}

std::int64_t integer(const Json& object, const char* key, std::int64_t low, std::int64_t high) {
  const Json& value = member(object, key);
  // Unsigned values are compared as unsigned, because one above the signed 64-bit maximum would
  // turn negative in a cast. This branch tests only the upper bound; both callers pass a negative
  // low.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high))
    return value.get<std::int64_t>();
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= low &&
      value.get<std::int64_t>() <= high)
    return value.get<std::int64_t>();
  throw Failure::invalid();
}

int mask(const Json& object, const char* key) {
  // The int limits only keep the cast from losing bits. A mask of 16 passes here and is refused
  // when json() writes the record.
  return static_cast<int>(integer(object, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ZYLLocalRecord ZYLLocalRecord::parse(const Json& object) {
  Json canonical = impl::localCheck(impl::LocalCheck::record, object);
  if (!canonical.is_object()) throw Failure::invalid();
  // fromKeyed expects integers, so both flag objects must be replaced before the call.
  canonical["inputDevices"] = ZYLLocalInputFlags::mask(canonical["inputDevices"]);
  canonical["availableInputs"] = ZYLLocalInputFlags::mask(canonical["availableInputs"]);
  return fromKeyed(canonical);
}

Json ZYLLocalRecord::json() const {
  Json object = smart::ZYLSmartJSON::object(smart::ZYLSmartJSON::written(keyed()));
  object["inputDevices"] = ZYLLocalInputFlags::json(inputDevices);
  object["availableInputs"] = ZYLLocalInputFlags::json(availableInputs);
  return object;
}

// fromKeyed reads the same names and needs every one, so a field has to be added or renamed in
// both.
Json ZYLLocalRecord::keyed() const {
  return Json{{"version", version},
              {"id", id},
              {"key", key},
              {"name", name},
              {"address", address},
              {"platform", platform},
              {"peerRole", peerRole},
              {"localRole", localRole},
              {"pairId", pairId},
              {"revision", revision},
              {"inputDevices", inputDevices},
              {"autoJoin", autoJoin},
              {"revoked", revoked},
              {"remoteRevision", remoteRevision},
              {"availableInputs", availableInputs},
              {"epoch", epoch}};
}

ZYLLocalRecord ZYLLocalRecord::fromKeyed(const Json& object) {
  if (!object.is_object()) throw Failure::invalid();
  ZYLLocalRecord record;
  // Any 64-bit version is taken; it is not compared with kVersion here.
  record.version = integer(object, "version", std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
  record.id = text(object, "id");
  record.key = text(object, "key");
  record.name = text(object, "name");
  record.address = text(object, "address");
  record.platform = text(object, "platform");
  record.peerRole = text(object, "peerRole");
  record.localRole = text(object, "localRole");
  record.pairId = text(object, "pairId");
  record.revision = text(object, "revision");
  record.inputDevices = mask(object, "inputDevices");
  record.autoJoin = boolean(object, "autoJoin");
  record.revoked = boolean(object, "revoked");
  record.remoteRevision = text(object, "remoteRevision");
  record.availableInputs = mask(object, "availableInputs");
  record.epoch = text(object, "epoch");
  return record;
}

}  // namespace zyl::host
