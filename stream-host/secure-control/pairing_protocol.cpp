/*
 * Runs the host's half of the pairing dialogue over one TLS connection and pins the receiver once
 * it has reported "paired". `pair` drives the order: connect, request, identifier check, then
 * either the first answer as it stands or the result of `exchangeProofs`, and both routes meet at
 * one status check before the trust store is written. The helpers above it turn JSON objects into
 * lines and back, and they throw on malformed input, so a failure at any step leaves through an
 * exception before `authorize` is reached.
 */
#include "stream-host/secure-control/pairing_protocol.hpp"

#include <chrono>
#include <optional>

#include <openssl/crypto.h>

#include "platform/base64.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host::ZYLPairingProtocol {
namespace {

using platform::Bytes;
using platform::Json;

// Each allowance covers one step, not the dialogue. With a code there are four sends and four
// replies after the connect, so a slow receiver can hold the caller for 6 + 4 * 6 + 4 * 4 = 46
// seconds.
constexpr auto kConnectTime = std::chrono::seconds(6);
constexpr auto kSendTime = std::chrono::seconds(6);
constexpr auto kReplyTime = std::chrono::seconds(4);
constexpr std::int64_t kLineLimit = 4096;
constexpr std::size_t kDeviceIDCharacters = 128;

void sendObject(ZYLTLSConnection& connection, const Json& message) {
  // JSON escapes line breaks inside strings, so the appended newline is what ends the message for
  // a reader that works by lines.
  const auto line = platform::writeJsonSorted(message) + "\n";
  connection.send(platform::asBytes(line), kSendTime);
}

Json readObject(ZYLTLSConnection& connection) {
  const auto line = connection.readLine(kLineLimit, kReplyTime);
  Json message = platform::parseJson({reinterpret_cast<const char*>(line.data()), line.size()});
  if (!message.is_object()) throw ZYLSecureControlError::invalidResponse();
  return message;
}

// A missing member and one that is not a string give the same nullopt; callers choose the error.
std::optional<std::string> textMember(const Json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// An empty optional equals no string, so a message without a status matches none.
bool hasStatus(const Json& message, std::string_view status) { return textMember(message, "status") == status; }

// "data": Base64 of at most one exchange message.
Bytes dataOf(const Json& message) {
  const auto text = textMember(message, "data");
  auto bytes = text ? platform::base64Decode(*text) : std::nullopt;
  // The limit applies to the decoded bytes, not to the longer Base64 text.
  if (!bytes || bytes->size() > ZYLPairingExchange::kMessageLimit) throw ZYLSecureControlError::invalidResponse();
  return std::move(*bytes);
}

Json dataMessage(platform::ByteView bytes) { return Json{{"data", platform::base64Encode(bytes)}}; }

// Both rounds and both proofs; returns the receiver's result message.
Json exchangeProofs(ZYLTLSConnection& connection, std::string_view code, std::string_view hostID,
                    std::string_view receiverID, std::string_view receiverKey) {
  ZYLPairingExchange exchange(true, std::string(code));
  // The host writes first in each round, and the receiver's answer must be read into the exchange
  // before the next write; the proofs follow the second round.
  for (int round = 1; round <= 2; ++round) {
    sendObject(connection, dataMessage(exchange.write()));
    const Json answer = readObject(connection);
    // Checked before `dataOf`, because a rate-limited answer need not carry "data" and would
    // otherwise surface as invalidResponse.
    if (hasStatus(answer, "rate_limited")) throw ZYLSecureControlError::unavailable("Terlalu banyak percobaan pairing");
    exchange.read(dataOf(answer));
  }
  const auto& hostKey = ZYLDeviceIdentity::loaded().publicKeyHash();
  sendObject(connection, dataMessage(exchange.proof(true, hostKey, receiverKey, hostID, receiverID)));

  const Json result = readObject(connection);
  // The status comes first here too: a refusal without a proof is pairingRejected, not
  // invalidResponse.
  if (!hasStatus(result, "paired")) throw ZYLSecureControlError::pairingRejected();
  const auto received = dataOf(result);
  // Same keys and identifiers in the same order as the host's proof, with the flag turned: this is
  // the value the receiver must have sent.
  const auto expected = exchange.proof(false, hostKey, receiverKey, hostID, receiverID);
  // The sizes must agree first, since the comparison reads `expected.size()` bytes from both
  // buffers. CRYPTO_memcmp takes the same time wherever the first difference lies.
  if (received.size() != expected.size() || CRYPTO_memcmp(received.data(), expected.data(), expected.size()) != 0)
    throw ZYLSecureControlError::pairingRejected();
  return result;
}

}  // namespace

std::string pair(std::string_view host, std::uint16_t port, std::string_view hostID, std::string_view hostName,
                 std::string_view code, ZYLTrustStore& trustStore) {
  // Taken before the dialogue and given to `authorize` at its end, so that a revocation made in
  // between can be noticed.
  const auto generation = trustStore.generation();
  // A receiver paired at this address before must present its pinned key.
  ZYLTLSConnection connection(std::string(host), port, trustStore.fingerprint(host));
  // The destructor closes the connection on every exit.
  connection.start(kConnectTime);
  const auto receiverKey = connection.peerFingerprint();
  // The key goes into both proofs and into the pin, so nothing is sent until it is known.
  if (!receiverKey) throw ZYLSecureControlError::invalidResponse();

  sendObject(connection, Json{{"product", core::ZYLDevicePairing::kProduct},
                              {"command", "pair"},
                              {"deviceId", hostID},
                              {"deviceName", hostName}});
  const Json answer = readObject(connection);
  const auto receiverID = textMember(answer, "deviceId");
  // Counts graphemes, not bytes: 128 accented letters pass although they take more than 128 bytes
  // in UTF-8.
  if (!receiverID || receiverID->empty() || platform::graphemeCount(*receiverID) > kDeviceIDCharacters)
    throw ZYLSecureControlError::invalidResponse();

  // Any status other than "code_required" skips the exchange; of those, the check below lets
  // "paired" alone through.
  const Json outcome =
      hasStatus(answer, "code_required") ? exchangeProofs(connection, code, hostID, *receiverID, *receiverKey) : answer;
  if (!hasStatus(outcome, "paired")) throw ZYLSecureControlError::pairingRejected();
  trustStore.authorize(*receiverID, *receiverKey, host, generation);
  connection.cancel();
  // `outcome` is the first answer or the exchange's result, so an access code is honoured in
  // either. One that is not a string counts as absent.
  return textMember(outcome, "accessCode").value_or(std::string(code));
}

}  // namespace zyl::host::ZYLPairingProtocol
