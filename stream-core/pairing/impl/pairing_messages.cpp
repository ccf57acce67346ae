/*
 * Turns dialogue messages into lines and back, holding both directions to the same line limit.
 * Sending goes through encodePairingMessage() and reading through decodePairingMessage(), and both
 * refuse anything but a JSON object. Round messages and proofs are binary, so they travel inside
 * that object as base64 text.
 */
#include "stream-core/pairing/impl/pairing_messages.hpp"

#include "platform/base64.hpp"
#include "platform/text.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core::impl {

bool isPairingDeviceID(std::string_view text) { return !text.empty() && text.size() <= kDeviceIDBytes; }

std::string pairingName(std::string_view name) { return platform::graphemePrefix(name, kPairingNameCharacters); }

platform::Bytes encodePairingMessage(const platform::Json& message) {
  if (!message.is_object()) throw ZYLDevicePairingError::invalidMessage();
  const std::string text = platform::writeJsonSorted(message);
  // The LF still has to fit: 4095 bytes of text make a full line of 4096, while 4096 would make
  // 4097.
  if (text.size() >= kPairingLineLimit) throw ZYLDevicePairingError::invalidMessage();
  platform::Bytes line(text.begin(), text.end());
  line.push_back('\n');
  return line;
}

platform::Json decodePairingMessage(platform::ByteView line) {
  platform::Json message;
  try {
    // Only excessive nesting becomes invalidMessage; other parse errors pass on to the caller as
    // they are.
    message = platform::parseJson(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
  } catch (const platform::JsonTooDeep&) {
    throw ZYLDevicePairingError::invalidMessage();
  }
  if (!message.is_object()) throw ZYLDevicePairingError::invalidMessage();
  return message;
}

void sendPairingMessage(ZYLSecureConnection& connection, const platform::Json& message) {
  connection.send(encodePairingMessage(message));
}

platform::Json readPairingMessage(ZYLSecureConnection& connection) {
  return decodePairingMessage(connection.receiveLine(kPairingLineLimit, kPairingReadTimeout));
}

std::vector<std::uint8_t> pairingData(const platform::Json& message) {
  const auto member = message.find("data");
  if (member == message.end() || !member->is_string()) throw ZYLDevicePairingError::invalidMessage();
  const auto& text = member->get_ref<const std::string&>();
  if (text.size() > kPairingDataCharacters) throw ZYLDevicePairingError::invalidMessage();
  auto bytes = platform::base64Decode(text);
  // The character limit does not replace this one: 1024 bytes take 342 groups of four, so 1368
  // characters, but 1368 characters without padding decode to 1026 bytes.
  if (!bytes || bytes->size() > kPairingDataBytes) throw ZYLDevicePairingError::invalidMessage();
  return std::move(*bytes);
}

std::string pairingDataText(std::span<const std::uint8_t> bytes) { return platform::base64Encode(bytes); }

}  // namespace zyl::core::impl
