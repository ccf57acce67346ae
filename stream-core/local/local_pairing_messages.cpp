/*
 * Turns one request line into a checked Request and builds the JSON line that answers it. check()
 * parses the line, reads the members needed to choose the rules, asks accepts() whether this
 * receiver takes the command, compares the member names with allowedKeys(), and last compares the
 * values that tie the request to this receiver. reply() echoes the request's id and nonce beside
 * the receiver's own identity. Both work from their arguments alone.
 */
#include "stream-core/local/local_pairing_messages.hpp"

#include <set>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"

namespace zyl::core::ZYLLocalPairingMessages {

namespace wire = ZYLLocalWire;
using platform::Json;

namespace {

const std::set<std::string> kCommonKeys{"product",       "version",  "command",    "requestId", "nonce",
                                        "initiatorId",   "initiatorRole", "targetId", "targetRole", "targetKey"};
const std::set<std::string> kSourceKeys{"sourceId", "sourceGeneration", "sourceName", "sourceWidth", "sourceHeight"};

// Each role looks at its own switch and ignores the other one: a host with launches set but
// acceptsAndroidPlayer clear still refuses first streams.
bool takesFirstStreams(const ReceiverProfile& receiver) {
  return receiver.role == ZYLLocalRole::host ? receiver.acceptsAndroidPlayer : receiver.launches;
}

// A command not named here is refused, so a new one needs a branch here and, if it carries members
// of its own, another in allowedKeys().
bool accepts(std::string_view command, const ReceiverProfile& receiver) {
  if (command == "inspect" || command == "requestPairing" || command == "pairingStatus" ||
      command == "cancelPairing" || command == "revokePairing")
    return true;
  if (command == "requestFirstStream" || command == "cancelFirstStream") return takesFirstStreams(receiver);
  if (command == "requestStream" || command == "commitStream")
    return receiver.role == ZYLLocalRole::player && receiver.launches;
  return false;
}

// Builds the exact member set for a command. requestFirstStream at a host gives 10 common names
// plus 3, so 13; at a player the 5 source names make it 18, and the second insert of
// "inputDevices" changes nothing because a set keeps one copy.
std::set<std::string> allowedKeys(std::string_view command, const ReceiverProfile& receiver) {
  std::set<std::string> keys = kCommonKeys;
  if (command == "requestPairing" || command == "requestFirstStream") keys.insert({"label", "platform", "inputDevices"});
  if (command == "revokePairing" || command == "requestStream") keys.insert({"pairId", "revision"});
  if (isStreamRequest(command) && receiver.role == ZYLLocalRole::player) {
    keys.insert(kSourceKeys.begin(), kSourceKeys.end());
    keys.insert("inputDevices");
  }
  return keys;
}

// The type test comes first, so a number or null gives false instead of an error from get_ref.
bool isString(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

}  // namespace

bool isStreamRequest(std::string_view command) {
  return command == "requestFirstStream" || command == "requestStream";
}

Request check(std::string_view line, const ReceiverProfile& receiver) {
  Request request;
  try {
    request.object = wire::object(line, wire::kMaximumLine);
  } catch (const platform::JsonTooDeep&) {
    throw ZYLControlError::invalidRequest();
  }
  const Json& object = request.object;
  request.command = wire::text(wire::member(object, "command"), 128);
  request.requestId = wire::hex(wire::member(object, "requestId"), 32);
  request.nonce = wire::hex(wire::member(object, "nonce"), 32);
  request.initiatorId = wire::text(wire::member(object, "initiatorId"), 128);

  // Has to stay ahead of the member comparison: allowedKeys() gives an unknown command the plain
  // common set and would not turn it away.
  if (!accepts(request.command, receiver)) throw ZYLControlError::invalidRequest();
  std::set<std::string> present;
  for (const auto& item : object.items()) present.insert(item.key());
  // Equality, not inclusion: a missing member fails just as an extra one does.
  if (present != allowedKeys(request.command, receiver)) throw ZYLControlError::invalidRequest();

  if (!isString(wire::member(object, "product"), wire::kProduct)) throw ZYLControlError::invalidRequest();
  if (wire::integer(wire::member(object, "version")) != wire::kContractVersion) throw ZYLControlError::invalidRequest();
  if (!isString(wire::member(object, "initiatorRole"), receiver.role.peer().wireText()) ||
      !isString(wire::member(object, "targetRole"), receiver.role.wireText()) ||
      !isString(wire::member(object, "targetKey"), receiver.key))
    throw ZYLControlError::invalidRequest();
  const Json& targetId = wire::member(object, "targetId");
  // An inspect may leave targetId empty, for a requester that does not know the id yet; every
  // other command must name this receiver.
  if (!isString(targetId, receiver.id) && !(request.command == "inspect" && isString(targetId, "")))
    throw ZYLControlError::invalidRequest();
  return request;
}

std::string reply(const Request& request, std::string_view initiatorKey, const ReceiverProfile& receiver,
                  std::string_view state, const std::optional<ZYLLocalTrustRecord>& record,
                  const std::optional<ZYLLocalInputDevices>& inputDevices) {
  Json fields{{"product", wire::kProduct},
              {"version", wire::kContractVersion},
              {"requestId", request.requestId},
              {"nonce", request.nonce},
              {"initiatorId", request.initiatorId},
              {"initiatorKey", initiatorKey},
              {"targetId", receiver.id},
              {"targetRole", receiver.role.wireText()},
              {"targetKey", receiver.key},
              {"targetPlatform", kThisPlatform},
              {"state", state}};
  // An absent value leaves its member out altogether; it is not written as null.
  if (record) fields["record"] = record->json();
  if (inputDevices) fields["inputDevices"] = inputDevices->json();
  return wire::line(fields, wire::kMaximumLine);
}

}  // namespace zyl::core::ZYLLocalPairingMessages
