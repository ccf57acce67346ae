/*
 * Requests go out through encoded(), which checks numbers, UTF-8 and size before the C entry runs;
 * replies come back through result(), which owns the C string and parses it with object().
 * Failures the bridge itself detects leave through fail(), while platform::JsonError passes on
 * unchanged. The only state kept between calls is the cached transport revision.
 */
#include "smart-client/bridge/smart_json.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "smart-bridge/protocol/zyl_mac.h"
#include "smart-client/bridge/smart_error.hpp"

namespace zyl::smart::ZYLSmartJSON {

namespace {

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

// JSON has no NaN or infinity; nlohmann would write them as null. Walks with
// its own stack so a deep document cannot exhaust the thread's.
void requireFinite(const Json& value) {
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    if (current->is_number_float() && !std::isfinite(current->get<double>()))
      throw platform::JsonError("a number that JSON cannot hold");
    if (current->is_structured())
      for (const auto& member : *current) pending.push_back(&member);
  }
}

struct ReplyFree {
  void operator()(char* reply) const { zyl_mac_string_free(reply); }
};

bool isInteger(const Json& value) {
  // The unsigned test comes first because nlohmann's is_number_integer() is also true for unsigned
  // values: 18446744073709551615 would otherwise pass and turn negative in get<std::int64_t>().
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max();
  return value.is_number_integer();
}

}  // namespace

std::string encoded(const Json& value) {
  requireFinite(value);
  std::string text;
  try {
    text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    // The only thing the writer refuses here is text that is not UTF-8.
    fail("contract_limit");
  }
  if (text.size() > documentLimit) fail("contract_limit");
  return text;
}

Json call(const Json& request, const EngineCall& entry) {
  const std::string text = encoded(request);
  return result(entry(text.c_str()));
}

Json checked(const Json& request) { return call(request, zyl_mac_protocol); }

Json result(char* reply) {
  if (reply == nullptr) fail("invalid_contract");
  Json parsed;
  {
    // Ownership is taken before parsing, so the reply is released even when object() throws. The
    // parsed value holds its own copies and outlives the buffer.
    const std::unique_ptr<char, ReplyFree> owned(reply);
    // The scan stops one byte past the limit: a longer reply yields documentLimit + 1, which
    // object() refuses, without walking the rest.
    parsed = object(std::string_view(reply, strnlen(reply, documentLimit + 1)));
  }
  const auto ok = parsed.find("ok");
  const auto value = parsed.find("value");
  // ok must be the JSON boolean true; 1 or "true" falls through to the error below. Only the
  // presence of value is tested, so null is a success.
  if (ok != parsed.end() && ok->is_boolean() && ok->get<bool>() && value != parsed.end()) return std::move(*value);

  const auto code = parsed.find("code");
  const auto authentication = parsed.find("authentication");
  const auto status = parsed.find("status");
  throw ZYLSmartError(code != parsed.end() && code->is_string() ? code->get<std::string>() : "invalid_contract",
                      authentication != parsed.end() && authentication->is_boolean() && authentication->get<bool>(),
                      status != parsed.end() && isInteger(*status) ? status->get<std::int64_t>() : 0);
}

Json object(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > documentLimit) fail("invalid_contract");
  Json value = platform::parseJson(bytes);
  if (value.is_array()) fail("invalid_contract");
  // The platform's reader takes any value; a bare scalar is a syntax error here.
  if (!value.is_object()) throw platform::JsonError("top level is neither an object nor an array");
  return value;
}

std::string text(const Json& value) { return encoded(value); }

std::string written(const Json& value) {
  requireFinite(value);
  return platform::writeJsonSorted(value);
}

std::int64_t networkRevision() {
  static const std::int64_t revision = zyl_mac_transport_revision();
  return revision;
}

}  // namespace zyl::smart::ZYLSmartJSON
