/*
 * Turns one reply datagram into a host or receiver record, or into nothing, and builds the JSON
 * probe for hosts. Both public parse functions wrap a parser that requires a JSON object, then
 * checks the identity, version and port fields, and fills the record last, so a refused datagram
 * leaves no half-filled one. The small member readers report a missing field and one of the wrong
 * type alike, and the parsers decide field by field between a default and refusal. The address in
 * a record comes from the caller, not from the datagram's contents.
 */
#include "stream-core/discovery/discovery_datagrams.hpp"

#include <cmath>
#include <limits>

#include "platform/json.hpp"
#include "platform/text.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// Goes out in the probe and is also what a reply must carry, so a change here affects both
// directions at once.
constexpr std::int64_t kHostProtocolVersion = 3;
constexpr std::int64_t kReceiverProtocolVersion = 2;
constexpr std::int64_t kLocalAccessVersion = 4;
constexpr std::uint16_t kDefaultEnginePort = 48300;
// Compared with the string's size, so it counts bytes: a name in a multi-byte encoding reaches it
// with fewer characters.
constexpr std::size_t kMaxLocalAccessNameBytes = 160;

// A JSON number that converts exactly to a signed 64-bit integer (3.0
// counts; 3.5, true and "3" do not).
std::optional<std::int64_t> integerMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  // Tested before the signed case so that a value above 2^63-1, such as 9223372036854775808, is
  // refused instead of wrapping to a negative number.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // 2^63 itself is out of range; -2^63 is not.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -0x1p63 || value >= 0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

// A wrong type reads as missing. An empty optional equals no string, so the product checks below
// refuse both cases without a separate test.
std::optional<std::string> textMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The fallback replaces only a missing or non-string member; an empty string that was sent comes
// back empty, which is why the parsers test names and ids for emptiness themselves.
std::string textMemberOr(const Json& object, const char* name, std::string_view fallback) {
  auto text = textMember(object, name);
  return text ? std::move(*text) : std::string(fallback);
}

