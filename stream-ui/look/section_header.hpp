#pragma once
// The device list's header: the heading (12 semibold, in the surrounding
// text colour) and the gold refresh button. Side by side, the heading on
// one line, when both fit the width; otherwise the heading wraps over as
// many lines as it needs and the button stands 4 points under it at the
// right. The button shows a small ink spinner and ignores taps while a
// search runs. Main thread only.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>

#include "stream-ui/look/rules/section_header_look.hpp"

class QLabel;

namespace zyl::ui {

class ZYLSpinner;

// The header's refresh button: icon (or spinner) and text on a gold plate
// of radius 12, at least 44 high.
class ZYLRefreshButton : public QAbstractButton {
 public:
  ZYLRefreshButton(bool searching, QWidget* parent);
  void setSearching(bool searching);
  const ZYLRefreshButtonLook& look() const { return look_; }
  ZYLSpinner* spinner() const { return spinner_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  qreal iconSide() const;
  QRectF iconRect() const;
  bool searching_;
  ZYLRefreshButtonLook look_;
  ZYLSpinner* spinner_;
};

class ZYLSectionHeader : public QWidget {
 public:
  ZYLSectionHeader(std::string title, bool searching, std::function<void()> refresh, QWidget* parent = nullptr);

  // Rebuilds with new inputs; the texts take the language of the call.
  void setTitle(std::string title);
  void setSearching(bool searching);

  // Whether the header stacks at `width` (at the current width when none).
  bool stackedAt(int width) const;
  bool stacked() const { return stackedAt(width()); }
  QLabel* heading() const { return heading_; }
  ZYLRefreshButton* refreshButton() const { return button_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyFonts();
  void place();
  qreal titleWidth() const;
  int wrappedHeadingHeight(int width) const;

  std::function<void()> refresh_;
  QLabel* heading_;
  ZYLRefreshButton* button_;
};

}  // namespace zyl::ui
