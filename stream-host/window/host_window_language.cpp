// A change of interface language: every bound text again, the windows'
// titles, the menus of fixed entries (selections kept), the sidebar, and
// the texts assembled from current values.
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/advanced_settings_pages.hpp"
#include "stream-host/window/rules/window_size_rules.hpp"
#include "stream-host/window/settings_sidebar.hpp"

namespace zyl::host {

void HostWindowController::languageDidChange() {
  // 1. Only the bindings there are now: one that adds another does not run it.
  const auto count = languageBindings.size();
  for (std::size_t i = 0; i < count; ++i) languageBindings[i]();

  // 2–4. Window titles.
  if (window_) window_->setWindowTitle("ZYL Stream");
  if (auto* settings = advancedWindowController.get()) {
    settings->setWindowTitle(QString::fromStdString(
        embedded ? ZYLHostRoleText::localizedCopy("Pengaturan ZYL Stream") : Tr("mac_advanced_window_title")));
  }
  if (diagnosticsWindowController) {
    diagnosticsWindowController->setWindowTitle(QString::fromStdString(Tr("mac_diagnostics_window_title")));
  }

  // 5–6. The code field's own texts, the fixed menus.
  codeField->localize();
  fillFixedMenus();

  // 7–8. The sidebar, in its order, keeping its row.
  if (auto* sidebar = dynamic_cast<ZYLSettingsSidebar*>(advancedSidebar.data())) {
    std::vector<SettingsSidebarItem> items;
    for (const int page : kAdvancedSidebarOrder) {
      const auto& entry = kAdvancedPages[static_cast<std::size_t>(page)];
      items.push_back({Tr(entry.titleKey), std::string(entry.symbol)});
    }
    sidebar->setItems(std::move(items));
    sidebar->select(sidebar->selectedIndex());
  }
  if (advancedSidebarWidthConstraint) advancedSidebarWidthConstraint->setConstant(kAdvancedSidebarWidth);

  // 9–10.
  loadApplicationSettings();
  refreshPermissions();
  if (sourcePlaceholderKey) showSourcePlaceholder(*sourcePlaceholderKey);

  // 11–12. Summaries built from values.
  if (QString::fromStdString(destinationAddress).trimmed().isEmpty()) {
    receiverSummaryLabel->setText(QString::fromStdString(Tr("mac_no_device")));
  }
  const int output = audioPopup->currentIndex();
  if (output >= 0 && static_cast<std::size_t>(output) < audioOutputs.size()) {
    audioSummaryLabel->setText(QString::fromStdString(audioOutputs[static_cast<std::size_t>(output)].name + " · " +
                                                      audioLayoutText(audioLayoutPopup->currentIndex())));
  }

  // 13–14. Quality, the streaming texts, the status line.
  updateQualityDescription();
  setStreamingUI(streaming);
  if (localizedStatus) showStatus(localizedStatus->key, localizedStatus->arguments);
}

}  // namespace zyl::host
