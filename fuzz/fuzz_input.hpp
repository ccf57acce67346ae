#pragma once
// Reads structured choices from the front of a fuzz input. Once the input
// runs out every read returns zeros, so any input is a valid program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return bytes_.empty(); }
  std::size_t remaining() const { return bytes_.size(); }

  std::uint8_t u8() {
    if (bytes_.empty()) return 0;
    const std::uint8_t value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }
  // Big-endian. The first read is held in a variable: the two operands of
  // `|` are unsequenced, and every compiler must decode a corpus file alike.
  std::uint16_t u16() {
    const unsigned high = u8();
    return static_cast<std::uint16_t>((high << 8) | u8());
  }
  std::uint32_t u32() {
    const std::uint32_t high = u16();
    return (high << 16) | u16();
  }
  std::uint64_t u64() {
    const std::uint64_t high = u32();
    return (high << 32) | u32();
  }
  bool flag() { return (u8() & 1) != 0; }
  // A number in [low, high].
  int inRange(int low, int high) { return low + static_cast<int>(u16() % static_cast<unsigned>(high - low + 1)); }

  // Up to `count` bytes (fewer when the input ends).
  std::span<const std::uint8_t> take(std::size_t count) {
    const std::size_t taken = std::min(count, bytes_.size());
    const auto part = bytes_.first(taken);
    bytes_ = bytes_.subspan(taken);
    return part;
  }
  // A chunk behind a 16-bit length, cut at the end of the input.
  std::span<const std::uint8_t> chunk() { return take(u16()); }
  std::span<const std::uint8_t> rest() { return take(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
};

inline std::vector<std::uint8_t> copyOf(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace zyl::fuzz
