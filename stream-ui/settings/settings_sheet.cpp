#include "stream-ui/settings/settings_sheet.hpp"

#include <QPointer>
#include <QVBoxLayout>

#include "stream-ui/settings/settings_root_view.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLSettingsSheet::ZYLSettingsSheet(QWidget* parent, ZYLSettingsRootInputs inputs,
                                   std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                   ZYLProductLinks links)
    : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new ZYLSettingsRootView(std::move(inputs), std::move(workspace), std::move(links), this);
  layout->addWidget(view_);
  QPointer<ZYLSettingsSheet> guarded(this);
  // The sheet is deleted later, so a button inside it may dismiss it.
  view_->setDismiss([guarded] {
    if (guarded) guarded->done(QDialog::Accepted);
  });
  setWindowTitle(view_->rootPage()->titleLabel()->text());
  resize(kSize);
}

ZYLSettingsSheet* ZYLSettingsSheet::present(QWidget* parent, ZYLSettingsRootInputs inputs,
                                            std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                            ZYLProductLinks links) {
  auto* sheet = new ZYLSettingsSheet(parent != nullptr ? parent->window() : nullptr, std::move(inputs),
                                     std::move(workspace), std::move(links));
  sheet->open();
  return sheet;
}

void ZYLSettingsSheet::apply(ZYLDashboardPresentation presentation) { view_->apply(std::move(presentation)); }

void ZYLSettingsSheet::reject() {
  if (!view_->root().interactiveDismissAllowed()) return;
  QDialog::reject();
}

}  // namespace zyl::ui
