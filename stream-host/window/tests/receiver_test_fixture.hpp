#pragma once
// The window set up for the receiver tests against the scripted service: a
// receiver address and code, one display source, counted beeps and every
// status text the line showed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/fake_display_service.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host::test {

template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 500 && !predicate(); ++i) QTest::qWait(10);
  return predicate();
}

inline void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

class ReceiverTestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    controller = make();
    controller->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
  }
  void TearDown() override {
    // Alerts first: they belong to the main window.
    controller.reset();
    HostLocalization::select(HostLanguagePreference::english);
  }

  virtual HostWindowController::System system() {
    HostWindowController::System made;
    made.displays = displays;
    return made;
  }

  std::unique_ptr<HostWindowController> make() {
    auto made = std::make_unique<HostWindowController>(service, true, system());
    made->beep = [this] { ++beeps; };
    made->destinationAddress = "192.168.1.20";
    made->codeField->setStringValue("abcd");
    StreamSourceDescriptor source;
    source.mode = StreamSourceMode::display;
    source.displayID = 1;
    source.title = "Display 1";
    source.nativeWidth = 1920;
    source.nativeHeight = 1080;
    made->sourceItems = {source};
    made->sourcePopup->clear();
    made->sourcePopup->addItem("Display 1");
    made->sourcePopup->setCurrentIndex(0);
    QObject::connect(made.get(), &HostWindowController::statusShown,
                     [this](const QString& shown) { statuses.push_back(shown.toStdString()); });
    return made;
  }

  std::string status() const { return controller->statusLabel->text().toStdString(); }
  std::string statusKey() const { return controller->localizedStatus ? controller->localizedStatus->key : ""; }

  // The information sheet on the main window (the newest one).
  QMessageBox* sheet() const {
    const auto sheets = controller->window()->findChildren<QMessageBox*>();
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
      if ((*it)->isVisible()) return *it;
    }
    return nullptr;
  }
  void closeSheets() {
    while (auto* shown = sheet()) {
      shown->buttons().back()->click();
      settle();
    }
  }

  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<platform::FakeDisplayService> displays = std::make_shared<platform::FakeDisplayService>();
  std::unique_ptr<HostWindowController> controller;
  int beeps = 0;
  std::vector<std::string> statuses;
};

}  // namespace zyl::host::test
