#pragma once
// Reading and writing the client's stored settings objects member by
// member. Reading ends at the first member that fails, with a
// ZYLDecodingError whose path names that member; members the reader never
// asks for are ignored. Plain values; any thread.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.hpp"
#include "stream-ui/presentation/decoding_error.hpp"
#include "stream-ui/presentation/raw_value_coding.hpp"

namespace zyl::ui {

class ZYLStoredObject {
 public:
  // The stored bytes through platform::parseJson: bytes that are not one
  // JSON value (bad syntax, bad UTF-8, a member named twice, too deep) are
  // dataCorrupted, another value than an object typeMismatch, both at the
  // top (empty path).
  static ZYLStoredObject parse(std::string_view bytes);

  // Each: missing keyNotFound, null valueNotFound, another JSON type
  // typeMismatch.
  // A JSON integer within int64_t, or a number without a fraction within
  // it (60.0); 60.5 and 1e30 are typeMismatch.
  std::int64_t wholeNumber(std::string_view key) const;
  // Any JSON number.
  double decimal(std::string_view key) const;
  // Only true or false.
  bool boolean(std::string_view key) const;
  // A raw value; one that no case has is dataCorrupted.
  template <ZYLCodedEnumeration T>
  T enumeration(std::string_view key) const {
    return decodeRawValue<T>(member(key), path(key));
  }
  // As enumeration(), but a missing member or null is nothing.
  template <ZYLCodedEnumeration T>
  std::optional<T> optionalEnumeration(std::string_view key) const {
    const auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return std::nullopt;
    return decodeRawValue<T>(*found, path(key));
  }

  static ZYLCodingPath path(std::string_view key) { return {std::string(key)}; }

 private:
  explicit ZYLStoredObject(platform::Json object) : object_(std::move(object)) {}
  // Present and not null.
  const platform::Json& member(std::string_view key) const;

  platform::Json object_;
};

// Compact JSON of an object whose members are written in the given order
// (the library's own objects keep them sorted).
std::string encodeInOrder(std::initializer_list<std::pair<std::string_view, platform::Json>> members);

}  // namespace zyl::ui
