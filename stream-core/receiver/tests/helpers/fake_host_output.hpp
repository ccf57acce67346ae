#pragma once
// The fake host's event lines on standard output: one event a line, written
// whole and flushed at once, from any thread.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::test {

inline void emit(std::string_view line) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

inline std::string lowerHex(core::ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

}  // namespace zyl::test
