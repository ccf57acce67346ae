#include "stream-ui/settings/dark_palette.hpp"

#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

QPalette settingsDarkPalette() {
  const QColor window = qtColor(ZYLDesign::backgroundEnd);
  const QColor card = qtColor(ZYLDesign::card);
  const QColor mist = qtColor(ZYLDesign::mist);
  QPalette palette(card, window);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, disabled ? mist : QColor(Qt::white));
    palette.setColor(group, QPalette::Base, card);
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::Text, disabled ? mist : QColor(Qt::white));
    palette.setColor(group, QPalette::Button, card);
    palette.setColor(group, QPalette::ButtonText, disabled ? mist : QColor(Qt::white));
    palette.setColor(group, QPalette::Highlight, qtColor(ZYLDesign::gold));
    palette.setColor(group, QPalette::HighlightedText, qtColor(ZYLDesign::ink));
    palette.setColor(group, QPalette::Link, qtColor(ZYLDesign::gold));
    palette.setColor(group, QPalette::PlaceholderText, mist);
    palette.setColor(group, QPalette::Mid, qtColor(ZYLDesign::border));
    palette.setColor(group, QPalette::ToolTipBase, card);
    palette.setColor(group, QPalette::ToolTipText, Qt::white);
  }
  return palette;
}

}  // namespace zyl::ui
