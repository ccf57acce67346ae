#pragma once
// Small helpers for the stream protocol tests: byte vectors from text and
// a matcher for the protocol error's case.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core::test {

// "5a 43 41 50" or "5a434150" → bytes.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int nibble = std::stoi(std::string(1, c), nullptr, 16);
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  return out;
}

inline std::string toHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

inline Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The case of the ZYLProtocolError that `action` throws; fails the test
// when it throws nothing or something else.
inline std::optional<ZYLProtocolError::Case> protocolErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLProtocolError& error) {
    return error.kind();
  } catch (const std::exception& other) {
    ADD_FAILURE() << "unexpected exception " << other.what();
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zyl::core::test
