#pragma once
// The settings root as a widget: a navigation stack whose root page has
// the layout's title and one toolbar item, "xmark" (accessible "Cancel" /
// "Batal"), which closes the root: at once with nothing unapplied, after
// the discard confirmation otherwise. The whole stack wears the dark
// palette. One general settings and, while pushed, one trusted devices
// screen and one streaming home follow the owner's presentations; the
// draft, the applied copy and the pushed pages stay. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/look/alert.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/settings/general_settings.hpp"
#include "stream-ui/settings/rules/settings_root.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

class QAbstractButton;

namespace zyl::ui {

class ZYLStreamingSettingsHomeView;
class ZYLTrustedDevicesView;

class ZYLSettingsRootView : public QWidget {
 public:
  explicit ZYLSettingsRootView(ZYLSettingsRootInputs inputs,
                               std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                               ZYLProductLinks links = ZYLProductLinks::configured(), QWidget* parent = nullptr);
  // The pages go first: their builders read the root.
  ~ZYLSettingsRootView() override;

  // The sheet's closing, handed in by the sheet.
  void setDismiss(std::function<void()> dismiss) { root_.setDismiss(std::move(dismiss)); }
  // The owner's new presentation: every visible page is built from it.
  void apply(ZYLDashboardPresentation presentation);

  const ZYLSettingsRoot& root() const { return root_; }
  ZYLNavigationStack* stack() const { return stack_; }
  ZYLSettingsPageView* rootPage() const { return page_; }
  QAbstractButton* closeButton() const { return close_; }
  // The open discard confirmation, or null.
  ZYLAlert* alert() const { return alert_; }
  // The streaming home while it is pushed, or null.
  ZYLStreamingSettingsHomeView* home() const;

 private:
  ZYLSettingsRootRows rows();
  void syncAlert();
  void applyTexts();

  ZYLSettingsRoot root_;
  ZYLGeneralSettings general_;
  ZYLGeneralSettings::Inputs::Subscription redrawOnGeneral_;
  ZYLSettingsPageView* page_;
  QAbstractButton* close_;
  ZYLNavigationStack* stack_;
  QPointer<ZYLAlert> alert_;
  QPointer<ZYLStreamingSettingsHomeView> home_;
  QPointer<ZYLTrustedDevicesView> trusted_;
};

}  // namespace zyl::ui
