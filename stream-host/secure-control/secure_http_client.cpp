#include "stream-host/secure-control/secure_http_client.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"
#include "stream-host/secure-control/trust_store.hpp"

namespace zyl::host {
namespace {

using platform::Bytes;
using Request = ZYLSecureHTTPClient::Request;

constexpr std::size_t kLargestRead = 65'536;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Every one of these goes into the head as it is: a CR or LF would add
// lines of the caller's choosing, a NUL would cut the text short.
void refuseHeadInjection(const Request& request) {
  const auto safe = [](std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
  };
  const bool ok = safe(request.method) && safe(request.path) && safe(request.hostID) && safe(request.hostName) &&
                  safe(request.authorization.value_or("")) && safe(request.contentType.value_or(""));
  if (!ok) throw ZYLSecureControlError::unavailable("Permintaan HTTP tidak valid");
}

ZYLLocalStore hostStore(const Request& request) {
  return ZYLLocalStore(request.hostID, ZYLDeviceIdentity::loaded().publicKeyHash(), "host");
}

// The pin the receiver must present, after checking what the caller
// expects against the stores.
std::optional<std::string> chosenPin(const Request& request) {
  const auto trusted = ZYLTrustStore::shared().fingerprint(request.host);
  const auto pin = request.expectedFingerprint ? request.expectedFingerprint : trusted;
  if (request.localRecord) {
    const auto store = hostStore(request);
    const auto& record = *request.localRecord;
    bool matches = false;
    try {
      matches =
          request.expectedFingerprint == record.key && record.localRole == "host" && store.find(record.key) == record;
    } catch (const std::exception&) {
      matches = false;
    }
    if (!matches) throw ZYLSecureControlError::identityChanged();
  } else if (request.expectedFingerprint && trusted != request.expectedFingerprint) {
    throw ZYLSecureControlError::identityChanged();
  }
  return pin;
}

std::string head(const Request& request) {
  std::string text = request.method + " " + request.path + " HTTP/1.1\r\n";
  text += "Host: " + request.host + "\r\n";
  text += "Connection: close\r\n";
  text += "Accept: application/json\r\n";
  text += "X-Zyl-Device-Id: " + request.hostID + "\r\n";
  text += "X-Zyl-Device-Name: " + request.hostName + "\r\n";
  if (request.authorization) text += "Authorization: Bearer " + *request.authorization + "\r\n";
  if (request.contentType) text += "Content-Type: " + *request.contentType + "\r\n";
  text += "Content-Length: " + std::to_string(request.body ? request.body->size() : 0) + "\r\n";
  text += "\r\n";
  return text;
}

bool peerClosed(const ZYLSecureControlError& error) { return error.kind() == ZYLSecureControlError::Case::unavailable; }

// An optional sign and decimal digits, nothing else; none on overflow.
std::optional<std::int64_t> integer(std::string_view text) {
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The parts of `text` between separators, empty parts left out.
std::vector<std::string_view> parts(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> result;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return result;
}

// The value of a "Content-Length" line in any letter case, spaces allowed
// round the colon; none for other lines and values that are not integers.
std::optional<std::int64_t> contentLength(std::string_view line) {
  // Split once at the first colon, empty parts left out.
  const auto start = line.find_first_not_of(':');
  if (start == std::string_view::npos) return std::nullopt;
  const auto colon = line.find(':', start);
  if (colon == std::string_view::npos || colon + 1 == line.size()) return std::nullopt;
  std::string name(trimmed(line.substr(start, colon - start)));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name != "content-length") return std::nullopt;
  return integer(trimmed(line.substr(colon + 1)));
}

ZYLSecureHTTPResponse parsedResponse(const Bytes& received) {
  const std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
  const auto headEnd = text.find(kHeadEnd);
  if (headEnd == std::string_view::npos) throw ZYLSecureControlError::invalidResponse();
  const auto head = text.substr(0, headEnd);
  if (!platform::isUTF8(head)) throw ZYLSecureControlError::invalidResponse();
  const auto lines = parts(head, "\r\n");
  if (lines.empty()) throw ZYLSecureControlError::invalidResponse();
  const auto words = parts(lines.front(), " ");
  const auto status = words.size() >= 2 ? integer(words[1]) : std::nullopt;
  if (!status) throw ZYLSecureControlError::invalidResponse();

  ZYLSecureHTTPResponse response{
      *status, Bytes(received.begin() + static_cast<std::ptrdiff_t>(headEnd + kHeadEnd.size()), received.end())};
  for (const auto line : lines) {
    const auto length = contentLength(line);
    if (!length) continue;
    // Only the first length counts.
    if (*length != static_cast<std::int64_t>(response.body.size())) throw ZYLSecureControlError::invalidResponse();
    break;
  }
  return response;
}

}  // namespace

// Everything until the receiver closes. At the limit one more read must
// find it closed: a longer response is refused rather than returned cut.
Bytes ZYLSecureHTTPClient::receiveToClose(ZYLTLSConnection& connection, std::chrono::nanoseconds timeout) {
  Bytes received;
  for (;;) {
    Bytes chunk;
    try {
      chunk = connection.receive(std::clamp(kResponseLimit - received.size(), std::size_t{1}, kLargestRead), timeout);
    } catch (const ZYLSecureControlError& error) {
      if (!peerClosed(error)) throw;
      return received;
    }
    if (received.size() == kResponseLimit) throw ZYLSecureControlError::invalidResponse();
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
}

ZYLSecureHTTPResponse ZYLSecureHTTPClient::request(const Request& request) {
  refuseHeadInjection(request);
  const auto pin = chosenPin(request);
  if (request.requirePaired && !pin) throw ZYLSecureControlError::unavailable("Receiver belum dipasangkan");

  // The destructor closes the connection on every exit.
  ZYLTLSConnection connection(request.host, request.port, pin);
  connection.start(request.timeout);
  const auto text = head(request);
  Bytes bytes(text.begin(), text.end());
  if (request.body) bytes.insert(bytes.end(), request.body->begin(), request.body->end());
  connection.send(bytes, request.timeout);

  auto response = parsedResponse(receiveToClose(connection, request.timeout));
  if (request.localRecord && !hostStore(request).current(*request.localRecord, 0))
    throw ZYLSecureControlError::identityChanged();
  connection.cancel();
  return response;
}

}  // namespace zyl::host
