#pragma once
// What one HTTP control exchange brought back, and the JSON value type the
// control protocols pass between threads. Plain values.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/json.hpp"
#include "platform/keychain.hpp"

namespace zyl::core {

// Any decoded JSON value. Equal when the values are equal as JSON (deep).
struct AnySendable {
  platform::Json value;

  friend bool operator==(const AnySendable& a, const AnySendable& b) { return a.value == b.value; }
};

struct ZYLControlResponse {
  // Bodies larger than this are never read or decoded.
  static constexpr std::size_t kMaximumBytes = 4'194'304;

  int status = 0;       // the HTTP status code
  platform::Bytes body;  // every byte after the header block

  // The body as an object of JSON values: an empty body is an empty object.
  // Throws ZYLControlError (responseTooLarge, or invalidResponse when the
  // top level is not an object or nests too deep) or the parser's
  // platform::JsonError.
  std::map<std::string, AnySendable> json() const;

  friend bool operator==(const ZYLControlResponse&, const ZYLControlResponse&) = default;
};

}  // namespace zyl::core
