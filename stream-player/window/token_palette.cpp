/*
 * Holds chosen palette roles of a widget at token colours through an event filter that is also the
 * widget's child. Each relevant event leads to a comparison of the current palette with the wanted
 * colours, and the palette is set only where they differ.
 */
#include "stream-player/window/child_of_type.hpp"
#include "stream-player/window/token_palette.hpp"

#include <QEvent>
#include <QWidget>

#include "stream-player/window/player_style.hpp"

namespace zyl::player {
namespace {

class TokenPaletteKeeper : public QObject {
 public:
  TokenPaletteKeeper(QWidget& widget, TokenRoles roles) : QObject(&widget), widget_(widget), roles_(std::move(roles)) {
    widget.installEventFilter(this);
  }
  void setRoles(TokenRoles roles) {
    roles_ = std::move(roles);
    apply();
  }
  // Setting the palette sends one more change, which then finds nothing to do.
  void apply() {
    const bool dark = PlayerStyle::isDark(widget_);
    QPalette palette = widget_.palette();
    bool changed = false;
    for (const auto& [role, token] : roles_) {
      const QColor wanted = PlayerStyle::color(token, dark);
      // Qt picks the group by the widget's state, so all three are set to keep the colour in
      // inactive and disabled windows.
      for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, role) == wanted) continue;
        palette.setColor(group, role, wanted);
        changed = true;
      }
    }
    if (changed) widget_.setPalette(palette);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
                                event->type() == QEvent::Show)) {
      apply();
    }
    // The event is only observed; the widget still has to handle it.
    return false;
  }

 private:
  QWidget& widget_;
  TokenRoles roles_;
};

}  // namespace

void keepTokenColors(QWidget& widget, TokenRoles roles) {
  // Two keepers wanting different colours for one role would keep undoing each other, so an
  // existing one is reused.
  if (auto* keeper = childOfType<TokenPaletteKeeper>(widget)) {
    keeper->setRoles(std::move(roles));
    return;
  }
  (new TokenPaletteKeeper(widget, std::move(roles)))->apply();
}

}  // namespace zyl::player
