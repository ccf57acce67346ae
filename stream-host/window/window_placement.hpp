#pragma once
// Placing the host's windows: centred on their screen, and the plain
// window whose content view the host role can take out of it.
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "stream-host/window/rules/window_size_rules.hpp"
#include "stream-host/window/style_views.hpp"

namespace zyl::host {

inline void center(QWidget& window) {
  const auto* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  auto frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

inline QMainWindow* makeWindow(WindowSize size, WindowSize minimum) {
  auto* window = new QMainWindow;
  window->setCentralWidget(new ZYLBackgroundView);
  window->resize(size.width, size.height);
  window->setMinimumSize(minimum.width, minimum.height);
  return window;
}

}  // namespace zyl::host
