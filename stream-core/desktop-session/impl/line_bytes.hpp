#pragma once
// Protocol lines as the connection's byte type and back.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"

namespace zyl::core::impl {

inline platform::ByteView bytesOf(const std::string& line) {
  return {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()};
}

inline std::string_view textOf(const platform::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zyl::core::impl
