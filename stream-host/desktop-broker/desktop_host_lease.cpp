#include "stream-host/desktop-broker/desktop_host_lease.hpp"

namespace zyl::host {

std::string_view word(DesktopLeaseState state) {
  switch (state) {
    case DesktopLeaseState::pending:
      return "pending";
    case DesktopLeaseState::approved:
      return "approved";
    case DesktopLeaseState::denied:
      return "denied";
    case DesktopLeaseState::cancelled:
      return "cancelled";
    case DesktopLeaseState::expired:
      return "expired";
    case DesktopLeaseState::revoked:
      return "revoked";
    case DesktopLeaseState::failed:
      return "failed";
    case DesktopLeaseState::stopped:
      return "stopped";
  }
  return "failed";
}

bool live(DesktopLeaseState state) {
  return state == DesktopLeaseState::pending || state == DesktopLeaseState::approved;
}

}  // namespace zyl::host
