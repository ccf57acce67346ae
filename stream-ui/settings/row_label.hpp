#pragma once
// The standard settings row: a 28-point icon box (an asset inset 3, or a
// gold symbol of 20), the title (16 semibold) over a note (12, mist, left
// out when empty), a spacer of at least 8 and a mist trailing symbol;
// padded 16 at the sides, at least 64 high, white. The whole rectangle is
// the hit area: with an action or a link a click anywhere runs it; a
// disabled row is dimmed and runs nothing. Main thread only.
#include <QAbstractButton>

#include <functional>

#include "stream-ui/settings/rules/page_model.hpp"

class QGraphicsOpacityEffect;
class QLabel;

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsRowLabel : public QAbstractButton {
 public:
  static constexpr qreal kDisabledOpacity = 0.52;

  // `openLink` opens the row's link, when it has one.
  ZYLSettingsRowLabel(settings::RowLabel row, std::function<void(const std::string&)> openLink,
                      QWidget* parent = nullptr);

  void setRow(settings::RowLabel row);
  const settings::RowLabel& row() const { return row_; }

  QLabel* iconBox() const { return icon_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* noteLabel() const { return note_; }
  QLabel* trailingLabel() const { return trailing_; }
  // 1 unless the row is disabled.
  qreal shownOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void activate();

 private:
  void applyIcons();
  settings::RowLabel row_;
  std::function<void(const std::string&)> openLink_;
  QLabel* icon_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* note_;
  QLabel* trailing_;
  QGraphicsOpacityEffect* opacity_;
};

// A row whose click makes its destination (then, never while drawn) and
// pushes it on the navigation stack around the row. Trailing "chevron.right",
// never an asset. A destination that throws leaves the stack as it was.
class ZYLSettingsNavigationRow : public ZYLSettingsRowLabel {
 public:
  explicit ZYLSettingsNavigationRow(settings::NavigationRow row, QWidget* parent = nullptr);
  void setRow(settings::NavigationRow row);

 protected:
  void activate() override;

 private:
  static settings::RowLabel labelOf(const settings::NavigationRow& row);
  ZYLViewFactory destination_;
};

// The hairline between two rows: 1 high in the border colour, starting 56
// from the card's leading edge (under the rows' titles).
class ZYLSettingsDivider : public QWidget {
 public:
  explicit ZYLSettingsDivider(QWidget* parent = nullptr);
  static constexpr int kLeadingInset = 56;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zyl::ui
