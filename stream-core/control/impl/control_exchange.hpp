#pragma once
// The building blocks the control client's operations share: argument
// validators, JSON encoding and decoding, reading an HTTP response to its
// end, and one-line JSON commands to a desktop host. Stateless; every
// function may be called from any thread except the transport's I/O threads
// (the network calls block their caller).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/control/control_response.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/security/secure_connection.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

namespace ZYLControlClient {

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds kConnectTimeout = 6s;
inline constexpr std::chrono::seconds kReplyLineTimeout = 4s;
// A peer that sends nothing for this long while a response is read is given up.
inline constexpr std::chrono::seconds kResponseIdleLimit = 15s;
inline constexpr std::int64_t kLargestRead = 65'536;

// 1 to 160 UTF-8 bytes; characters are not checked.
bool validDeviceID(std::string_view text);
// 1 to 120 UTF-8 bytes; characters are not checked.
bool validName(std::string_view text);
// Four characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
bool validCode(std::string_view text);
// "desktop", "steam_big_picture" or "steam_game:" and a Steam application number.
bool isLaunchMode(std::string_view text);
// 1 to 10 decimal digits, the first not 0.
bool isSteamAppNumber(std::string_view text);
// No byte below 0x20 and no 0x7F: the text may stand in a request head.
bool fitsRequestHead(std::string_view text);

// Compact JSON text of `value` (text keys; text, finite numbers, booleans,
// null, arrays, objects). Anything else, text that is not UTF-8 included,
// is ZYLControlError::invalidRequest.
std::string serializedJSON(const platform::Json& value);

// A peer's JSON text that must be an object. Throws
// ZYLControlError::invalidResponse when it is another value or nests deeper
// than the JSON reader takes; the parser's platform::JsonError for text
// that is not JSON.
platform::Json replyObject(std::string_view text);

// The body as a JSON object (replyObject); an empty body is an empty
// object, one over 4 MiB ZYLControlError::responseTooLarge.
platform::Json decodeJSON(const ZYLControlResponse& response);

// Everything the peer sends until it closes the stream, which must stay
// below maximumBytes (else ZYLControlError::responseTooLarge). Read in
// pieces of at most 64 KiB. When nothing arrives for `idleLimit` the
// connection is cancelled and ZYLSecureTransportError::timeout thrown;
// other transport failures pass through.
platform::Bytes receiveToClose(ZYLSecureConnection& connection, std::int64_t maximumBytes,
                               std::chrono::nanoseconds idleLimit = kResponseIdleLimit);

// The loop of receiveToClose over `receive`, which returns 1 to `maximum`
// bytes and throws ZYLSecureTransportError::disconnected once the peer has
// closed the stream.
platform::Bytes readToClose(const std::function<platform::Bytes(std::int64_t maximum)>& receive,
                            std::int64_t maximumBytes);

// Writes the object as one compact JSON line with a single send.
// ZYLControlError::invalidRequest when it cannot be serialised.
void sendLine(const platform::Json& object, ZYLSecureConnection& over);

// One command on its own connection to the host's control port, pinned to
// the host's id: the envelope ("product", "protocolVersion", "receiverId")
// overwritten by `values`, then one reply line of fewer than maximumBytes
// bytes within 4 s, which must be a JSON object. The reply's status is not
// examined. Transport and parser failures pass through.
platform::Json hostCommand(const ZYLDiscoveredHost& host, std::string_view receiverID, const platform::Json& values,
                           std::int64_t maximumBytes, const ZYLDeviceIdentity& identity,
                           std::shared_ptr<ZYLTrustStore> trustStore);

// Closes a connection when the exchange that opened it ends, on every path.
class CloseOnExit {
 public:
  explicit CloseOnExit(std::shared_ptr<ZYLSecureConnection> connection) : connection_(std::move(connection)) {}
  ~CloseOnExit() { connection_->close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  std::shared_ptr<ZYLSecureConnection> connection_;
};

}  // namespace ZYLControlClient
}  // namespace zyl::core
