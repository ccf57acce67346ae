/*
 * Sets up a flat, text-only tool button whose gold colour is fixed at construction, while its font
 * is worked out again when the client environment or the parent changes.
 */
#include "stream-ui/screens/toolbar_text_button.hpp"

#include <QEvent>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLToolbarTextButton::ZYLToolbarTextButton(const std::string& title, QWidget* parent) : QToolButton(parent) {
  setText(QString::fromStdString(title));
  setAccessibleName(text());
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setFixedHeight(ZYLNavigationStack::kBarHeight);
  QPalette palette = this->palette();
  // The disabled group is left alone, so a disabled button keeps the palette's own text colour.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::ButtonText, qtColor(ZYLDesign::gold));
  }
  setPalette(palette);
  applyFont();
}

bool ZYLToolbarTextButton::event(QEvent* event) {
  // The text size is read through this widget, so a new parent calls for a fresh look. The event
  // still goes on to QToolButton afterwards.
  if (event->type() == clientEnvironmentChangedEvent() || event->type() == QEvent::ParentChange) applyFont();
  return QToolButton::event(event);
}

void ZYLToolbarTextButton::applyFont() {
  setFont(qtFont(ZYLDesign::font(16, ZYLFontWeight::medium, clientEnvironment(this).textSize)));
}

}  // namespace zyl::ui
