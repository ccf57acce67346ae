/*
 * Derives the label's font and palette from a stored size, weight and optional colour. applyToken
 * does this for the constructor, for setToken and for event, which calls it when the environment
 * or the parent changes; the fields keep the unscaled token, so each run starts from the same
 * values.
 */
#include "stream-ui/settings/token_label.hpp"

#include <QEvent>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLTokenLabel::ZYLTokenLabel(double size, ZYLFontWeight weight, std::optional<ZYLColor> color, QWidget* parent)
    : QLabel(parent), size_(size), weight_(weight), color_(color) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Inside a button a label would take the button's text role.
  setForegroundRole(QPalette::WindowText);
  applyToken();
}

void ZYLTokenLabel::setToken(double size, ZYLFontWeight weight, std::optional<ZYLColor> color) {
  size_ = size;
  weight_ = weight;
  color_ = color;
  applyToken();
}

void ZYLTokenLabel::setShownText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (shown != this->text()) setText(shown);
}

void ZYLTokenLabel::applyToken() {
  setFont(qtFont(ZYLDesign::font(size_, weight_, clientEnvironment(this).textSize)));
  if (color_) {
    QPalette tinted = palette();
    // Setting all three groups keeps the token's colour in inactive windows and on disabled rows,
    // where the palette could otherwise supply another one.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      tinted.setColor(group, QPalette::WindowText, qtColor(*color_));
    }
    setPalette(tinted);
  } else {
    // No role of its own: every colour comes from the parent again.
    QPalette inherited;
    inherited.setResolveMask(0);
    setPalette(inherited);
  }
}

bool ZYLTokenLabel::event(QEvent* event) {
  // The font and palette changes made here raise events of other types, so this does not call
  // itself again. The base class still receives the event.
  if (event->type() == clientEnvironmentChangedEvent() || event->type() == QEvent::ParentChange) applyToken();
  return QLabel::event(event);
}

}  // namespace zyl::ui
