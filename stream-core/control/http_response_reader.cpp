/*
 * Splits a complete HTTP response held in memory into its status number and body, in an exact or a
 * lenient reading. The head ends at the first blank line, its first line gives the status, and a
 * Content-Length that reads as a number must equal the count of bytes after the head. A response
 * that doesn't fit yields no value instead of an exception. Parsing works on views into the
 * caller's bytes, and only the body is copied.
 */
#include "stream-core/control/http_response_reader.hpp"

#include <limits>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace zyl::core {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// An optional "+" or "-", then one or more ASCII digits; nothing on overflow.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // This is 2^63, one above the largest int64, so that -9223372036854775808 can be read; the check
  // after the loop refuses the same digits without a minus.
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  if (!negative && magnitude == kLimit) return std::nullopt;
  // Negated while still unsigned, because 2^63 has no positive int64 form: a magnitude of 5 wraps
  // to 2^64 - 5 and converts to -5.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The pieces are views, valid only as long as the bytes behind text. Empty text gives one empty
// piece, or none at all with dropEmpty, which is why the caller tests for an empty list.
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

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `lower` must already be in lower case, as only `text` is folded.
bool equalsIgnoringASCIICase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Exact: the first "content-length:" line decides, even when its value is
// not a number (then nothing is compared).
std::optional<std::int64_t> exactLength(const std::vector<std::string_view>& lines) {
  constexpr std::string_view kName = "content-length:";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The colon is part of the compared name, so "Content-Length : 5" isn't matched here, while
    // lenientLength trims the name and accepts it.
    if (!equalsIgnoringASCIICase(lines[i].substr(0, kName.size()), kName)) continue;
    return decimalInteger(trimmed(lines[i].substr(kName.size())));
  }
  return std::nullopt;
}

// Lenient: each line split once at its first colon, empty parts left out;
// the first Content-Length value that reads as a number counts.
std::optional<std::int64_t> lenientLength(const std::vector<std::string_view>& lines) {
  for (const auto line : lines) {
    // Skips leading colons, so ":Content-Length: 5" still gives 5.
    const auto start = line.find_first_not_of(':');
    if (start == std::string_view::npos) continue;
    const auto colon = line.find(':', start);
    if (colon == std::string_view::npos || colon + 1 == line.size()) continue;
    if (!equalsIgnoringASCIICase(trimmed(line.substr(start, colon - start)), "content-length")) continue;
    if (const auto length = decimalInteger(trimmed(line.substr(colon + 1)))) return length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HTTPResponseParts> readHTTPResponse(platform::ByteView data, std::size_t maximumBytes,
                                                  HTTPHeadReading reading) {
  if (data.size() > maximumBytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto headEnd = text.find(kHeadEnd);
  if (headEnd == std::string_view::npos) return std::nullopt;
  const auto head = text.substr(0, headEnd);
  // Only the head has to be UTF-8; the body may hold any bytes.
  if (!platform::isUTF8(head)) return std::nullopt;

  const bool exact = reading == HTTPHeadReading::exact;
  const auto lines = split(head, "\r\n", !exact);
  if (lines.empty() || (exact && !lines.front().starts_with("HTTP/1."))) return std::nullopt;
  // Empty words are dropped in both readings, so two spaces after "HTTP/1.1" still leave the
  // status as the second word.
  const auto words = split(lines.front(), " ", true);
  const auto status = words.size() >= 2 ? decimalInteger(words[1]) : std::nullopt;
  if (!status) return std::nullopt;

  HTTPResponseParts parts{*status, platform::Bytes(data.begin() + static_cast<std::ptrdiff_t>(headEnd + kHeadEnd.size()),
                                                   data.end())};
  const auto declared = exact ? exactLength(lines) : lenientLength(lines);
  // If 7 body bytes arrived and 10 were declared, the response is refused as incomplete. Without a
  // usable length there is nothing to compare, and the body is taken as it is.
  if (declared && *declared != static_cast<std::int64_t>(parts.body.size())) return std::nullopt;
  return parts;
}

}  // namespace zyl::core
