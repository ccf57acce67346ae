#pragma once
// The platform word this device sends wherever the local protocols ask for
// its own operating system ("platform", "targetPlatform" and the like).
#include <string_view>

namespace zyl::core {

inline constexpr std::string_view kThisPlatform = "linux";

}  // namespace zyl::core
