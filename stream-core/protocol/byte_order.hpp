#pragma once
// Big-endian readers and writers shared by every encoder and parser of the
// binary stream protocol. Readers take an offset and trust the caller to have
// checked the length first; writers append to a byte buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zyl::core {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline std::uint16_t u16(ByteView bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::uint32_t u32(ByteView bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

inline std::uint64_t u64(ByteView bytes, std::size_t at) {
  return (std::uint64_t{u32(bytes, at)} << 32) | u32(bytes, at + 4);
}

// True when `bytes` holds at least the magic's length and begins with it.
inline bool hasMagic(ByteView bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

inline void appendU8(Bytes& out, std::uint8_t value) { out.push_back(value); }

inline void appendU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void appendU32(Bytes& out, std::uint32_t value) {
  appendU16(out, static_cast<std::uint16_t>(value >> 16));
  appendU16(out, static_cast<std::uint16_t>(value));
}

inline void appendU64(Bytes& out, std::uint64_t value) {
  appendU32(out, static_cast<std::uint32_t>(value >> 32));
  appendU32(out, static_cast<std::uint32_t>(value));
}

inline void appendMagic(Bytes& out, std::string_view magic) { out.insert(out.end(), magic.begin(), magic.end()); }

inline void appendBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace zyl::core
