#pragma once
// The player / host switch: two checkable segments sharing the row, the
// bound role's one gold with ink text, the other white on clear, each
// clipped at radius 11. A click writes the binding (also on the selected
// segment) and the selector redraws from what the binding then holds.
#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

#include "stream-ui/look/rules/role_segments.hpp"

namespace zyl::ui {

// A two-way binding to a role that the caller owns.
struct ZYLRoleBinding {
  std::function<ZYLUIRole()> get;
  std::function<void(ZYLUIRole)> set;
};

class ZYLRoleSegmentButton : public QAbstractButton {
 public:
  ZYLRoleSegmentButton(ZYLRoleSegment segment, QWidget* parent);
  void setSegment(ZYLRoleSegment segment);
  const ZYLRoleSegment& segment() const { return segment_; }
  // The detail as laid out: at most two lines at the given width.
  QStringList detailLines(qreal width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal textWidth(qreal width) const;
  ZYLRoleSegment segment_;
};

class ZYLRoleSelector : public QWidget {
 public:
  explicit ZYLRoleSelector(ZYLRoleBinding role, QWidget* parent = nullptr);

  // Reads the binding again (after the caller changed it).
  void refresh();
  ZYLRoleSegmentButton* segment(int index) const { return buttons_[index]; }

 protected:
  bool event(QEvent* event) override;

 private:
  ZYLRoleBinding role_;
  std::array<ZYLRoleSegmentButton*, 2> buttons_{};
};

}  // namespace zyl::ui
