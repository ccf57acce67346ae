#pragma once
// The this-device screen as a page over its owner's presentation, and its
// code card: the heading (11 semibold, gold), the code boxes at most 360
// wide and centred, and the footnote (12, mist), 12 apart at the leading
// edge, padded 16 on a card of radius 16. Main thread only.
#include <functional>
#include <memory>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/screen_inputs.hpp"
#include "stream-ui/settings/rules/this_device_screen.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLCodeBoxes;
class ZYLTokenLabel;

class ZYLCodeCardView : public ZYLCardFrame {
 public:
  explicit ZYLCodeCardView(const ZYLCodeCard& card, QWidget* parent = nullptr);

  ZYLTokenLabel* heading() const { return heading_; }
  ZYLCodeBoxes* boxes() const { return boxes_; }
  ZYLTokenLabel* footnote() const { return footnote_; }

  static constexpr int kMaximumBoxesWidth = 360;

 private:
  ZYLTokenLabel* heading_;
  ZYLCodeBoxes* boxes_;
  ZYLTokenLabel* footnote_;
};

// The switch starts from the presentation current at this call.
ZYLSettingsPageView* makeThisDevicePage(std::shared_ptr<ZYLScreenInputs<ZYLDashboardPresentation>> inputs,
                                        std::function<void(bool)> setRequiresConnectionCode);

}  // namespace zyl::ui
