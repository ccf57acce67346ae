#pragma once
// Overwrites secret bytes (keys, key material) before their memory is
// released or reused, in a way the compiler may not optimise away.
#include <cstdint>
#include <span>

namespace zyl::platform {

void wipeSecret(std::span<std::uint8_t> bytes) noexcept;

}  // namespace zyl::platform
