/*
 * Fills buffers from the kernel's random source and formats sixteen such bytes as a UUID or as
 * plain hex. fillRandom reports failure by its result, while both text forms throw, since
 * uuidBytes turns that result into an exception.
 */
#include "platform/secure_random.hpp"

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace zyl::platform {
namespace {
// A count rather than a flag, so with overlapping ScopedRandomFailure objects fills fail until the
// last is gone.
std::atomic<int> failuresForced{0};

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::array<std::uint8_t, 16> uuidBytes() {
  std::array<std::uint8_t, 16> bytes{};
  if (fillRandom(bytes) != 0) throw std::runtime_error("secure random source failed");
  // Sets the UUID version and variant bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
  // That leaves 122 random bits, in randomHex32 too.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}
}  // namespace

std::int32_t fillRandom(std::span<std::uint8_t> buffer) {
  if (failuresForced.load() > 0) return kRandomFailure;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // May return fewer bytes than asked, so the loop continues from what is filled.
    const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return kRandomFailure;
    }
    filled += static_cast<std::size_t>(got);
  }
  return 0;
}

std::string uuidV4Lower() {
  const std::string digits = hex(uuidBytes());
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20);
}

std::string randomHex32() { return hex(uuidBytes()); }

ScopedRandomFailure::ScopedRandomFailure() { failuresForced.fetch_add(1); }
ScopedRandomFailure::~ScopedRandomFailure() { failuresForced.fetch_sub(1); }

}  // namespace zyl::platform
