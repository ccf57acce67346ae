/*
 * Turns one JSON description into an HTTPS exchange and the response back into JSON. request() has
 * the method, path and body checked first, and each failed check ends in refuse(), so nothing is
 * sent for a bad description. Transport errors become a ZYLSmartError, while a malformed response
 * body leaves as a JsonError. The only state kept between calls is the origin, parsed once.
 */
#include "smart-client/account/smart_http.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "smart-bridge/contract/origins.hpp"
#include "smart-client/bridge/smart_error.hpp"

namespace zyl::smart::ZYLSmartHTTP {
namespace {

using platform::Json;

[[noreturn]] void refuse() { throw ZYLSmartError("invalid_api_request", false, 0); }

// The result refers into description, which must outlive it.
const std::string& text(const Json& description, const char* key) {
  const auto found = description.find(key);
  if (found == description.end() || !found->is_string()) refuse();
  return found->get_ref<const std::string&>();
}

const std::string& method(const Json& description) {
  static constexpr std::array<std::string_view, 4> kMethods{"GET", "POST", "PUT", "DELETE"};
  const std::string& value = text(description, "method");
  for (const auto known : kMethods)
    if (value == known) return value;
  refuse();
}

// The URL of `path` under the backend origin, refused unless it still names
// the origin's host and port.
std::string url(const Json& description) {
  const std::string& path = text(description, "path");
  // The leading slash keeps the path from extending the origin's authority: a path starting with
  // "@" could turn the real host into user info. "?" and "#" would open a query or fragment, and
  // CR or LF could split the request line.
  if (!path.starts_with("/v1/") || path.find_first_of("?#\r\n") != std::string::npos) refuse();
  static const std::optional<platform::HttpsUrl> origin = platform::parseHttpsUrl(internet::origin);
  const auto parsed = platform::parseHttpsUrl(std::string(internet::origin) + path);
  if (!origin || !parsed || parsed->host != origin->host || parsed->port != origin->port) refuse();
  return parsed->url;
}

// Digits with an optional sign, within 64 bits; anything else is 0.
std::int64_t retryAfter(const std::optional<std::string>& header) {
  if (!header || header->empty()) return 0;
  std::string_view digits = *header;
  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    // Leaves room for any next digit without wrapping: the bound is 1844674407370955160, and ten
    // times that plus 9 still fits 64 bits. For twenty nines, the value after nineteen digits is
    // already above it, so the result is 0.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return 0;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // A negative value may be one larger in magnitude: -9223372036854775808 is accepted,
  // +9223372036854775808 gives 0.
  if (magnitude > limit + (negative ? 1 : 0)) return 0;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // The smallest value has no positive counterpart in int64_t, so it is returned directly instead
  // of being negated.
  return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

Json request(const Json& description, const platform::HttpsClient& client) {
  if (!description.is_object()) refuse();
  platform::HttpsRequest request{method(description), url(description), {}, std::nullopt};
  // A missing, empty or non-string bearer is not refused; the request just goes out without the
  // header.
  if (const auto bearer = description.find("bearer");
      bearer != description.end() && bearer->is_string() && !bearer->get_ref<const std::string&>().empty())
    request.headers.emplace_back("Authorization", "Bearer " + bearer->get<std::string>());
  // A GET carries no body whatever the description holds: the engine hands
  // its GETs over with a null one.
  if (request.method != "GET") {
    const auto body = description.find("body");
    // Only an object or array is a body the backend reads as meant.
    if (body != description.end() && !body->is_object() && !body->is_array()) refuse();
    // A missing body is sent as {}, whereas an explicit null was refused above.
    request.body = platform::writeJsonSorted(body != description.end() ? *body : Json::object());
    request.headers.emplace_back("Content-Type", "application/json");
  }

  platform::HttpsResponse response;
  try {
    // Only transport errors are translated; an HTTP error status arrives as an ordinary response.
    response = client.perform(request, kWait);
  } catch (const platform::HttpsError&) {
    throw ZYLSmartError("service_unavailable", false, 0);
  }
  Json parsed = platform::parseJson(response.body);
  if (!parsed.is_object() && !parsed.is_array()) throw platform::JsonError("response body is not an object or array");
  return Json{{"status", response.status}, {"body", std::move(parsed)}, {"retry_after", retryAfter(response.retryAfter)}};
}

}  // namespace zyl::smart::ZYLSmartHTTP
