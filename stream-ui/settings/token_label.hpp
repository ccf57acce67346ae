#pragma once
// A wrapping plain-text label in a client font token (size and weight,
// scaled to the environment's text size), in an optional colour token; no
// colour takes the surrounding text colour. Follows text-size changes and
// moves between trees. Passes mouse presses on to the row around it.
#include <QLabel>

#include <optional>

#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

class ZYLTokenLabel : public QLabel {
 public:
  ZYLTokenLabel(double size, ZYLFontWeight weight, std::optional<ZYLColor> color = std::nullopt,
                QWidget* parent = nullptr);

  void setToken(double size, ZYLFontWeight weight, std::optional<ZYLColor> color);
  // Sets the text only when it differs, so an unchanged redraw lays out nothing.
  void setShownText(const std::string& text);

 protected:
  bool event(QEvent* event) override;

 private:
  void applyToken();
  double size_;
  ZYLFontWeight weight_;
  std::optional<ZYLColor> color_;
};

}  // namespace zyl::ui
