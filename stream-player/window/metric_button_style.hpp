#pragma once
// Draws a push button from the ButtonMetrics its state asks for: the fill
// and the outline on a rounded rectangle it is clipped to, the icon (as a
// mask) and the text in the foreground colour, all at the state's opacity;
// the size is the label's plus the padding, at least the minimum height.
// Colours are the tokens of the button's window's appearance at each
// paint. Main thread.
#include <QProxyStyle>

#include <functional>

#include "stream-player/window/rules/button_metrics.hpp"

class QPushButton;

namespace zyl::player {

class MetricButtonStyle : public QProxyStyle {
 public:
  using Metrics = std::function<ButtonMetrics(bool enabled, bool pressed)>;
  explicit MetricButtonStyle(Metrics metrics);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override;

 private:
  Metrics metrics_;
};

// Gives the button the style (replacing one given before), its font, its
// minimum height and the foreground as the text colour its children
// inherit. The style lives as long as the button.
void applyMetricButtonStyle(QPushButton& button, MetricButtonStyle::Metrics metrics);

}  // namespace zyl::player
