#pragma once
// The one word this device gives for its own operating system, wherever a
// protocol, a registration or a codec context asks for it.
#include <string_view>

namespace zyl::platform {

inline constexpr std::string_view kThisPlatform = "linux";

}  // namespace zyl::platform
