#include "stream-ui/settings/gamepad_test_view.hpp"

#include <utility>

namespace zyl::ui {

ZYLGamepadTestPageView::ZYLGamepadTestPageView(std::vector<ZYLControllerPresentation> controllers, bool enabled,
                                               ZYLControllerTester tester, QWidget* parent)
    : ZYLGamepadTestPageView(ZYLGamepadTestView::make(std::move(controllers), enabled, std::move(tester)), parent) {}

ZYLGamepadTestPageView::ZYLGamepadTestPageView(std::shared_ptr<ZYLGamepadTestView> model, QWidget* parent)
    : ZYLSettingsPageView([model] { return model->page(); }, nullptr, parent), model_(std::move(model)) {
  model_->changed = [this] { rebuild(); };
}

// Whoever still holds the model no longer reaches this view through it.
ZYLGamepadTestPageView::~ZYLGamepadTestPageView() {
  model_->changed = {};
  model_->disappeared();
}

void ZYLGamepadTestPageView::showEvent(QShowEvent* event) {
  ZYLSettingsPageView::showEvent(event);
  model_->appeared();
}

void ZYLGamepadTestPageView::hideEvent(QHideEvent* event) {
  model_->disappeared();
  ZYLSettingsPageView::hideEvent(event);
}

}  // namespace zyl::ui
