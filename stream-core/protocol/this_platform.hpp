#pragma once
// The platform word this device sends wherever the local protocols ask for
// its own operating system ("platform", "targetPlatform" and the like), and
// the name it gives where a document names the maker of its platform.
#include <string_view>

namespace zyl::core {

inline constexpr std::string_view kThisPlatform = "linux";
inline constexpr std::string_view kThisPlatformName = "Linux";

}  // namespace zyl::core
