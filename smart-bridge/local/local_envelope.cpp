#include "smart-bridge/local/local_envelope.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "smart-bridge/local/desktop_error.hpp"

namespace zyl::local {

using platform::Json;

namespace {

constexpr const char* kUnsupported = "unsupported_local_contract";
constexpr const char* kInvalidRequest = "invalid_request";

[[noreturn]] void fail(const char* code) { throw desktop::Error(code); }

// The member under `key`; a missing member reads as null, which every check
// below refuses with the word of that member.
const Json& member(const Json& object, const char* key) {
  static const Json absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

bool isRole(std::string_view text) { return text == "host" || text == "player"; }

std::string hexText(const Json& object, const char* key, std::size_t length) {
  std::string value = text(object, key, length);
  if (!is_hex(value, length)) fail(kInvalidRequest);
  return value;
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
  if (!isInteger(member(object, key), side) || side < 1 || side > 16384) fail(kInvalidRequest);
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

  if (!is_hex(envelope.requestId, 32) || !is_hex(envelope.nonce, 32) || !is_hex(envelope.targetKey, 64) ||
      !isRole(envelope.initiatorRole) || !isRole(envelope.targetRole) || envelope.initiatorRole == envelope.targetRole)
    fail(kInvalidRequest);

  if (envelope.pairing()) {
    envelope.label = text(value, "label", 160);
    envelope.platform = text(value, "platform", 64);
    envelope.inputDevices = input_value(member(value, "inputDevices"));
  } else if (isPairCommand(envelope.command)) {
    envelope.pairId = hexText(value, "pairId", 32);
    envelope.revision = hexText(value, "revision", 32);
    if (envelope.command == "desktop") {
      envelope.payload = member(value, "payload");
      envelope.inputDevices = input_value(member(value, "inputDevices"));
      envelope.streamIntent = text(value, "streamIntent", 32, true);
      if (!(envelope.streamIntent.empty() || is_hex(envelope.streamIntent, 32)) || !envelope.payload.is_object())
        fail(kInvalidRequest);
    }
  } else if (!isBareCommand(envelope.command)) {
    fail(kUnsupported);
  }

  if (envelope.carries_source()) {
    envelope.sourceId = text(value, "sourceId", 4096);
    envelope.sourceGeneration = text(value, "sourceGeneration", 128);
    envelope.inputDevices = input_value(member(value, "inputDevices"));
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
    object["inputDevices"] = input_flags(inputDevices);
  }
  if (isPairCommand(command)) {
    object["pairId"] = pairId;
    object["revision"] = revision;
  }
  if (command == "desktop") {
    object["payload"] = payload;
    object["inputDevices"] = input_flags(inputDevices);
    object["streamIntent"] = streamIntent;
  }
  if (carries_source()) {
    object["sourceId"] = sourceId;
    object["sourceGeneration"] = sourceGeneration;
    object["inputDevices"] = input_flags(inputDevices);
    object["sourceName"] = sourceName;
    object["sourceWidth"] = sourceWidth;
    object["sourceHeight"] = sourceHeight;
  }
  return object;
}

std::string Envelope::bytes() const { return platform::writeJsonWithLeading(json(), {"product", "version"}); }

}  // namespace zyl::local
