#pragma once
// GF(2^8) with the reducing polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and
// generator 2: the field of every parity shard, shared by the host's encoder
// and the player's recovery. The tables are computed by the compiler, so they
// exist before any thread can read them and are never written.
#include <array>
#include <cstdint>

namespace zyl::fec {

struct FieldTables {
  // exponent[i] = 2^(i mod 255); 512 entries so that the sum of two
  // logarithms (at most 508) indexes it without a modulo.
  std::array<std::uint8_t, 512> exponent{};
  // logarithm[2^i] = i; entry 0 is 0 and never used.
  std::array<std::int32_t, 256> logarithm{};
};

constexpr FieldTables makeFieldTables() {
  FieldTables tables;
  unsigned x = 1;
  for (int i = 0; i < 255; ++i) {
    tables.exponent[i] = static_cast<std::uint8_t>(x);
    tables.logarithm[x] = i;
    x <<= 1;
    if (x > 0xFF) x ^= 0x11D;
  }
  for (int i = 0; i <= 256; ++i) tables.exponent[i + 255] = tables.exponent[i];
  return tables;
}

inline constexpr FieldTables kField = makeFieldTables();

constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return kField.exponent[kField.logarithm[a] + kField.logarithm[b]];
}

// The inverse of a non-zero element; inv(0) is meaningless and returns 0 so
// that no caller can index outside the tables.
constexpr std::uint8_t inv(std::uint8_t a) {
  if (a == 0) return 0;
  return kField.exponent[255 - kField.logarithm[a]];
}

// inv() of every element, for loops that need many inverses.
constexpr std::array<std::uint8_t, 256> makeInverseTable() {
  std::array<std::uint8_t, 256> table{};
  for (int a = 0; a < 256; ++a) table[a] = inv(static_cast<std::uint8_t>(a));
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kInverse = makeInverseTable();

// The product by shift-and-add, independent of the tables: for every set bit
// of `b` add the current multiple of `a`, doubling it and reducing with 0x1D.
constexpr std::uint8_t mulShiftAdd(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  std::uint8_t multiple = a;
  while (b != 0) {
    if (b & 1) product ^= multiple;
    const bool carry = multiple & 0x80;
    multiple = static_cast<std::uint8_t>(multiple << 1);
    if (carry) multiple ^= 0x1D;
    b >>= 1;
  }
  return product;
}

// The Cauchy coefficient of parity row `row` for data shard `column` in a
// block with `parityCount` parity shards: inv(row XOR (parityCount + column)).
constexpr std::uint8_t cauchyCoefficient(unsigned row, unsigned column, unsigned parityCount) {
  return kInverse[(row ^ (parityCount + column)) & 0xFF];
}

}  // namespace zyl::fec
