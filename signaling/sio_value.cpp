/*
 * Copies JSON trees recursively on their way to and from the socket.io connection. On the way out
 * only the representation of integers changes; on the way in each node is checked against its
 * bound before its children are visited. A refusal at any depth throws out of the whole call, so
 * the caller never gets a partly converted value.
 */
#include "signaling/sio_value.hpp"

#include <cstdint>
#include <limits>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::signaling {

using platform::Json;

namespace {

void require(bool condition) {
  if (!condition) throw Error(false);
}

}  // namespace

Json to_sio(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Checked before the cast: 9223372036854775807 passes, while 9223372036854775808 throws
      // instead of turning negative.
      require(number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
      return static_cast<std::int64_t>(number);
    }
    case Json::value_t::array: {
      Json converted = Json::array();
      for (const Json& element : value) converted.push_back(to_sio(element));
      return converted;
    }
    case Json::value_t::object: {
      Json converted = Json::object();
      for (const auto& [key, member] : value.items()) converted[key] = to_sio(member);
      return converted;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      throw Error(false);
    default:
      return value;
  }
}

Json from_sio(const Json& value, int depth) {
  // This comes before any descent, so it also bounds the recursion: a number at depth 12 is taken,
  // one at depth 13 throws.
  require(depth <= kDeepestSioValue);
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value;
    case Json::value_t::string:
      // The size counts bytes, not characters.
      require(value.get_ref<const std::string&>().size() <= kLargestSioText);
      return value;
    case Json::value_t::array: {
      require(value.size() <= kMostSioElements);
      Json converted = Json::array();
      for (const Json& element : value) converted.push_back(from_sio(element, depth + 1));
      return converted;
    }
    case Json::value_t::object: {
      require(value.size() <= kMostSioMembers);
      Json converted = Json::object();
      for (const auto& [key, member] : value.items()) {
        require(key.size() <= kLongestSioKey);
        converted[key] = from_sio(member, depth + 1);
      }
      return converted;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  throw Error(false);
}

}  // namespace zyl::internet::signaling
