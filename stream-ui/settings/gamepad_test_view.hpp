#pragma once
// The gamepad test screen: the page of its ZYLGamepadTestView, drawn again
// whenever the model's selection, reading or message changes. The model's
// tasks run while the page is shown; the model goes with the view, and a
// vibration that answers later writes nothing. Main thread only.
#include <memory>
#include <vector>

#include "stream-ui/settings/rules/gamepad_test_screen.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLGamepadTestPageView : public ZYLSettingsPageView {
 public:
  ZYLGamepadTestPageView(std::vector<ZYLControllerPresentation> controllers, bool enabled,
                         ZYLControllerTester tester = ZYLControllerTester::runtime(), QWidget* parent = nullptr);
  ~ZYLGamepadTestPageView() override;

  const std::shared_ptr<ZYLGamepadTestView>& model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ZYLGamepadTestPageView(std::shared_ptr<ZYLGamepadTestView> model, QWidget* parent);
  std::shared_ptr<ZYLGamepadTestView> model_;
};

}  // namespace zyl::ui
