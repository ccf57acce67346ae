/*
 * Reads, writes and cross-checks the JSON messages of the local access protocol. Received bytes
 * are bounded and parsed by object; fields are then looked up with member and checked by the typed
 * readers, which refuse the null that stands for an absent field. Outgoing objects become a sorted
 * line, which envelopeLine also passes through the C entry point for canonical bytes. replyState
 * joins both directions by holding a reply against the request it should answer.
 */
#include "stream-core/protocol/local_wire.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_envelope_bytes.h"

namespace zyl::core::ZYLLocalWire {

using platform::Json;

namespace {

bool isPlainText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast, count
    // as below 0x20 and be refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A string value, or nothing for an absent member or another type.
std::optional<std::string> stringOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace

// Returns a reference into the object, or to one shared null, without copying. The object must
// therefore outlive the result.
const Json& member(const Json& object, std::string_view name) {
  static const Json absent;
  if (!object.is_object()) return absent;
  const auto found = object.find(name);
  return found == object.end() ? absent : *found;
}

std::string text(const Json& value, std::size_t maximum, bool empty) {
  if (!value.is_string()) throw ZYLControlError::invalidRequest();
  const auto& string = value.get_ref<const std::string&>();
  if (string.size() > maximum || (string.empty() && !empty) || !isPlainText(string))
    throw ZYLControlError::invalidRequest();
  return string;
}

std::string hex(const Json& value, std::size_t length, bool empty) {
  std::string string = text(value, length, empty);
  // Has to precede the length test, which would refuse the permitted empty string.
  if (empty && string.empty()) return string;
  if (string.size() != length || !isLowerHex(string)) throw ZYLControlError::invalidRequest();
  return string;
}

std::int64_t integer(const Json& value) {
  // Unsigned values are handled first because is_number_integer is true for them as well. Read
  // directly as signed, 2^63 would turn negative instead of being refused.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw ZYLControlError::invalidRequest();
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  throw ZYLControlError::invalidRequest();
}

bool flag(const Json& value) {
  if (!value.is_boolean()) throw ZYLControlError::invalidRequest();
  return value.get<bool>();
}

Json object(std::string_view bytes, std::size_t maximum) {
  // The size is tested before parsing, so an oversized frame costs no parse. With a maximum of
  // 16384, the largest accepted frame is 16383 bytes, which makes 16384 with its line feed.
  if (bytes.size() >= maximum) throw ZYLControlError::invalidResponse();
  Json parsed = platform::parseJson(bytes);
  if (!parsed.is_object()) throw ZYLControlError::invalidResponse();
  return parsed;
}

std::string line(const Json& object, std::size_t maximum) {
  std::string serialised = platform::writeJsonSorted(object);
  if (serialised.size() >= maximum) throw ZYLControlError::responseTooLarge();
  serialised += '\n';
  return serialised;
}

std::string envelopeLine(const Json& object, std::size_t maximum) {
  const std::string plain = line(object, maximum);
  // One byte more than the plain line, because the writer copies only results shorter than the
  // buffer. A plain line of 500 bytes gives a buffer of 501, so a canonical form of up to 500
  // bytes is copied.
  std::vector<char> buffer(plain.size() + 1);
  const std::size_t written = zyl_apple_local_envelope_bytes(plain.data(), plain.size(), buffer.data(), buffer.size());
  if (written == 0) throw ZYLControlError::invalidRequest();
  // At this length nothing was copied into the buffer, and building the string below would read
  // past its end. The test must stay ahead of it.
  if (written >= buffer.size()) throw ZYLControlError::responseTooLarge();
  std::string canonical(buffer.data(), written);
  canonical += '\n';
  return canonical;
}

std::string replyState(const Json& reply, const Json& request, std::string_view localKey, std::string_view peerKey) {
  const std::string state = text(member(reply, "state"), 128);

  // The reply must have exactly the members its state calls for. These eleven are required in
  // every state; the lines below add the ones that depend on state and command.
  std::set<std::string> expected{"product",   "version",   "requestId",      "nonce", "initiatorId", "initiatorKey",
                                  "targetId", "targetKey", "targetPlatform", "state", "targetRole"};
  if (state == "accepted") expected.insert("record");
  if (state == "authorized") expected.insert({"payload", "inputDevices"});

  const std::optional<std::string> command = stringOf(member(request, "command"));
  const bool firstStream = command == "requestFirstStream";
  bool grantsInputs = false;
  // For an accepted reply, inputDevices is required after requestFirstStream, optional after
  // pairingStatus and refused after any other command.
  if (state == "accepted" && reply.contains("inputDevices")) {
    if (!firstStream && command != "pairingStatus") throw ZYLControlError::invalidResponse();
    expected.insert("inputDevices");
    grantsInputs = true;
  }
  if (state == "accepted" && firstStream && !grantsInputs) throw ZYLControlError::invalidResponse();

  std::set<std::string> present;
  for (const auto& item : reply.items()) present.insert(item.key());
  if (present != expected) throw ZYLControlError::invalidResponse();

  if (stringOf(member(reply, "product")) != kProduct) throw ZYLControlError::invalidResponse();
  if (integer(member(reply, "version")) != kContractVersion) throw ZYLControlError::invalidResponse();

  const auto echoes = [&](std::string_view name) {
    if (stringOf(member(reply, name)) != stringOf(member(request, name))) throw ZYLControlError::invalidResponse();
  };
  echoes("requestId");
  echoes("nonce");
  echoes("initiatorId");
  // Both keys are compared with the caller's arguments and not with the request, so repeating the
  // request's own key fields is not enough to pass.
  if (stringOf(member(reply, "initiatorKey")) != localKey) throw ZYLControlError::invalidResponse();
  echoes("targetId");
  if (stringOf(member(reply, "targetKey")) != peerKey) throw ZYLControlError::invalidResponse();
  echoes("targetRole");

  const std::optional<std::string> platform = stringOf(member(reply, "targetPlatform"));
  // Applies the same tests as text() with a limit of 64, written out because text() would throw
  // invalidRequest where a bad reply has to be invalidResponse.
  if (!platform || platform->empty() || platform->size() > 64 || !isPlainText(*platform))
    throw ZYLControlError::invalidResponse();
  return state;
}

}  // namespace zyl::core::ZYLLocalWire
