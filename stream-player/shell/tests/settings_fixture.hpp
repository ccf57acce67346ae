#pragma once
// A unified workspace for the settings tests: the host role on the scripted
// host service, the standard defaults and the player's suite in folders of
// the test's own, a login item the test reads or replaces, on the test's
// own Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player::test {

// Runs Qt's events (the main queue among them) until `done`, at most a few
// hundred rounds.
inline bool settle(const std::function<bool()>& done) {
  for (int round = 0; round < 500; ++round) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// The visible message box of that name, or none.
inline QMessageBox* shownAlert(const char* name) {
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->objectName() == name) {
      return box;
    }
  }
  return nullptr;
}

inline void press(QMessageBox& box, const QString& text) {
  for (auto* button : box.buttons()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

class SettingsWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::test::testApplication();
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  }
  void TearDown() override {
    app.reset();
    settle([] { return false; });
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  }

  UnifiedWorkspace::Dependencies dependencies() {
    UnifiedWorkspace::Dependencies made;
    made.makeHost = [this](bool review) {
      host::ZYLHostRole::Dependencies role;
      role.service = service;
      role.prepareCodecs = [] {};
      role.loadIdentity = [] {};
      role.log = [](const std::string&) {};
      return std::make_unique<host::ZYLHostRole>(review, std::move(role));
    };
    made.standard = standard;
    made.playerSuite = PlayerWorkspace::suite(false, folder.path());
    made.scanner = [this] { return scan(this); };
    made.startInspection = [] {};
    made.loginItem = [this] { return loginItem; };
    made.registerLoginItem = [this](bool on) { registrations.push_back(on); };
    made.exit = [this](int status) { exits.push_back(status); };
    return made;
  }
  std::shared_ptr<UnifiedWorkspace> make(bool review = false) { return make(dependencies(), review); }
  std::shared_ptr<UnifiedWorkspace> make(UnifiedWorkspace::Dependencies made, bool review = false) {
    app = UnifiedWorkspace::create(review, std::move(made));
    return app;
  }

  static PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> scan(SettingsWorkspaceTest*) {
    co_return core::ZYLDiscoverySnapshot{};
  }

  // A change of the player's draft that no streaming rule looks at.
  void changePlayerDraft() {
    PlayerPreferences draft = *app->player->draft.current();
    draft.statistics = !draft.statistics;
    app->player->setDraft(std::move(draft));
  }
  bool playerSaved() const { return *app->player->draft.current() == *app->player->preferences.current(); }

  zyl::test::TempFolder folder;
  zyl::test::TempFolder standardFolder;
  platform::UserDefaults standard{"standard", standardFolder.path()};
  std::shared_ptr<host::test::ScriptedHostService> service = std::make_shared<host::test::ScriptedHostService>();
  LoginItemReading loginItem = LoginItemReading::notRegistered;
  std::vector<bool> registrations;
  std::vector<int> exits;
  std::shared_ptr<UnifiedWorkspace> app;
};

}  // namespace zyl::player::test
