#pragma once
// The trusted devices screen as a widget: its page, and the revoke
// confirmation presented over the window exactly while a revocation is
// pending. The owner applies each refreshed list; an open confirmation
// stays and still revokes the device that was tapped. Closing the
// confirmation any way but its buttons clears the pending device. Main
// thread only.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/settings/rules/trusted_devices_screen.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLTrustedDevicesView : public QWidget {
 public:
  explicit ZYLTrustedDevicesView(ZYLTrustedDevicesInputs inputs, QWidget* parent = nullptr);

  // The owner's current inputs; the page is built again from them.
  void apply(ZYLTrustedDevicesInputs inputs);

  ZYLSettingsPageView* page() const { return page_; }
  // The open confirmation, or null.
  ZYLAlert* alert() const { return alert_; }
  const ZYLTrustedDevicesScreen& screen() const { return *screen_; }

 private:
  void redraw();
  void syncAlert();

  std::shared_ptr<ZYLTrustedDevicesScreen> screen_;
  ZYLSettingsPageView* page_;
  QPointer<ZYLAlert> alert_;
};

}  // namespace zyl::ui
