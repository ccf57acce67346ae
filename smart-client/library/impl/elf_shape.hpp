#pragma once
// The shape a session library file must have: ELF64 little-endian, a shared
// object (ET_DYN) for this build's machine, with its program and section
// header tables and every segment and section they describe inside the file.
#include <cstdint>
#include <span>

namespace zyl::smart::impl {

bool elfShapeAccepted(std::span<const std::uint8_t> file);

}  // namespace zyl::smart::impl
