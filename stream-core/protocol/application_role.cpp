/*
 * Maps a device family to its roles; supports() looks in that same set, so the switch is the only
 * place to change.
 */
#include "stream-core/protocol/application_role.hpp"

namespace zyl::core {

std::set<ZYLApplicationRole> supportedRoles(ZYLAppleDeviceFamily family) {
  switch (family) {
    case ZYLAppleDeviceFamily::phone:
    case ZYLAppleDeviceFamily::pad: return {ZYLApplicationRole::receiver, ZYLApplicationRole::host};
    case ZYLAppleDeviceFamily::television: return {ZYLApplicationRole::receiver};
  }
  // A value outside the enum gets no roles.
  return {};
}

bool supports(ZYLAppleDeviceFamily family, ZYLApplicationRole role) { return supportedRoles(family).contains(role); }

}  // namespace zyl::core
