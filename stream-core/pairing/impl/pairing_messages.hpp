#pragma once
// The line format of the code pairing dialogue: one compact JSON object and
// a LF per message, below 4096 bytes each way, read within 4 s. Stateless.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/keychain.hpp"

namespace zyl::core {
class ZYLSecureConnection;
}

namespace zyl::core::impl {

// A line holds at most this many bytes with its LF.
inline constexpr std::size_t kPairingLineLimit = 4096;
inline constexpr std::chrono::seconds kPairingReadTimeout{4};
// Base64 of at most 1024 bytes.
inline constexpr std::size_t kPairingDataCharacters = 1368;
inline constexpr std::size_t kPairingDataBytes = 1024;
inline constexpr std::size_t kDeviceIDBytes = 128;
// Names are cut to this many user-perceived characters.
inline constexpr std::size_t kPairingNameCharacters = 120;

// 1 to 128 bytes.
bool isPairingDeviceID(std::string_view text);
// The first 120 user-perceived characters.
std::string pairingName(std::string_view name);

// The message with its LF. Not an object, or JSON of 4096 bytes or more:
// invalidMessage; text the writer refuses: its JsonError.
platform::Bytes encodePairingMessage(const platform::Json& message);
// One line as a JSON object: invalidMessage when it is not an object or
// nests deeper than the JSON reader takes.
platform::Json decodePairingMessage(platform::ByteView line);

void sendPairingMessage(ZYLSecureConnection& connection, const platform::Json& message);
platform::Json readPairingMessage(ZYLSecureConnection& connection);

// The "data" member: a text of at most 1368 characters of strict base64
// that decodes to at most 1024 bytes, else invalidMessage.
std::vector<std::uint8_t> pairingData(const platform::Json& message);
std::string pairingDataText(std::span<const std::uint8_t> bytes);

}  // namespace zyl::core::impl