// The member as a port in 1...highest, the fallback when it is missing or
// not an integer; nothing when out of range.
std::optional<std::uint16_t> portMember(const Json& object, const char* name, std::uint16_t fallback,
                                        std::int64_t highest) {
  const std::int64_t port = integerMember(object, name).value_or(fallback);
  // The range is checked on the 64-bit value, before narrowing: 65537 would otherwise become port
  // 1. So 0 and 70000 give nothing, while the text "48300" is no integer and gives the fallback.
  if (port < 1 || port > highest) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::optional<Json> jsonObject(std::string_view datagram) {
  try {
    Json parsed = platform::parseJson(datagram);
    // Valid JSON that is an array or a bare number is refused here, because the member lookups
    // that follow need an object.
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

// Unknown strings are skipped, but a non-string entry discards the known ones too: ["steam_game",
// "other"] gives desktop and steam_game, ["steam_game", 1] gives desktop alone.
std::set<std::string> launchModes(const Json& object) {
  std::set<std::string> modes{"desktop"};
  const auto found = object.find("launchModes");
  if (found == object.end() || !found->is_array()) return modes;
  for (const Json& entry : *found) {
    // One entry of another type spoils the whole list.
    if (!entry.is_string()) return {"desktop"};
  }
  for (const Json& entry : *found) {
    // Taking a string reference relies on the loop above having found strings only.
    const auto& mode = entry.get_ref<const std::string&>();
    if (mode == "desktop" || mode == "steam_big_picture" || mode == "steam_game") modes.insert(mode);
  }
  return modes;
}

std::optional<ZYLDiscoveredHost> parseHost(std::string_view datagram, const std::string& address) {
  const auto object = jsonObject(datagram);
  if (!object) return std::nullopt;
  if (textMember(*object, "product") != "ZYL Stream Host") return std::nullopt;
  if (integerMember(*object, "protocolVersion") != kHostProtocolVersion) return std::nullopt;
  auto id = textMember(*object, "hostId");
  if (!id || id->empty()) return std::nullopt;
  const auto enginePort = portMember(*object, "enginePort", kDefaultEnginePort, 65535);
  const auto controlPort = portMember(*object, "controlPort", ZYLDiscovery::hostPort, 65535);
  if (!enginePort || !controlPort) return std::nullopt;

  ZYLDiscoveredHost host;
  host.id = std::move(*id);
  host.name = textMemberOr(*object, "name", "");
  // Covers both a missing name and one sent empty, so a host record has a name to show.
  if (host.name.empty()) host.name = "ZYL Stream Host";
  host.address = address;
  host.enginePort = *enginePort;
  host.controlPort = *controlPort;
  host.state = textMemberOr(*object, "state", "offline");
  host.operatingSystem = platform::toLower(textMemberOr(*object, "os", "unknown"));
  host.launchModes = launchModes(*object);
  host.mode = platform::toLower(textMemberOr(*object, "mode", "push"));
  return host;
}

// Handles two kinds of reply, told apart by product. A local-access peer must also match two
// further version fields and send a device id and an acceptable name; a television may omit id and
// name and gets substitutes.
std::optional<ZYLDiscoveredReceiver> parseReceiver(std::string_view datagram, const std::string& address) {
  const auto object = jsonObject(datagram);
  if (!object) return std::nullopt;
  if (integerMember(*object, "protocolVersion") != kReceiverProtocolVersion) return std::nullopt;

  const auto product = textMember(*object, "product");
  const bool localAccess = product == "ZYLStreamLocalAccess";
  if (localAccess) {
    if (integerMember(*object, "version") != kLocalAccessVersion) return std::nullopt;
    if (integerMember(*object, "localAccessVersion") != kLocalAccessVersion) return std::nullopt;
  } else if (product != "ZYL Stream TV") {
    return std::nullopt;
  }

  // The upper bound is one lower than for a host's ports: 65535 is refused here.
  const auto port = portMember(*object, "port", ZYLDiscovery::localReceiverPort, 65534);
  if (!port) return std::nullopt;
  std::string deviceId = textMemberOr(*object, "deviceId", "");
  if (localAccess && deviceId.empty()) return std::nullopt;
  std::string name = textMemberOr(*object, "device", "");
  if (localAccess &&
      (name.empty() || name.size() > kMaxLocalAccessNameBytes || platform::hasControlCharacters(name)))
    return std::nullopt;

  ZYLDiscoveredReceiver receiver;
  // A television without a device id is known by its address, so its id changes when its address
  // does. A local-access peer never gets this far without an id.
  receiver.id = deviceId.empty() ? address : std::move(deviceId);
  receiver.name = name.empty() ? std::string("ZYL Stream Receiver") : std::move(name);
  receiver.address = address;
  receiver.controlPort = *port;
  receiver.state = textMemberOr(*object, "state", "ready");
  receiver.localAccess = localAccess;
  return receiver;
}

}  // namespace

std::string ZYLDiscovery::hostProbe() {
  return platform::writeJsonSorted(
      Json{{"product", "ZYL Stream Receiver"}, {"command", "discover"}, {"protocolVersion", kHostProtocolVersion}});
}

std::optional<ZYLDiscoveredHost> ZYLDiscoveredHost::parse(std::string_view datagram, const std::string& address) {
  // Replies come from anyone on the network: nothing may escape as an exception.
  try {
    return parseHost(datagram, address);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ZYLDiscoveredReceiver> ZYLDiscoveredReceiver::parse(std::string_view datagram,
                                                                  const std::string& address) {
  try {
    return parseReceiver(datagram, address);
  } catch (const std::exception&) {
    // Malformed JSON already became nothing in jsonObject; this catch covers whatever the later
    // steps throw, such as a failed allocation while strings are copied.
    return std::nullopt;
  }
}

}  // namespace zyl::core
