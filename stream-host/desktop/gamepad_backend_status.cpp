#include "stream-host/desktop/gamepad_backend_status.hpp"

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

struct SummaryKeys {
  std::string_view ready;
  std::string_view entitlement;
  std::string_view unavailable;
  std::string_view error;
};

constexpr SummaryKeys kDashboard{"mac_gamepad_dashboard_ready", "mac_gamepad_dashboard_entitlement",
                                 "mac_gamepad_dashboard_unavailable", "mac_gamepad_dashboard_error"};
constexpr SummaryKeys kSettings{"mac_gamepad_settings_ready", "mac_gamepad_settings_entitlement",
                                "mac_gamepad_settings_unavailable", "mac_gamepad_settings_error"};

// The status the application holds before the worker first answers.
constexpr std::string_view kEngineInactive = "Engine belum aktif";

std::string summary(const MacGamepadBackendStatus& status, const SummaryKeys& keys) {
  using Kind = MacGamepadBackendStatus::Kind;
  if (status.kind == Kind::ready) return Tr(keys.ready);
  if (status.kind == Kind::unavailable && status.message == kGamepadEntitlementMissing) return Tr(keys.entitlement);
  const std::string message = status.message == kEngineInactive ? Tr("mac_engine_inactive") : status.message;
  return HostLocalization::format(status.kind == Kind::unavailable ? keys.unavailable : keys.error, {message});
}

}  // namespace

MacGamepadBackendStatus MacGamepadBackendStatus::fromIPC(const std::optional<std::string>& kind,
                                                         const std::optional<std::string>& message) {
  if (kind == "ready") return ready();
  if (kind == "unavailable") return unavailable(message ? *message : Tr("mac_gamepad_unavailable_unknown"));
  if (kind == "error") return error(message ? *message : Tr("mac_gamepad_error_unknown"));
  return error(Tr("mac_gamepad_invalid_status"));
}

std::string MacGamepadBackendStatus::dashboardSummary() const { return summary(*this, kDashboard); }

std::string MacGamepadBackendStatus::settingsSummary() const { return summary(*this, kSettings); }

}  // namespace zyl::host
