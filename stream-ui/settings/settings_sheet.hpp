#pragma once
// The window-modal dialog the client's root screens show the settings
// root in. Escape at the root page and the window's close button stand in
// for the swipe down: they close the sheet only while nothing is
// unapplied, and do nothing otherwise. The root's own close and "Discard
// and close" always close it. Made for one opening: it deletes itself once
// closed, taking the root's draft and applied copy with it, so the next
// opening starts from the published settings. Main thread only.
#include <QDialog>

#include <memory>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/settings/rules/product_links.hpp"
#include "stream-ui/settings/rules/settings_root.hpp"

namespace zyl::ui {

class ZYLSettingsRootView;

class ZYLSettingsSheet : public QDialog {
 public:
  ZYLSettingsSheet(QWidget* parent, ZYLSettingsRootInputs inputs,
                   std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                   ZYLProductLinks links = ZYLProductLinks::configured());

  // Makes the sheet over `parent`'s window and opens it without blocking.
  static ZYLSettingsSheet* present(QWidget* parent, ZYLSettingsRootInputs inputs,
                                   std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                                   ZYLProductLinks links = ZYLProductLinks::configured());

  ZYLSettingsRootView* view() const { return view_; }
  // The owner's new presentation, for the open root.
  void apply(ZYLDashboardPresentation presentation);

  static constexpr QSize kSize{430, 780};

 public slots:
  // Escape and the close button: refused while changes are unapplied.
  void reject() override;

 private:
  ZYLSettingsRootView* view_;
};

}  // namespace zyl::ui
