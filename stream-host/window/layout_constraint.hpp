#pragma once
// A width kept on one view: fixed, or a minimum.
#include <QPointer>
#include <QWidget>

namespace zyl::host {

struct LayoutConstraint {
  enum class Kind { width, minimumWidth };
  QPointer<QWidget> view;
  Kind kind = Kind::width;

  void setConstant(int value) const {
    if (!view) return;
    if (kind == Kind::width) view->setFixedWidth(value);
    else view->setMinimumWidth(value);
  }
  int constant() const {
    if (!view) return 0;
    return kind == Kind::width ? view->maximumWidth() : view->minimumWidth();
  }
};

}  // namespace zyl::host
