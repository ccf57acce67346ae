/*
 * Turns C callbacks that trade JSON text into the typed functions a session calls. The adapters
 * and the signer share one helper that writes the request, takes ownership of the reply and parses
 * it; they then pick out the members they need, and a missing required member is an exception, not
 * a default. The closures hold bare function pointers and `context`, so the context must outlive
 * them.
 */
#include "smart-bridge/account/account_callbacks.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/base64_text.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};

// A JSON number that names a signed 32-bit integer; a value out of range
// must not wrap into a different status.
std::int32_t int32Member(const Json& reply, std::string_view key) {
  const Json& value = reply.at(key);
  const double number = value.get<double>();  // a non-number is the JSON library's error
  // Checked as a double before the cast: 200.0 passes, 200.5 fails the trunc test, and 4294967496
  // is refused instead of wrapping to 200.
  if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max())
    throw Error(false);
  return static_cast<std::int32_t>(number);
}

}  // namespace

Json callback(Callback function, void* context, const Json& request) {
  if (function == nullptr) throw Error(false);
  const std::string text = platform::writeJsonSorted(request);
  // Owned before the null test and the parse, so a reply that fails to parse is freed as well.
  const std::unique_ptr<char, FreeText> reply(function(context, text.c_str()));
  if (!reply) throw Error(false);
  return parsed(reply.get());
}

HttpFunction http_function(Callback http, void* context) {
  return [http, context](std::string_view method, std::string_view path, std::string_view bearer, const Json& body,
                         std::stop_token stop) {
    // The token is looked at only here; a callback already under way is not interrupted by it.
    if (stop.stop_requested()) throw Error(false);
    const Json reply =
        callback(http, context, Json{{"method", method}, {"path", path}, {"bearer", bearer}, {"body", body}});
    Response response;
    response.status = int32Member(reply, "status");
    response.body = reply.at("body");
    if (reply.is_object() && reply.contains("retry_after")) response.retry_after = int32Member(reply, "retry_after");
    return response;
  };
}

std::string sign_bytes(Callback sign, void* context, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kSignedBytes) throw Error(false);
  const Json reply = callback(sign, context, Json{{"message", base64(bytes)}});
  return reply.at("signature").get<std::string>();
}

IdentityFunction identity_function(Callback identity, Callback sign, void* context) {
  return [identity, sign, context] {
    const Json reply = callback(identity, context, Json::object());
    Identity result;
    result.native_id = reply.at("native_id").get<std::string>();
    result.fingerprint = reply.at("fingerprint").get<std::string>();
    result.public_key = reply.at("public_key").get<std::string>();
    // Captures by value, so the signer stays usable after the closure that made it is gone.
    result.signer = [sign, context](std::span<const std::uint8_t> bytes) { return sign_bytes(sign, context, bytes); };
    return result;
  };
}

}  // namespace zyl::internet
