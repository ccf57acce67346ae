#pragma once
// The trusted devices screen: the rows it is given, each a button that asks
// to revoke that device, and for a locally paired Android host an auto-join
// switch. It keeps no list of its own; the owner carries out revocations and
// auto-join changes and applies the refreshed list. Its one piece of state
// is the device whose revocation awaits confirmation, a copy that survives
// a new list. Hold it in a shared_ptr: the page's actions hold it weakly.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/settings/rules/alert_model.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLTrustedDevicesInputs {
  std::vector<ZYLTrustedDevicePresentation> devices{};
  std::function<void(const ZYLTrustedDevicePresentation&)> revoke{};
  // Empty: no row shows the switch.
  std::function<void(const ZYLTrustedDevicePresentation&, bool)> setAutoJoin{};
  // Passed by both callers; nothing on the screen depends on it.
  bool includesInternet = false;
};

class ZYLTrustedDevicesScreen : public std::enable_shared_from_this<ZYLTrustedDevicesScreen> {
 public:
  explicit ZYLTrustedDevicesScreen(ZYLTrustedDevicesInputs inputs);

  // The owner's current inputs; the pending device stays as it was.
  void apply(ZYLTrustedDevicesInputs inputs);
  const ZYLTrustedDevicesInputs& inputs() const { return inputs_; }

  ZYLSettingsPageModel page();

  const std::optional<ZYLTrustedDevicePresentation>& pendingRevoke() const { return pendingRevoke_; }
  // The confirmation, exactly while a revocation is pending.
  std::optional<settings::Alert> alert();
  // Any dismissal other than the alert's buttons.
  void dismissAlert();

  // Told after the screen's own state changed, so its view draws again.
  std::function<void()> changed{};

 private:
  void setPending(std::optional<ZYLTrustedDevicePresentation> device);
  void confirmRevoke();

  ZYLTrustedDevicesInputs inputs_;
  std::optional<ZYLTrustedDevicePresentation> pendingRevoke_;
};

}  // namespace zyl::ui
