#include "stream-core/device-services/http_request_reader.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {
namespace {

constexpr std::uint64_t kMaximumReceiverBody = 65536;

std::string_view textOf(platform::ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string utf8Line(platform::ByteView bytes) {
  const std::string_view text = textOf(bytes);
  if (!platform::isUTF8(text)) throw ZYLControlError::invalidRequest();
  return std::string(text);
}

std::vector<std::string> pieces(std::string_view line) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) result.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? nullptr : &found->second;
}

std::optional<std::size_t> HttpRequestReader::receiverContentLength(const std::string* value) {
  if (!value) return 0;
  std::int64_t length = 0;
  const char* begin = value->data();
  const char* end = begin + value->size();
  // A signed decimal may carry a plus sign, which from_chars does not take.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, length);
  if (error != std::errc() || stop != end) return 0;
  if (static_cast<std::uint64_t>(length) > kMaximumReceiverBody) return std::nullopt;
  return static_cast<std::size_t>(length);
}

std::optional<HttpRequest> HttpRequestReader::read(platform::ByteView firstLine, ZYLHTTPConnection& connection) const {
  const auto words = pieces(utf8Line(firstLine));
  if (words.size() < 2) {
    connection.through();
    return std::nullopt;
  }
  HttpRequest request;
  request.method = words[0];
  request.path = words[1];

  const auto headDeadline = platform::monotonicNow() + kHeadTimeout;
  for (std::size_t count = 0;; ++count) {
    const auto left = headDeadline - platform::monotonicNow();
    if (left <= platform::Nanoseconds::zero()) throw ZYLSecureTransportError::timeout();
    const auto wait = std::min<platform::Nanoseconds>(kLineTimeout, left);
    const std::string line = utf8Line(connection.receiveLine(kMaximumLine, wait));
    if (line.empty()) break;
    if (count == kMaximumHeaderLines) throw ZYLControlError::invalidRequest();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) throw ZYLControlError::invalidRequest();
    request.headers[platform::toLower(std::string_view(line).substr(0, colon))] =
        platform::trimWhitespace(std::string_view(line).substr(colon + 1));
  }

  const auto length = rule_(request.header("content-length"));
  if (length && *length > 0) request.body = connection.receiveExactly(static_cast<std::int64_t>(*length), kBodyTimeout);
  connection.through();
  if (!length) return std::nullopt;
  return request;
}

}  // namespace zyl::core
