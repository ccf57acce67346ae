#include "stream-core/control/control_client.hpp"

#include <limits>
#include <string>
#include <vector>

#include "platform/text.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

// An optional "+" or "-", then one or more ASCII digits; nothing on overflow.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator, bool dropEmpty) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    const auto piece = text.substr(0, at);
    if (!dropEmpty || !piece.empty()) pieces.push_back(piece);
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

std::string_view trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool startsWithIgnoringASCIICase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

std::string requestHead(std::string_view host, std::string_view accessCode, std::string_view localDeviceID,
                        std::string_view localDeviceName, std::string_view method, std::string_view path,
                        std::size_t bodyLength) {
  std::string head;
  const auto line = [&head](std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
  };
  head.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  line("Host", host);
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

std::optional<std::string> textMember(const platform::Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

[[noreturn]] void throwStatusError(const ZYLControlResponse& response) {
  platform::Json object = platform::Json::object();
  try {
    object = decodeJSON(response);
  } catch (const ZYLControlError&) {
  } catch (const platform::JsonError&) {
  }
  const auto code = textMember(object, "error").value_or("HTTP " + std::to_string(response.status));
  if (response.status == 401 || code == "pairing_required") throw ZYLControlError::pairingRequired();
  if (response.status == 409) {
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

  auto policy = localPeer ? trustStore->controlPolicy(expectedDeviceID, localPeer)
                          : ZYLPeerTrustPolicy::authorized(std::string(expectedDeviceID));
  auto connection =
      ZYLSecureConnection::connect(host, port, identity, std::move(trustStore), std::move(policy), kConnectTimeout);
  const CloseOnExit closer(connection);
  if (connectionHandler) connectionHandler(connection);

  if (body && !body->is_object()) throw ZYLControlError::invalidRequest();
  const auto bodyText = body ? serializedJSON(*body) : std::string();
  auto request = requestHead(host, accessCode, localDeviceID, localDeviceName, method, path, bodyText.size());
  request += bodyText;
  connection->send(platform::asBytes(request));

  const auto received = receiveToClose(*connection, ZYLControlResponse::kMaximumBytes);
  auto response = parseHTTPResponse(received);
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
  if (receiver.controlPort == 65535) throw ZYLControlError::invalidRequest();
  return httpRequest(receiver.address, static_cast<std::uint16_t>(receiver.controlPort + 1), receiver.id, accessCode,
                     localDeviceID, localDeviceName, method, path, body, identity, std::move(trustStore), localPeer,
                     connectionHandler);
}

ZYLControlResponse parseHTTPResponse(platform::ByteView data) {
  if (data.size() > ZYLControlResponse::kMaximumBytes) throw ZYLControlError::invalidResponse();
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) throw ZYLControlError::invalidResponse();
  const auto head = text.substr(0, headEnd);
  if (!platform::isUTF8(head)) throw ZYLControlError::invalidResponse();

  const auto lines = split(head, "\r\n", false);
  if (!lines.front().starts_with("HTTP/1.")) throw ZYLControlError::invalidResponse();
  const auto statusLine = split(lines.front(), " ", true);
  if (statusLine.size() < 2) throw ZYLControlError::invalidResponse();
  const auto status = decimalInteger(statusLine[1]);
  // The status is kept as an int (as the errors carry it); beyond that range it cannot be a status.
  if (!status || *status < std::numeric_limits<int>::min() || *status > std::numeric_limits<int>::max())
    throw ZYLControlError::invalidResponse();

  ZYLControlResponse response{static_cast<int>(*status), platform::Bytes(data.begin() + headEnd + 4, data.end())};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!startsWithIgnoringASCIICase(lines[i], "content-length:")) continue;
    const auto declared = decimalInteger(trimSpacesAndTabs(lines[i].substr(lines[i].find(':') + 1)));
    if (declared && *declared != static_cast<std::int64_t>(response.body.size()))
      throw ZYLControlError::invalidResponse();
    break;
  }
  return response;
}

}  // namespace zyl::core::ZYLControlClient
