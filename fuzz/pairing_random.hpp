#pragma once
// A repeatable random source for the pairing exchange under fuzzing, so
// that both sides' messages, and so the seed corpus, stay the same from run
// to run. Never for real pairing.
#include <cstddef>
#include <cstdint>

namespace zyl::fuzz {

struct RepeatableRandom {
  std::uint64_t state;
};

// splitmix64; fills any length.
inline std::int32_t repeatableRandom(void* context, unsigned char* buffer, std::size_t length) {
  auto* source = static_cast<RepeatableRandom*>(context);
  for (std::size_t i = 0; i < length; ++i) {
    if (i % 8 == 0) {
      source->state += 0x9E3779B97F4A7C15ull;
    }
    std::uint64_t z = source->state + i / 8;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    buffer[i] = static_cast<unsigned char>((z ^ (z >> 31)) >> (8 * (i % 8)));
  }
  return 0;
}

}  // namespace zyl::fuzz
