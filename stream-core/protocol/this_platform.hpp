#pragma once
// The platform word this device sends wherever the local protocols ask for
// its own operating system ("platform", "targetPlatform" and the like). The
// same constant as the engine's, so the two can never disagree.
#include "platform/this_platform.hpp"

namespace zyl::core {

using ::zyl::platform::kThisPlatform;

}  // namespace zyl::core
