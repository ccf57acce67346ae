#pragma once
// HTTP/1.1 over the host's pinned mutual TLS toward receivers (television
// receiver apps and players serve a small JSON API on TLS port 28001): one
// request per connection, the host named by headers, the receiver pinned
// either by the host trust store (receivers paired by code) or by a local
// access pair record (players paired on the local network). The response is
// read until the receiver closes; any status is returned, judging it is the
// caller's business.
//
// Blocking; run it off the main thread. Keeps no state between calls; the
// trust store and the local store take their own locks. The connection is
// closed on every exit.
//
// Failures (ZYLSecureControlError unless said otherwise):
// - unavailable("Permintaan HTTP tidak valid"): a CR, LF or NUL in a text
//   that goes into the request head, before anything else;
// - identityChanged: the pair record or the expected key does not match the
//   stores (before connecting), or the pair is no longer current after the
//   response;
// - unavailable("Receiver belum dipasangkan"): requirePaired without a pin,
//   before connecting; unavailable("Port secure control tidak valid"): port 0;
// - timeout: the handshake, the send or one read took longer than `timeout`;
// - invalidResponse: no blank line after the head, a head that is not UTF-8,
//   no status number, a body other than the first Content-Length says, more
//   than 8 MiB (or the request's smaller limit) before the receiver closed;
// - the network error of a failed handshake or transfer, and the errors of
//   the host identity and the local store, unchanged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/keychain.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::host {

class ZYLTLSConnection;

struct ZYLSecureHTTPResponse {
  std::int64_t status = 0;
  platform::Bytes body;  // as received, after the blank line

  friend bool operator==(const ZYLSecureHTTPResponse&, const ZYLSecureHTTPResponse&) = default;
};

class ZYLSecureHTTPClient {
 public:
  // A response, head included, is held whole and may be at most this long.
  static constexpr std::size_t kResponseLimit = 8'388'608;

  struct Request {
    std::string host{};  // the receiver's address: dialled, sent as "Host", the trust store's key
    std::uint16_t port = 0;
    std::string method{};  // the request line's words, sent unchanged
    std::string path{};
    std::string hostID{};  // this host's identifier and display name, sent as headers
    std::string hostName{};
    std::optional<std::string> authorization{};  // a bearer token
    std::optional<platform::Bytes> body{};
    std::optional<std::string> contentType{};
    std::chrono::nanoseconds timeout{};                // for the handshake, the send and each read
    bool requirePaired = false;                        // refuse a receiver without a pin
    std::optional<std::string> expectedFingerprint{};  // the key the caller expects
    std::optional<ZYLLocalRecord> localRecord{};       // the local access pair the request belongs to
    std::size_t responseLimit = kResponseLimit;        // the most a response, head included, may hold
  };

  static ZYLSecureHTTPResponse request(const Request& request);

 private:
  static platform::Bytes receiveToClose(ZYLTLSConnection& connection, std::chrono::nanoseconds timeout,
                                        std::size_t limit);
};

}  // namespace zyl::host
