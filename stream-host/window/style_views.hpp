#pragma once
// The views the host windows are built from: a filled background, a
// rounded card with a border, and a container whose origin is the top-left
// corner (every Qt widget's already). Both painted views follow palette
// changes.
#include <QWidget>

namespace zyl::host {

class ZYLBackgroundView : public QWidget {
 public:
  explicit ZYLBackgroundView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};

class ZYLCardView : public QWidget {
 public:
  explicit ZYLCardView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};

using ZYLFlippedView = QWidget;

}  // namespace zyl::host
