#pragma once
// The two roles a device can take and the device families of the mobile and
// television builds, with the roles each family offers.
#include <set>

namespace zyl::core {

enum class ZYLApplicationRole { receiver, host };

enum class ZYLAppleDeviceFamily { phone, pad, television };

// Phones and tablets host and receive; a television only receives.
std::set<ZYLApplicationRole> supportedRoles(ZYLAppleDeviceFamily family);
bool supports(ZYLAppleDeviceFamily family, ZYLApplicationRole role);

}  // namespace zyl::core
