#pragma once
// What a person sees of a window on the offscreen platform: its labels and
// buttons as shown, its looked-up texts, and a picture of it kept as a test
// artefact.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "stream-host/catalog/host_role_text.hpp"

namespace zyl::player::window_test {

inline std::string tr(const char* text) { return host::ZYLHostRoleText::localizedCopy(text); }

inline void saveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(ZYL_SCREENSHOT_DIR);
  QCoreApplication::sendPostedEvents();  // the layout requests of the last change
  widget.grab().toImage().save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/" + name + ".png"));
}

// The texts of the buttons a person sees, in row order.
inline std::vector<std::string> visibleButtons(const QWidget& root) {
  std::vector<std::string> texts;
  for (auto* button : root.findChildren<QPushButton*>()) {
    if (button->isVisibleTo(&root)) texts.push_back(button->text().toStdString());
  }
  return texts;
}

inline bool showsText(const QWidget& root, const std::string& text) {
  for (auto* label : root.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&root) && label->text().toStdString() == text) return true;
  }
  return false;
}

}  // namespace zyl::player::window_test
