#pragma once
// The platform word this device sends wherever the local protocols ask for
// its own operating system ("platform", "targetPlatform" and the like), and
// the name it gives where a document names the maker of its platform. The
// word is the engine's own constant, so the two can never disagree.
#include <string_view>

#include "platform/this_platform.hpp"

namespace zyl::core {

using ::zyl::platform::kThisPlatform;
inline constexpr std::string_view kThisPlatformName = "Linux";

}  // namespace zyl::core
