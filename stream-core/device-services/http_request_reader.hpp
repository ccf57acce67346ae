#pragma once
// Reads the rest of one HTTP/1.1 request after its first line: the header
// block and the body. Shared by the device's HTTP control APIs, which differ
// only in how they judge the declared body length.
//
// Stateless apart from its rule; safe from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"
#include "stream-core/device-services/http_connection.hpp"

namespace zyl::core {

struct HttpRequest {
  std::string method;  // compared exactly
  std::string path;    // as sent: no query splitting, no decoding
  // Lower-cased names; a repeated name keeps its last value.
  std::map<std::string, std::string, std::less<>> headers;
  platform::Bytes body;

  // The value of a header by its lower-case name; nothing when absent.
  const std::string* header(std::string_view name) const;
};

class HttpRequestReader {
 public:
  static constexpr std::int64_t kMaximumLine = 8192;  // the line feed included
  static constexpr std::chrono::seconds kLineTimeout{4};
  // The whole head after the request line, however slowly its lines come:
  // a peer trickling one line every few seconds would otherwise hold its
  // connection for a hundred lines' worth of time-outs.
  static constexpr std::chrono::seconds kHeadTimeout{8};
  // A header block longer than this is no request of a peer of ours.
  static constexpr std::size_t kMaximumHeaderLines = 100;
  // The body of a request must arrive within this; a stalled sender would
  // otherwise hold a connection for ever.
  static constexpr std::chrono::seconds kBodyTimeout{10};

  // The body length to read for the "content-length" value (nothing when
  // absent), or nothing to answer 400 "invalid_request".
  using ContentLengthRule = std::function<std::optional<std::size_t>(const std::string* value)>;

  explicit HttpRequestReader(ContentLengthRule rule) : rule_(std::move(rule)) {}

  // The receiver's rule: a signed decimal, 0 when unparsable or absent,
  // refused when above 65,536 as an unsigned number (so every negative one).
  static std::optional<std::size_t> receiverContentLength(const std::string* value);

  // The request, or nothing when it is to be answered 400 "invalid_request"
  // (a request line of fewer than two pieces, read before any header, or a
  // length the rule refuses). Throws ZYLControlError::invalidRequest for a
  // line that is not UTF-8, a header line without ":" or more than
  // kMaximumHeaderLines header lines, ZYLSecureTransportError::timeout for
  // a head not complete within kHeadTimeout, and the connection's errors
  // for a failed, slow or oversized read: such requests get no reply.
  // Tells the connection it is through once the request is whole.
  std::optional<HttpRequest> read(platform::ByteView firstLine, ZYLHTTPConnection& connection) const;

 private:
  ContentLengthRule rule_;
};

}  // namespace zyl::core
