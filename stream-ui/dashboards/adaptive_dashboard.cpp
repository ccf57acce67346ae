/*
 * Switches between two layouts by discarding the whole container and building a new one, so
 * neither layout has to undo the other. The constructor and apply() both go through build(), which
 * asks the factories for fresh columns and places them; a resize afterwards reruns only the
 * placement for the layout shown. Column pointers read before a swap must not be kept, because the
 * old columns are deleted with their container.
 */
#include "stream-ui/dashboards/adaptive_dashboard.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyl::ui {
namespace {

constexpr ZYLAdaptiveDashboardMeasures kMeasures{};

// A missing factory or a null result becomes an empty widget, so build() and the placements can
// use both columns without null checks.
QWidget* built(const ZYLAdaptiveDashboard::Factory& factory) {
  QWidget* widget = factory ? factory() : nullptr;
  return widget != nullptr ? widget : new QWidget;
}

}  // namespace

ZYLAdaptiveDashboard::ZYLAdaptiveDashboard(bool landscape, Factory left, Factory right, QWidget* parent)
    : QWidget(parent), wanted_(landscape), shown_(landscape), leftFactory_(std::move(left)),
      rightFactory_(std::move(right)) {
  build();
}

void ZYLAdaptiveDashboard::apply() {
  // Compares with what is shown, so setLandscape calls that cancel each other out cost no rebuild.
  if (wanted_ == shown_) return;
  shown_ = wanted_;
  build();
}

void ZYLAdaptiveDashboard::build() {
  if (arrangement_ != nullptr) {
    // Later: a column's own handler may have asked for the swap.
    arrangement_->hide();
    arrangement_->deleteLater();
  }
  arrangement_ = new QWidget(this);
  // Both belonged to the old container; side by side they stay null.
  scroll_ = nullptr;
  pageLayout_ = nullptr;
  left_ = built(leftFactory_);
  right_ = built(rightFactory_);
  if (shown_) {
    // No layout manages this container: placeSideBySide sets both geometries by hand and has to
    // run again on every resize.
    left_->setParent(arrangement_);
    right_->setParent(arrangement_);
    placeSideBySide();
  } else {
    auto* outer = new QVBoxLayout(arrangement_);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(arrangement_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    pageLayout_ = new QVBoxLayout(page);
    auto* stack = new QWidget(page);
    stack->setMaximumWidth(static_cast<int>(kMeasures.stackedMaximumWidth));
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(kMeasures.stackedSpacing));
    column->addWidget(left_);
    // A holder keeps the device list usable below a long status column
    // without overriding the content's own minimum.
    auto* holder = new QWidget(stack);
    holder->setMinimumHeight(static_cast<int>(kMeasures.rightMinimumHeight));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(right_);
    // The stretch gives spare height to the holder, while the left content keeps its own.
    column->addWidget(holder, 1);
    pageLayout_->addWidget(stack, 1);
    scroll_->setWidget(page);
    placeStacked();
  }
  // A swap does not resize this widget, so no resize event would size the new container.
  arrangement_->setGeometry(rect());
  arrangement_->show();
}

void ZYLAdaptiveDashboard::placeSideBySide() {
  const auto columns = sideBySideColumns(width());
  const int top = static_cast<int>(kMeasures.topBottomPadding);
  // Clamped for a widget lower than its paddings: with 10 at each end, a height of 15 gives 0 and
  // not -5.
  const int height = std::max(0, this->height() - 2 * top);
  // At width 920 the columns share 920 - 48 - 32 = 840: the left gets 467 from x 24, the right 373
  // from x 523, ending at 896, 24 short of the edge.
  const int leftWidth = static_cast<int>(std::lround(columns.left));
  const int rightWidth = static_cast<int>(std::lround(columns.right));
  const int leftX = static_cast<int>(kMeasures.sidePadding);
  left_->setGeometry(leftX, top, leftWidth, height);
  right_->setGeometry(leftX + leftWidth + static_cast<int>(kMeasures.sideBySideSpacing), top, rightWidth, height);
}

void ZYLAdaptiveDashboard::placeStacked() {
  // The scroll area spans the widget and shows no bars, so its width is ours.
  const int column = static_cast<int>(stackedWidth(width()));
  const int padding = static_cast<int>(kMeasures.stackedPadding);
  // The margins do the centring, and an odd point goes to the right. At width 801 with a column of
  // 600 and padding 16, spare is 169, so the margins are 100 and 101.
  const int spare = std::max(0, width() - 2 * padding - column);
  pageLayout_->setContentsMargins(padding + spare / 2, padding, padding + spare - spare / 2, padding);
}

void ZYLAdaptiveDashboard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (arrangement_ != nullptr) arrangement_->setGeometry(rect());
  // Tests shown_ and not wanted_: a change still waiting for apply() must not pick the placement,
  // and pageLayout_ is null while side by side.
  if (shown_) {
    placeSideBySide();
  } else {
    placeStacked();
  }
}

}  // namespace zyl::ui
