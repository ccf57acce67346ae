#include "stream-player/local/desktop_http.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::player::DesktopHTTP {

namespace {

using smart::DesktopWire::Failure;

// The code point starting at `text[at]` and its length; the text is known
// to be valid UTF-8.
std::pair<char32_t, std::size_t> codePoint(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {value, length};
}

// The code point ending at `end` and its length.
std::pair<char32_t, std::size_t> lastCodePoint(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return codePoint(text, start);
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Space separators (Zs) and the tab.
bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

template <class Predicate>
std::string_view trim(std::string_view text, Predicate drop) {
  while (!text.empty()) {
    const auto [c, length] = codePoint(text, 0);
    if (!drop(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const auto [c, length] = lastCodePoint(text, text.size());
    if (!drop(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

std::string text(platform::ByteView bytes) {
  std::string decoded(bytes.begin(), bytes.end());
  if (!platform::isUTF8(decoded)) throw Failure::invalid();
  return decoded;
}

// Only the canonical decimal form of a non-negative number.
std::size_t bodyLength(std::string_view value) {
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || parsed < 0 ||
      std::to_string(parsed) != value)
    throw Failure::invalid();
  return static_cast<std::size_t>(parsed);
}

}  // namespace

Request read(core::ZYLHTTPConnection& connection, platform::ByteView first) {
  std::size_t consumed = first.size() + 1;
  const std::string line = text(first);
  const std::string_view trimmed = trim(line, isNewline);

  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < trimmed.size();) {
    const std::size_t space = std::min(trimmed.find(' ', at), trimmed.size());
    if (space > at) pieces.push_back(trimmed.substr(at, space - at));
    at = space + 1;
  }
  if (pieces.size() != 3 || pieces[2] != "HTTP/1.1") throw Failure::invalid();

  std::map<std::string, std::string, std::less<>> fields;
  for (;;) {
    if (consumed >= kBudget) throw Failure::invalid();
    const platform::Bytes received =
        connection.receiveLine(static_cast<std::int64_t>(kBudget - consumed), kReadTime);
    consumed += received.size() + 1;
    std::string header = text(received);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    if (header.empty()) break;
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos) throw Failure::invalid();
    // Not trimmed: a space before the colon makes another name.
    std::string name = platform::toLower(std::string_view(header).substr(0, colon));
    const std::string_view value = trim(std::string_view(header).substr(colon + 1), isBlank);
    if (fields.size() >= kFieldLimit || fields.contains(name)) throw Failure::invalid();
    fields.emplace(std::move(name), value);
  }
  if (fields.contains("transfer-encoding")) throw Failure::invalid();
  const auto declared = fields.find("content-length");
  const std::size_t length = bodyLength(declared == fields.end() ? "0" : declared->second);
  if (length > kBudget - std::min(consumed, kBudget) || consumed > kBudget) throw Failure::invalid();

  Request request{std::string(pieces[0]), std::string(pieces[1]), {}};
  if (length > 0) request.body = connection.receiveExactly(static_cast<std::int64_t>(length), kReadTime);
  return request;
}

std::string replyBytes(int status, const platform::Json& body) {
  const std::string json = smart::DesktopWire::encode(body, kBudget);
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Conflict") +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
         "\r\nConnection: close\r\n\r\n" + json;
}

void reply(core::ZYLHTTPConnection& connection, int status, const platform::Json& body) {
  const std::string bytes = replyBytes(status, body);
  connection.send(platform::asBytes(bytes));
}

}  // namespace zyl::player::DesktopHTTP
