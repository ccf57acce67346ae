/*
 * Measures how fast a host delivers a payload and how long it takes to accept a connection.
 * networkTest() sends Android hosts to a plain HTTP download and asks others over a pinned secure
 * connection, where a JSON reply line must confirm the length before the payload is timed. The two
 * figures cover different spans: the plain download is timed from before the connect, the secure
 * one from after the reply. parseNetworkTestResponse() and validateNetworkTest() accept only the
 * exact length expected.
 */
#include "stream-core/control/network_measurement.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/impl/plain_connection.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kReplyLineLimit = 1024;
// Used both for the download buffer and for the parser's limits, which must agree: a buffer filled
// to its capacity is just within the size the parser takes.
constexpr std::size_t kHeaderLimit = 8192;
constexpr std::size_t kReadPiece = 65'536;
constexpr std::uint16_t kAndroidControlPort = 28000;
constexpr auto kPayloadTimeout = 15s;
constexpr auto kPlainConnectTimeout = 2s;
// A phone host's download, from the connect on, gets the connect's time and
// the time a desktop host has for its payload; a host silent for longer
// ends the test as a desktop host's late payload does.
constexpr auto kPlainDownloadTimeout = kPlainConnectTimeout + kPayloadTimeout;

double megabitsPerSecond(std::int64_t bytes, platform::Nanoseconds elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Times under 1 ms count as 1 ms, which also rules out a division by zero. 1,250,000 bytes in
  // 0.1 s are 10,000,000 bits, so 100 Mbit/s.
  return static_cast<double>(bytes) * 8.0 / std::max(seconds, 0.001) / 1'000'000.0;
}

// An optional sign and digits only.
bool isDecimalInteger(std::string_view text, std::int64_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  // Checked after one sign is removed, so "+-5" and a lone "-" fail here.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // The magnitude is held to the largest signed value for both signs, so negating it cannot
  // overflow; -2^63 is refused as a result. `value` is left untouched on failure.
  if (error != std::errc() || end != text.data() + text.size() ||
      magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string lowerASCII(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // Only A to Z change, whatever the locale, and other bytes of UTF-8 text stay as they are.
  return lower;
}

// Empty pieces are kept, so "a  b" split at a blank gives "a", "" and "b", and even an empty text
// gives one piece, which makes front() valid for callers. The pieces are views into `text` and
// must not outlive it. The separator must not be empty, or the search would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + separator.size();
  }
}

// Clears the plain connection on every exit once it is ready.
class CancelOnExit {
 public:
  explicit CancelOnExit(std::shared_ptr<ZYLPlainConnection> connection) : connection_(std::move(connection)) {}
  ~CancelOnExit() { connection_->cancel(); }
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;

 private:
  std::shared_ptr<ZYLPlainConnection> connection_;
};

ZYLNetworkSpeedResult androidNetworkTest(const ZYLDiscoveredHost& host, std::int64_t responseLength) {
  // The request below carries no length, so only the full payload size can be asked for.
  if (responseLength != kLargestNetworkTest) throw ZYLControlError::invalidRequest();
  const auto started = platform::monotonicNow();
  // One fixed point in time, 17 s after the start, bounds all the reads together; a host that
  // trickles data cannot extend it.
  const auto deadline = platform::MonotonicClock::time_point(started + kPlainDownloadTimeout);
  auto connection = std::make_shared<ZYLPlainConnection>(host.address, host.controlPort);
  connection->start(kPlainConnectTimeout);
  // Made only after start() has succeeded; from here a failed send, read or parse also closes the
  // connection.
  const CancelOnExit canceller(connection);

  const std::string request = "GET /v1/network-test-download HTTP/1.1\r\nHost: " + host.address +
                              "\r\nConnection: close\r\nAccept: application/octet-stream\r\n\r\n";
  connection->send(platform::asBytes(request));

  // Room for the payload plus 8192 bytes of head. The loop also stops when this is full, so a host
  // that keeps sending cannot grow the buffer; the parser then compares the body's length.
  const std::size_t capacity = static_cast<std::size_t>(kLargestNetworkTest) + kHeaderLimit;
  platform::Bytes buffer;
  buffer.reserve(capacity);
  while (buffer.size() < capacity) {
    auto [data, complete] = connection->receive(std::min(kReadPiece, capacity - buffer.size()), deadline);
    buffer.insert(buffer.end(), data.begin(), data.end());
    if (complete) break;
  }
  const auto response = parseNetworkTestResponse(buffer, kLargestNetworkTest);
  // The parser accepts any status, so an error answer with a body of the right length is turned
  // away here.
  if (response.status < 200 || response.status > 299) throw ZYLControlError::invalidResponse();
  return {megabitsPerSecond(kLargestNetworkTest, platform::monotonicNow() - started), kLargestNetworkTest};
}

}  // namespace

