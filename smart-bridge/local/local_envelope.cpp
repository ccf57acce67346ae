#include "smart-bridge/local/local_envelope.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "smart-bridge/local/desktop_error.hpp"

namespace zyl::local {

using platform::Json;

namespace {

constexpr std::string_view kUnsupported = "unsupported_local_contract";
constexpr std::string_view kInvalidRequest = "invalid_request";
constexpr std::string_view kInvalidInputs = "invalid_input_devices";

[[noreturn]] void fail(std::string_view code) { throw desktop::Error(std::string(code)); }

struct InputMember {
  const char* name;
  std::uint8_t bit;
};
constexpr std::array<InputMember, 4> kInputMembers{
    {{"mouse", kMouse}, {"keyboard", kKeyboard}, {"gamepad", kGamepad}, {"touchScreen", kTouchScreen}}};

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isRole(std::string_view text) { return text == "host" || text == "player"; }

// A string of at most `maximum` bytes, non-empty unless `empty`, without
// bytes below 0x20 or 0x7F.
std::string text(const Json& object, const char* key, std::size_t maximum, bool empty = false) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) fail(kInvalidRequest);
  const auto& value = found->get_ref<const std::string&>();
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (value.size() > maximum || (value.empty() && !empty) || control) fail(kInvalidRequest);
  return value;
}

std::string hexText(const Json& object, const char* key, std::size_t length) {
  std::string value = text(object, key, length);
  if (!isLowerHex(value, length)) fail(kInvalidRequest);
  return value;
}

// Exactly the four boolean members; a missing member is the library's own
// lookup error, like the other required non-text members.
std::uint8_t inputValue(const Json& value) {
  if (!value.is_object() || value.size() != kInputMembers.size()) fail(kInvalidInputs);
  std::uint8_t mask = 0;
  for (const auto& member : kInputMembers) {
    const auto found = value.find(member.name);
    if (found == value.end() || !found->is_boolean()) fail(kInvalidInputs);
    if (found->get<bool>()) mask |= member.bit;
  }
  return mask;
}

Json inputFlags(std::uint8_t mask) {
  Json flags = Json::object();
  for (const auto& member : kInputMembers) flags[member.name] = (mask & member.bit) != 0;
  return flags;
}

bool isInteger(const Json& value, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(raw);
    return true;
  }
  if (!value.is_number_integer()) return false;
  out = value.get<std::int64_t>();
  return true;
}

std::int32_t sourceSide(const Json& object, const char* key) {
  std::int64_t side = 0;
  if (!isInteger(object.at(key), side) || side < 1 || side > 16384) fail(kInvalidRequest);
  return static_cast<std::int32_t>(side);
}

bool isPairCommand(std::string_view command) {
  return command == "requestStream" || command == "desktop" || command == "revokePairing";
}

bool isBareCommand(std::string_view command) {
  return command == "inspect" || command == "pairingStatus" || command == "cancelPairing" ||
         command == "cancelFirstStream" || command == "commitStream";
}

}  // namespace

bool Envelope::pairing() const { return command == "requestPairing" || command == "requestFirstStream"; }

bool Envelope::first_stream() const { return command == "requestFirstStream"; }

bool Envelope::carries_source() const {
  return command == "requestStream" || (command == "requestFirstStream" && initiatorRole == "host");
}

Envelope Envelope::parse(const Json& value) {
  if (!value.is_object()) fail(kUnsupported);
  const auto product = value.find("product");
  const auto version = value.find("version");
  std::int64_t versionNumber = 0;
  if (product == value.end() || *product != kLocalAccessProduct || version == value.end() ||
      !isInteger(*version, versionNumber) || versionNumber != kLocalAccessVersion)
    fail(kUnsupported);

  Envelope envelope;
  envelope.command = text(value, "command", 128);
  envelope.requestId = text(value, "requestId", 32);
  envelope.initiatorId = text(value, "initiatorId", 128);
  envelope.initiatorRole = text(value, "initiatorRole", 128);
  envelope.targetId = text(value, "targetId", 128, envelope.command == "inspect");
  envelope.targetRole = text(value, "targetRole", 128);
  envelope.targetKey = text(value, "targetKey", 64);
  envelope.nonce = text(value, "nonce", 32);

  if (!isLowerHex(envelope.requestId, 32) || !isLowerHex(envelope.nonce, 32) || !isLowerHex(envelope.targetKey, 64) ||
      !isRole(envelope.initiatorRole) || !isRole(envelope.targetRole) || envelope.initiatorRole == envelope.targetRole)
    fail(kInvalidRequest);

  if (envelope.pairing()) {
    envelope.label = text(value, "label", 160);
    envelope.platform = text(value, "platform", 64);
    envelope.inputDevices = inputValue(value.at("inputDevices"));
  } else if (isPairCommand(envelope.command)) {
    envelope.pairId = hexText(value, "pairId", 32);
    envelope.revision = hexText(value, "revision", 32);
    if (envelope.command == "desktop") {
      envelope.payload = value.at("payload");
      envelope.inputDevices = inputValue(value.at("inputDevices"));
      envelope.streamIntent = text(value, "streamIntent", 32, true);
      if (!(envelope.streamIntent.empty() || isLowerHex(envelope.streamIntent, 32)) || !envelope.payload.is_object())
        fail(kInvalidRequest);
    }
  } else if (!isBareCommand(envelope.command)) {
    fail(kUnsupported);
  }

  if (envelope.carries_source()) {
    envelope.sourceId = text(value, "sourceId", 4096);
    envelope.sourceGeneration = text(value, "sourceGeneration", 128);
    envelope.inputDevices = inputValue(value.at("inputDevices"));
    envelope.sourceName = text(value, "sourceName", 256);
    envelope.sourceWidth = sourceSide(value, "sourceWidth");
    envelope.sourceHeight = sourceSide(value, "sourceHeight");
  }

  if (envelope.json() != value) fail(kInvalidRequest);
  return envelope;
}

Json Envelope::json() const {
  Json object{{"product", kLocalAccessProduct}, {"version", kLocalAccessVersion}, {"command", command},
              {"requestId", requestId},         {"initiatorId", initiatorId},     {"initiatorRole", initiatorRole},
              {"targetId", targetId},           {"targetRole", targetRole},       {"targetKey", targetKey},
              {"nonce", nonce}};
  if (pairing()) {
    object["label"] = label;
    object["platform"] = platform;
    object["inputDevices"] = inputFlags(inputDevices);
  }
  if (isPairCommand(command)) {
    object["pairId"] = pairId;
    object["revision"] = revision;
  }
  if (command == "desktop") {
    object["payload"] = payload;
    object["inputDevices"] = inputFlags(inputDevices);
    object["streamIntent"] = streamIntent;
  }
  if (carries_source()) {
    object["sourceId"] = sourceId;
    object["sourceGeneration"] = sourceGeneration;
    object["inputDevices"] = inputFlags(inputDevices);
    object["sourceName"] = sourceName;
    object["sourceWidth"] = sourceWidth;
    object["sourceHeight"] = sourceHeight;
  }
  return object;
}

std::string Envelope::bytes() const { return platform::writeJsonWithLeading(json(), {"product", "version"}); }

}  // namespace zyl::local
