/*
 * Sends one HTTP/1.1 request over a pinned connection and turns the reply into a response or a
 * ZYLControlError. httpRequest checks its text arguments, picks the trust policy, connects, writes
 * head and body as one block, reads until the peer closes and hands the bytes to
 * parseHTTPResponse. A 2xx reply is returned, and any other status goes to throwStatusError, which
 * reads the error body for details. receiverRequest only works out the port and forwards the rest.
 */
#include "stream-core/control/control_client.hpp"

#include <limits>
#include <string>

#include "platform/text.hpp"
#include "stream-core/control/http_response_reader.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

// Nothing is escaped here, so the caller must already have checked the texts for control bytes.
// bodyLength has to be the byte count of what is appended after the head, and 0 when there is no
// body.
std::string requestHead(std::string_view host, std::string_view accessCode, std::string_view localDeviceID,
                        std::string_view localDeviceName, std::string_view method, std::string_view path,
                        std::size_t bodyLength) {
  std::string head;
  const auto line = [&head](std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
  };
  head.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  line("Host", host);
  // Asks the peer to close after its reply, which is what receiveToClose waits for to know that
  // the response is complete.
  line("Connection", "close");
  line("Accept", "application/json");
  line("Content-Type", "application/json");
  line("Content-Length", std::to_string(bodyLength));
  line("X-Zyl-Device-Id", localDeviceID);
  line("X-Zyl-Device-Name", platform::graphemePrefix(localDeviceName, 120));
  if (!accessCode.empty()) line("Authorization", "Bearer " + platform::toUpper(accessCode));
  head.append("\r\n");
  return head;
}

// A member that is missing or isn't a string counts as absent, so an oddly typed error body can't
// raise a type error here.
std::optional<std::string> textMember(const platform::Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

[[noreturn]] void throwStatusError(const ZYLControlResponse& response) {
  // Stays an empty object when the body can't be decoded, so the status alone still picks the
  // error: a 502 with an HTML page ends as rejected with the code "HTTP 502".
  platform::Json object = platform::Json::object();
  try {
    object = decodeJSON(response);
  } catch (const ZYLControlError&) {
  } catch (const platform::JsonError&) {
  }
  const auto code = textMember(object, "error").value_or("HTTP " + std::to_string(response.status));
  // Tested before 409 and 403 because this code in the body outranks the status: a 403 carrying
  // pairing_required is reported as pairingRequired, not unauthorized.
  if (response.status == 401 || code == "pairing_required") throw ZYLControlError::pairingRequired();
  if (response.status == 409) {
    // The busy error names the active host if given, else the active receiver, else it falls back
    // to the error code.
    auto party = textMember(object, "activeHost");
    if (!party) party = textMember(object, "activeReceiver");
    throw ZYLControlError::busy(party.value_or(code));
  }
  if (response.status == 403) throw ZYLControlError::unauthorized();
  throw ZYLControlError::rejected(response.status, code);
}

}  // namespace

ZYLControlResponse httpRequest(std::string_view host, std::uint16_t port, std::string_view expectedDeviceID,
                               std::string_view accessCode, std::string_view localDeviceID,
                               std::string_view localDeviceName, std::string_view method, std::string_view path,
                               const std::optional<platform::Json>& body, const ZYLDeviceIdentity& identity,
                               std::shared_ptr<ZYLTrustStore> trustStore,
                               const std::optional<ZYLLocalTrustRecord>& localPeer,
                               const ConnectionHandler& connectionHandler) {
  if (method != "GET" && method != "POST") throw ZYLControlError::invalidRequest();
  if (!path.starts_with('/')) throw ZYLControlError::invalidRequest();
  if (!validDeviceID(localDeviceID) || !validName(localDeviceName)) throw ZYLControlError::invalidRequest();
  // Every one of these becomes part of the head: a CR or LF would add lines of the caller's choosing.
  for (const auto text : {host, path, localDeviceID, localDeviceName, accessCode})
    if (!fitsRequestHead(text)) throw ZYLControlError::invalidRequest();
  if (!trustStore) throw ZYLControlError::invalidRequest();

  // Reads trustStore, so it must stay ahead of the connect call, which moves the pointer away.
  auto policy = localPeer ? trustStore->controlPolicy(expectedDeviceID, localPeer)
                          : ZYLPeerTrustPolicy::authorized(std::string(expectedDeviceID));
  auto connection =
      ZYLSecureConnection::connect(host, port, identity, std::move(trustStore), std::move(policy), kConnectTimeout);
  // Set up before the handler runs, so the connection is closed even when the handler, the send or
  // the parsing throws.
  const CloseOnExit closer(connection);
  if (connectionHandler) connectionHandler(connection);

  if (body && !body->is_object()) throw ZYLControlError::invalidRequest();
  const auto bodyText = body ? serializedJSON(*body) : std::string();
  auto request = requestHead(host, accessCode, localDeviceID, localDeviceName, method, path, bodyText.size());
  request += bodyText;
  connection->send(platform::asBytes(request));

  const auto received = receiveToClose(*connection, ZYLControlResponse::kMaximumBytes);
  auto response = parseHTTPResponse(received);
  // Redirects aren't followed: a 302 goes to throwStatusError just as a 404 or 500 does.
  if (response.status >= 200 && response.status <= 299) return response;
  throwStatusError(response);
}

ZYLControlResponse receiverRequest(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                                   std::string_view localDeviceID, std::string_view localDeviceName,
                                   std::string_view method, std::string_view path,
                                   const std::optional<platform::Json>& body, const ZYLDeviceIdentity& identity,
                                   std::shared_ptr<ZYLTrustStore> trustStore,
                                   const std::optional<ZYLLocalTrustRecord>& localPeer,
                                   const ConnectionHandler& connectionHandler) {
  // Port 65535 plus one would wrap to 0 in the 16-bit cast below.
  if (receiver.controlPort == 65535) throw ZYLControlError::invalidRequest();
  return httpRequest(receiver.address, static_cast<std::uint16_t>(receiver.controlPort + 1), receiver.id, accessCode,
                     localDeviceID, localDeviceName, method, path, body, identity, std::move(trustStore), localPeer,
                     connectionHandler);
}

ZYLControlResponse parseHTTPResponse(platform::ByteView data) {
  // The limit applies to head and body together, so the largest body accepted is smaller than
  // kMaximumBytes by the size of the head.
  auto parts = readHTTPResponse(data, ZYLControlResponse::kMaximumBytes, HTTPHeadReading::exact);
  // The status is kept as an int (as the errors carry it); beyond that range it cannot be a status.
  if (!parts || parts->status < std::numeric_limits<int>::min() || parts->status > std::numeric_limits<int>::max())
    throw ZYLControlError::invalidResponse();
  // The range check above keeps this cast exact; without it a status of 4294967496 would turn into
  // 200.
  return ZYLControlResponse{static_cast<int>(parts->status), std::move(parts->body)};
}

}  // namespace zyl::core::ZYLControlClient
