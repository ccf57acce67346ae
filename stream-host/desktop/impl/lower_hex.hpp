#pragma once
// Bytes as lower-case hexadecimal, two digits a byte.
#include "platform/lower_hex.hpp"

namespace zyl::host::impl {

using platform::lowerHex;

}  // namespace zyl::host::impl
