#pragma once
// The dashboards' two columns. Side by side (`landscape`): the left column
// 5/9 and the right 4/9 of the width less the paddings (24 at the sides,
// 10 top and bottom) and a 32-point gap, both top-aligned and full height.
// Stacked: a scroll area without visible scroll bars holding the left
// content above the right one (at least 260 high), 16 apart, at most 600
// wide and centred, padded 16. The columns are built by the factories, left
// first, once per arrangement, and laid out again on every resize; a change
// of `landscape` swaps the arrangement (new columns) on the next apply().
// The widget owns what the factories return. Main thread only.
#include <QWidget>

#include <functional>

#include "stream-ui/dashboards/rules/dashboard_columns.hpp"

class QScrollArea;
class QVBoxLayout;

namespace zyl::ui {

class ZYLAdaptiveDashboard : public QWidget {
 public:
  using Factory = std::function<QWidget*()>;

  ZYLAdaptiveDashboard(bool landscape, Factory left, Factory right, QWidget* parent = nullptr);

  void setLandscape(bool landscape) { wanted_ = landscape; }
  // Builds the arrangement `landscape` asks for when it is not the one shown.
  void apply();

  bool landscape() const { return shown_; }
  QWidget* leftColumn() const { return left_; }
  QWidget* rightColumn() const { return right_; }
  // The stacked arrangement's scroll area; null side by side.
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void placeSideBySide();
  void placeStacked();

  bool wanted_;
  bool shown_;
  Factory leftFactory_;
  Factory rightFactory_;
  QWidget* arrangement_ = nullptr;
  QWidget* left_ = nullptr;
  QWidget* right_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* pageLayout_ = nullptr;
};

}  // namespace zyl::ui
