#pragma once
// The dashboard's cards, pills, tiles and backdrop: a rounded rectangle in
// the plain, inset or dimmed fill, redrawn when the palette changes.
#include <QWidget>

namespace zyl::host {

class HostDashboardSurface : public QWidget {
  Q_OBJECT

 public:
  explicit HostDashboardSurface(QWidget* parent, bool inset = false, qreal radius = 12, bool dim = false);

  bool inset() const { return inset_; }
  qreal radius() const { return radius_; }
  bool dim() const { return dim_; }
  QColor fill() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool inset_;
  qreal radius_;
  bool dim_;
};

}  // namespace zyl::host