ZYLNetworkSpeedResult networkTest(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                  std::int64_t responseLength, const ZYLDeviceIdentity& identity,
                                  std::shared_ptr<ZYLTrustStore> trustStore) {
  if (responseLength < 1 || responseLength > kLargestNetworkTest) throw ZYLControlError::invalidRequest();
  // Either sign is enough: the system name or port 28000. The identity and trust store play no
  // part on this path.
  if (host.operatingSystem == "android" || host.controlPort == kAndroidControlPort)
    return androidNetworkTest(host, responseLength);

  auto connection = ZYLSecureConnection::connect(host.address, host.controlPort, identity, std::move(trustStore),
                                                 ZYLPeerTrustPolicy::authorized(host.id), kConnectTimeout);
  const CloseOnExit closer(connection);
  sendLine(platform::Json{{"product", "ZYL Stream Receiver"},
                          {"command", "networkTest"},
                          {"protocolVersion", 3},
                          {"receiverId", std::string(receiverID)},
                          {"responseLength", responseLength}},
           *connection);
  const auto line = connection->receiveLine(kReplyLineLimit, kReplyLineTimeout);
  const auto reply = replyObject(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
  // Must precede the payload read: a host that announced another length would leave
  // receiveExactly() short of bytes or stop it early.
  validateNetworkTest(reply, responseLength);

  // Started after the reply line, so connecting and the command exchange do not lower the figure.
  // The payload itself is discarded.
  const auto started = platform::monotonicNow();
  connection->receiveExactly(responseLength, kPayloadTimeout);
  return {megabitsPerSecond(responseLength, platform::monotonicNow() - started), responseLength};
}

double reachability(const ZYLDiscoveredHost& host, std::chrono::nanoseconds timeout) {
  const auto started = platform::monotonicNow();
  auto connection = std::make_shared<ZYLPlainConnection>(host.address, host.controlPort);
  connection->start(timeout);
  // Closes before the second clock reading, so the milliseconds returned include name lookup,
  // connect and close. When start() throws, no time is returned and its error reaches the caller.
  connection->cancel();
  return std::chrono::duration<double, std::milli>(platform::monotonicNow() - started).count();
}

void validateNetworkTest(const platform::Json& reply, std::int64_t expectedBytes) {
  const auto found = reply.is_object() ? reply.find("contentLength") : reply.end();
  // The type test on the reply comes first because `found` means nothing for a value that is not
  // an object. A length written as 1000.0 is refused, since it is not an integer.
  if (!reply.is_object() || found == reply.end() || !found->is_number_integer()) throw ZYLControlError::invalidResponse();
  // Each kind is compared in its own signedness. Read as signed, 2^64 - 1 would turn into -1; the
  // test for expectedBytes >= 0 prevents the same mix-up from the other side.
  const bool equal = found->is_number_unsigned()
                         ? expectedBytes >= 0 && found->get<std::uint64_t>() == static_cast<std::uint64_t>(expectedBytes)
                         : found->get<std::int64_t>() == expectedBytes;
  if (!equal) throw ZYLControlError::invalidResponse();
}

ZYLControlResponse parseNetworkTestResponse(platform::ByteView data, std::int64_t expectedBodyLength) {
  // The negative case is tested first, as the cast would turn it into a huge size.
  if (expectedBodyLength < 0 || data.size() > static_cast<std::size_t>(expectedBodyLength) + kHeaderLimit)
    throw ZYLControlError::invalidResponse();
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto headerEnd = text.find("\r\n\r\n");
  if (headerEnd == std::string_view::npos || headerEnd > kHeaderLimit) throw ZYLControlError::invalidResponse();
  const auto head = text.substr(0, headerEnd);
  if (!platform::isUTF8(head)) throw ZYLControlError::invalidResponse();
  const auto lines = split(head, "\r\n");
  if (!lines.front().starts_with("HTTP/1.")) throw ZYLControlError::invalidResponse();
  std::vector<std::string_view> pieces;
  // Dropping empty pieces lets repeated blanks pass: "HTTP/1.1  200 OK" still has "200" as its
  // second word.
  for (const auto piece : split(lines.front(), " "))
    if (!piece.empty()) pieces.push_back(piece);
  std::int64_t status = 0;
  if (pieces.size() < 2 || !isDecimalInteger(pieces[1], status)) throw ZYLControlError::invalidResponse();

  // The search starts after the status line and stops at the first match, so a later duplicate is
  // not looked at. "Content-Length : 5" does not match because of the blank before the colon.
  const auto lengthLine = std::find_if(lines.begin() + 1, lines.end(), [](std::string_view line) {
    return lowerASCII(line).starts_with("content-length:");
  });
  if (lengthLine == lines.end()) throw ZYLControlError::invalidResponse();
  auto value = lengthLine->substr(lengthLine->find(':') + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::int64_t length = 0;
  // Blanks and tabs round the value are gone by now, so "Content-Length: 25 " is read as 25.
  // Unlike an exact or lenient general reading, a missing or unreadable length is an error here.
  if (!isDecimalInteger(value, length) || length != expectedBodyLength) throw ZYLControlError::invalidResponse();

  const auto body = data.subspan(headerEnd + 4);
  // The declared length alone proves nothing about what arrived; this refuses a body cut short by
  // an early close, or one with extra bytes.
  if (body.size() != static_cast<std::size_t>(expectedBodyLength)) throw ZYLControlError::invalidResponse();
  // Checked before narrowing to int, where 4294967496 could wrap round to 200 and pass as success.
  if (status < std::numeric_limits<int>::min() || status > std::numeric_limits<int>::max())
    throw ZYLControlError::invalidResponse();
  return {static_cast<int>(status), platform::Bytes(body.begin(), body.end())};
}

}  // namespace zyl::core::ZYLControlClient
