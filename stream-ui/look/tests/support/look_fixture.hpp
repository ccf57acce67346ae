#pragma once
// The set-up the client's view tests share: the application, the language
// the test picks (English unless it says otherwise) and a dark page to put
// a component on, as the client's screens do.
#include <gtest/gtest.h>

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/json.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui::test {

// `content` on the client's dark background with `margin` around it;
// `stretch` keeps it at its own height at the top.
inline std::unique_ptr<QWidget> darkPage(QWidget* content, int margin, bool stretch = false) {
  auto root = std::make_unique<QWidget>();
  root->setAutoFillBackground(true);
  QPalette dark = root->palette();
  dark.setColor(QPalette::Window, qtColor(ZYLDesign::backgroundEnd));
  dark.setColor(QPalette::WindowText, Qt::white);
  root->setPalette(dark);
  auto* layout = new QVBoxLayout(root.get());
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->addWidget(content);
  if (stretch) layout->addStretch();
  return root;
}

class LookFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureLookApplication();
    language(false);
  }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }
  // The screenshot name's ending for the language shown.
  static std::string suffix() { return ZYLCopy::indonesian() ? "-id" : "-en"; }

 private:
  ClientLanguage language_;
};

}  // namespace zyl::ui::test
