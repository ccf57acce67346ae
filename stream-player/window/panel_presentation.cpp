#include "stream-player/window/panel_presentation.hpp"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace zyl::player {

void presentPanel(QDialog& panel) {
  if (panel.parentWidget()) {
    panel.setWindowModality(Qt::WindowModal);
    panel.QDialog::open();
    return;
  }
  if (const auto* screen = QGuiApplication::primaryScreen())
    panel.move(screen->availableGeometry().center() - panel.rect().center());
  panel.show();
  panel.raise();
  panel.activateWindow();
}

}  // namespace zyl::player
