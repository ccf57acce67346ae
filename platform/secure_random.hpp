#pragma once
// The system's cryptographically secure random source (getrandom).
#include <cstdint>
#include <span>
#include <string>

namespace zyl::platform {

// Status of a failed draw; 0 means success.
inline constexpr std::int32_t kRandomFailure = -1;

// Fills every byte or reports a failure; never returns partly filled.
std::int32_t fillRandom(std::span<std::uint8_t> buffer);

// A random (version 4) UUID in lower case, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
// Throws std::runtime_error when the random source fails.
std::string uuidV4Lower();
// The 32 hexadecimal digits of such a UUID, without dashes.
std::string randomHex32();

// While alive, every fillRandom fails: lets tests reach failure paths.
class ScopedRandomFailure {
 public:
  ScopedRandomFailure();
  ~ScopedRandomFailure();
  ScopedRandomFailure(const ScopedRandomFailure&) = delete;
  ScopedRandomFailure& operator=(const ScopedRandomFailure&) = delete;
};

}  // namespace zyl::platform
