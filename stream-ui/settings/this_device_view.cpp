/*
 * Lays out the code card and makes the page that holds it. One screen object is kept for the
 * page's life, and the page closure asks it for fresh content from whatever the inputs hold at
 * each call. A card view takes its texts and code in the constructor only, so a changed card needs
 * a new view.
 */
#include "stream-ui/settings/this_device_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/settings/screen_page.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLCodeCardView::ZYLCodeCardView(const ZYLCodeCard& card, QWidget* parent) : ZYLCardFrame(16, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  heading_ = new ZYLTokenLabel(11, ZYLFontWeight::semibold, ZYLDesign::gold, this);
  heading_->setShownText(card.heading);
  layout->addWidget(heading_);

  // The boxes keep to 360 and stand in the middle of a wider card.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  boxes_ = new ZYLCodeBoxes(card.code, false, this);
  boxes_->setMaximumWidth(kMaximumBoxesWidth);
  boxes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(boxes_, 1, Qt::AlignHCenter);
  layout->addLayout(row);

  footnote_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  footnote_->setShownText(card.footnote);
  layout->addWidget(footnote_);
}

ZYLSettingsPageView* makeThisDevicePage(std::shared_ptr<ZYLScreenInputs<ZYLDashboardPresentation>> inputs,
                                        std::function<void(bool)> setRequiresConnectionCode) {
  auto screen = std::make_shared<ZYLThisDeviceSettings>(inputs->current(), std::move(setRequiresConnectionCode));
  // The closure shares ownership of the screen and the inputs, so both live as long as any copy of
  // it.
  return livePage(
      [screen, inputs] {
        return screen->page(inputs->current(), [](const ZYLCodeCard& card) {
          // The factory can run after this callback has returned, so it holds its own copy of the
          // card instead of the reference. Each call makes a new view without a parent, which the
          // caller has to place.
          return widgetFactory([card] { return new ZYLCodeCardView(card); });
        });
      },
      inputs);
}

}  // namespace zyl::ui
