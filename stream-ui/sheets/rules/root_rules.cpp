/*
 * Answers small questions about the dashboard presentation: which notice is open, which device has
 * a given id, and what the session's device is called, the last by way of the same device lookup.
 */
#include "stream-ui/sheets/rules/root_rules.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::optional<std::string> noticeKey(const ZYLDashboardPresentation& presentation) {
  if (!presentation.connectionNotice) return std::nullopt;
  return presentation.connectionNotice->id();
}

std::optional<ZYLDevicePresentation> deviceWithID(const std::vector<ZYLDevicePresentation>& devices,
                                                  const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const auto& device : devices) {
    // Returned as a copy, so it stays valid after the list changes.
    if (device.id() == *id) return device;
  }
  return std::nullopt;
}

std::string sessionDeviceName(const ZYLDashboardPresentation& presentation) {
  if (const auto device = deviceWithID(presentation.devices, presentation.selectedDeviceID)) return device->name();
  return ZYLCopy::text("receiver", "receiver");
}

}  // namespace zyl::ui
