/*
 * Joins a shared screen model to a page and an alert. New inputs and the model's own changes both
 * end in redraw, which rebuilds the page and then brings the alert in line with the model.
 */
#include "stream-ui/settings/trusted_devices_view.hpp"

#include <QVBoxLayout>

#include "stream-ui/settings/settings_alert.hpp"

namespace zyl::ui {

ZYLTrustedDevicesView::ZYLTrustedDevicesView(ZYLTrustedDevicesInputs inputs, QWidget* parent)
    : QWidget(parent), screen_(std::make_shared<ZYLTrustedDevicesScreen>(std::move(inputs))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  page_ = new ZYLSettingsPageView([screen = screen_] { return screen->page(); }, nullptr, this);
  layout->addWidget(page_);
  QPointer<ZYLTrustedDevicesView> guarded(this);
  // The model is shared and can outlive this view; the guarded pointer is then null and a late
  // call does nothing.
  screen_->changed = [guarded] {
    if (guarded) guarded->redraw();
  };
}

void ZYLTrustedDevicesView::apply(ZYLTrustedDevicesInputs inputs) {
  screen_->apply(std::move(inputs));
  redraw();
}

void ZYLTrustedDevicesView::redraw() {
  page_->rebuild();
  syncAlert();
}

void ZYLTrustedDevicesView::syncAlert() { syncSettingsAlert(this, alert_, screen_); }

}  // namespace zyl::ui
