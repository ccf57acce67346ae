#pragma once
// One discovered device as a tappable card: the platform tile, the name
// (one elided line) with its badges over the state line, and a trailing
// spinner or check mark, on the card surface at a fixed height of 67. The
// selection ring is stroked on the surface's edge; the widget keeps one
// point of margin around the surface so the ring's outer half is drawn.
// A plain button, disabled unless the device is online. Main thread only.
#include <QAbstractButton>

#include <functional>
#include <vector>

#include "stream-ui/look/rules/device_card_look.hpp"

namespace zyl::ui {

class ZYLSpinner;

class ZYLDeviceCard : public QAbstractButton {
 public:
  // Around the surface, for the outer half of the ring.
  static constexpr int kRingMargin = 1;

  ZYLDeviceCard(ZYLDevicePresentation device, bool selected, std::function<void()> action, QWidget* parent = nullptr);

  // Rebuilds from new inputs (the texts in the language of the call).
  void setDevice(ZYLDevicePresentation device, bool selected);
  void setAction(std::function<void()> action) { action_ = std::move(action); }

  const ZYLDevicePresentation& device() const { return device_; }
  bool selected() const { return selected_; }
  const ZYLDeviceCardLook& look() const { return look_; }

  // Where the pieces lie at the current size, in widget coordinates.
  struct Geometry {
    QRectF surface;
    QRectF tile;
    QRectF icon;
    QRectF name;
    std::vector<QRectF> badges;
    QRectF state;
    QRectF mark;
  };
  Geometry geometryAt(QSize size) const;
  // The name and state line as drawn at the current width.
  QString shownName() const;
  QString shownState() const;
  ZYLSpinner* spinner() const { return spinner_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void placeSpinner();
  qreal nameNaturalWidth() const;
  qreal badgeWidth(const ZYLCardImage& badge) const;

  ZYLDevicePresentation device_;
  bool selected_;
  std::function<void()> action_;
  ZYLDeviceCardLook look_;
  QImage icon_;
  std::vector<QImage> badgeImages_;
  ZYLSpinner* spinner_;
};

}  // namespace zyl::ui
