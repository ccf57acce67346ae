/*
 * Sends one HTTP request over a pinned TLS connection and returns the parsed response. `request`
 * checks the head's texts and settles the pin before it dials, then sends head and body together,
 * collects bytes until the receiver closes and parses them as a whole. A request tied to a local
 * pair record is checked against the local store twice, before the connection and after the
 * response, because the pair can change while the call blocks.
 */
#include "stream-host/secure-control/secure_http_client.hpp"

#include <algorithm>

#include "platform/json.hpp"
#include "stream-core/control/http_response_reader.hpp"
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

// Every one of these goes into the head as it is: a CR or LF would add
// lines of the caller's choosing, a NUL would cut the text short.
void refuseHeadInjection(const Request& request) {
  const auto safe = [](std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end before it and look for CR and LF alone.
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
  // The caller's expected key takes precedence over the stored one; the checks below decide
  // whether that expectation may stand.
  const auto pin = request.expectedFingerprint ? request.expectedFingerprint : trusted;
  if (request.localRecord) {
    const auto store = hostStore(request);
    const auto& record = *request.localRecord;
    bool matches = false;
    try {
      // The caller must also have passed the record's key as `expectedFingerprint`: a record
      // without it fails here. On success the pin is therefore the record's key, whatever the
      // trust store holds for the address.
      matches =
          request.expectedFingerprint == record.key && record.localRole == "host" && store.find(record.key) == record;
    } catch (const std::exception&) {
      // A lookup that throws counts as a mismatch. Opening the store happens outside the try, so
      // its errors reach the caller unchanged.
      matches = false;
    }
    if (!matches) throw ZYLSecureControlError::identityChanged();
  } else if (request.expectedFingerprint && trusted != request.expectedFingerprint) {
    // Without a record, the trust store must already hold the expected key: an address it does not
    // know fails just like one with another key.
    throw ZYLSecureControlError::identityChanged();
  }
  return pin;
}

std::string head(const Request& request) {
  std::string text = request.method + " " + request.path + " HTTP/1.1\r\n";
  text += "Host: " + request.host + "\r\n";
  // `receiveToClose` takes the receiver's close as the end of the response, so the receiver is
  // asked not to keep the connection open.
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

// `receive` reports the peer's close as `unavailable`; other kinds, such as a timeout, are real
// failures.
bool peerClosed(const ZYLSecureControlError& error) { return error.kind() == ZYLSecureControlError::Case::unavailable; }

ZYLSecureHTTPResponse parsedResponse(const Bytes& received, std::size_t limit) {
  // receiveToClose has refused anything longer already.
  auto parts = core::readHTTPResponse(received, limit, core::HTTPHeadReading::lenient);
  if (!parts) throw ZYLSecureControlError::invalidResponse();
  return ZYLSecureHTTPResponse{parts->status, std::move(parts->body)};
}

}  // namespace

// Everything until the receiver closes. At the limit one more read must
// find it closed: a longer response is refused rather than returned cut.
Bytes ZYLSecureHTTPClient::receiveToClose(ZYLTLSConnection& connection, std::chrono::nanoseconds timeout,
                                          std::size_t limit) {
  Bytes received;
  for (;;) {
    Bytes chunk;
    try {
      // With a limit of 100,000 and full reads, the sizes asked for are 65,536, then 34,464, then
      // 1: the lower bound turns the exhausted remainder into a one-byte probe. The timeout starts
      // anew for each read, so a slow response may take longer in total.
      chunk = connection.receive(std::clamp(limit - received.size(), std::size_t{1}, kLargestRead), timeout);
    } catch (const ZYLSecureControlError& error) {
      if (!peerClosed(error)) throw;
      return received;
    }
    // The limit was already reached, so this chunk is the probe's and proves the response too
    // long. Ending exactly at the limit is accepted.
    if (received.size() == limit) throw ZYLSecureControlError::invalidResponse();
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
}

ZYLSecureHTTPResponse ZYLSecureHTTPClient::request(const Request& request) {
  // Comes before the stores are consulted, so a malformed request fails the same way whatever they
  // hold.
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

  // A limit of 0 becomes 1, and one above kResponseLimit is lowered to it.
  const std::size_t limit = std::clamp(request.responseLimit, std::size_t{1}, kResponseLimit);
  auto response = parsedResponse(receiveToClose(connection, request.timeout, limit), limit);
  // The receiver has already handled the request by now; a pair that is no longer current costs
  // the caller the response, not the request's effect.
  if (request.localRecord && !hostStore(request).current(*request.localRecord, 0))
    throw ZYLSecureControlError::identityChanged();
  connection.cancel();
  return response;
}

}  // namespace zyl::host
