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

void ZYLTrustedDevicesView::syncAlert() {
  const auto wanted = screen_->alert();
  if (!wanted) {
    // Only the alert's own buttons or its closing clear the device, and the
    // alert has closed by then.
    alert_ = nullptr;
    return;
  }
  if (alert_) return;
  alert_ = presentSettingsAlert(this, *wanted);
  // A button closes with its position (1 and up); anything else with 0.
  std::weak_ptr<ZYLTrustedDevicesScreen> weak = screen_;
  connect(alert_, &QDialog::finished, this, [weak](int result) {
    if (result != 0) return;
    if (auto screen = weak.lock()) screen->dismissAlert();
  });
}

}  // namespace zyl::ui
