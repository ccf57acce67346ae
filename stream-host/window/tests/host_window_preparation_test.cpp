// The preparation application, the login item and the information sheets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <stdexcept>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/launcher/application_workspace.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using platform::UserDefaults;

// Every permission is granted, so the tests do not depend on what the machine running them allows.
struct AllowedPermissions final : platform::Permissions {
  bool screenCapturePreflight() override { return true; }
  bool accessibilityTrusted() override { return true; }
  bool microphoneAuthorized() override { return true; }
};

// A login item whose answers the test sets.
struct FakeLoginItem final : LoginItemService {
  Status current = Status::notRegistered;
  // The state that a successful registration leads to. It can be set to requiresApproval, because
  // registering does not have to end in enabled.
  Status afterRegister = Status::enabled;
  bool fails = false;
  Status status() const override { return current; }
  void registerItem() override {
    // The throw comes before the assignment, so a failed call leaves current as it was. The switch
    // tests rely on this when they expect the old position back.
    if (fails) throw std::runtime_error("Operation not permitted");
    current = afterRegister;
  }
  void unregisterItem() override {
    if (fails) throw std::runtime_error("Operation not permitted");
    current = Status::notRegistered;
  }
};

// Builds a fresh controller for each test from a scripted service, granted permissions and
// synthetic audio. The login item is shared with the fixture, so a test can change its answers
// after the controller has been built.
class HostWindowPreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before any widget is created, so this has to come before the
    // controller.
    test::testApplication();
    // Fixes the language first, so that the controller's texts and the Tr calls in the tests are
    // looked up in the same one.
    HostLocalization::select(HostLanguagePreference::indonesian);
    controller = std::make_unique<HostWindowController>(
        std::make_shared<test::ScriptedHostService>(), true,
        HostWindowController::System{std::make_shared<AllowedPermissions>(),
                                     std::make_shared<platform::SyntheticAudioSystem>(), login});
  }
  static void settle() {
    // Five waits of 20 ms, about 100 ms in all. Several turns of the event loop let work run that
    // was queued by other queued work.
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
  }
  // Loads from the user defaults on each call, so the tests see what was really written and not
  // what the controller holds in memory.
  static MacApplicationSettings stored(MacApplicationProfile profile) {
    return MacApplicationSettings::load(profile, UserDefaults::standard());
  }
  std::filesystem::path entry(const std::string& file, const std::string& contents) const {
    const auto path = folder.path() / file;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << contents;
    return path;
  }

  zyl::test::TempFolder folder;
  std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
  // Declared last and therefore destroyed first, while the fixture's folder and login item still
  // exist.
  std::unique_ptr<HostWindowController> controller;
};

TEST_F(HostWindowPreparationTest, TheTimeoutIsClampedAndWrittenBack) {
  const auto c = controller.get();
  // Nothing is stored yet, so loading gives the default settings. The same comparison at the end
  // shows that the desktop profile was left alone.
  EXPECT_EQ(stored(MacApplicationProfile::steamGame), MacApplicationSettings{});
  // Index 2 is the steamGame profile. The handler is called by hand after the index is set, and
  // the edits below are then stored under that profile.
  c->applicationProfilePopup->setCurrentIndex(2);
  c->applicationProfileChanged();
  EXPECT_EQ(UserDefaults::standard().integer("applicationSelectedProfile"), 2);
  EXPECT_EQ(c->applicationTimeoutField->text(), "5");
  // The default finish behaviour has no use for a timeout, so the field is locked until
  // closeIfLaunched is chosen at popup index 1.
  EXPECT_FALSE(c->applicationTimeoutField->isEnabled());

  // The timeout is kept within 0 to 60: 75 becomes 60 and -3 becomes 0. Text that is no number
  // counts as 0, and blanks around a number are ignored, so " 12 " gives 12.
  const std::vector<std::pair<QString, int>> cases = {{"75", 60}, {"-3", 0}, {"abc", 0}, {" 12 ", 12}};
  c->applicationFinishPopup->setCurrentIndex(1);
  for (const auto& [typed, kept] : cases) {
    c->applicationTimeoutField->setText(typed);
    c->applicationSettingChanged();
    // The corrected number has to appear in the field as well as in the store, or the window would
    // show a timeout that is not in use.
    EXPECT_EQ(c->applicationTimeoutField->text(), QString::number(kept)) << typed.toStdString();
    EXPECT_EQ(stored(MacApplicationProfile::steamGame).exitTimeout, kept);
  }
  EXPECT_EQ(stored(MacApplicationProfile::steamGame).finishBehavior, MacApplicationFinishBehavior::closeIfLaunched);
  EXPECT_TRUE(c->applicationTimeoutField->isEnabled());
  EXPECT_EQ(stored(MacApplicationProfile::desktop), MacApplicationSettings{});
}

TEST_F(HostWindowPreparationTest, ChoosingTakesOnlyApplicationEntries) {
  const auto c = controller.get();
  c->applicationProfilePopup->setCurrentIndex(1);
  const auto named = entry("game.desktop", "[Desktop Entry]\nType=Application\nName=Big Game\nExec=true\n");
  // This entry has no Name line, so the helper's name falls back to the file name without its
  // extension, "tool".
  const auto unnamed = entry("tool.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  const auto link = entry("site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
  const auto plain = entry("notes.txt", "hello\n");

  c->preparationApplicationChosen(named.string());
  // Kept as the reference for the ignored files below: they must neither replace nor clear the
  // choice already stored.
  auto settings = stored(MacApplicationProfile::steamBigPicture);
  EXPECT_EQ(settings.helperName, "Big Game");
  EXPECT_EQ(settings.helperPath, named.string());
  EXPECT_EQ(settings.helperBundleIdentifier, platform::applicationIdentifier(named));
  EXPECT_EQ(c->applicationHelperLabel->text(), "Big Game");
  EXPECT_TRUE(c->applicationClearButton->isEnabled());

  // One is a proper desktop entry of the wrong type, the other is no desktop entry at all.
  for (const auto& ignored : {link, plain}) {
    c->preparationApplicationChosen(ignored.string());
    EXPECT_EQ(stored(MacApplicationProfile::steamBigPicture), settings) << ignored;
  }
  c->preparationApplicationChosen(unnamed.string());
  EXPECT_EQ(stored(MacApplicationProfile::steamBigPicture).helperName, "tool");
}

TEST_F(HostWindowPreparationTest, ThePanelIsASheetThatStoresForTheProfileSelectedWhenItCloses) {
  const auto c = controller.get();
  auto* advanced = c->advancedWindowController.get();
  advanced->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced));
  const auto named = entry("game.desktop", "[Desktop Entry]\nType=Application\nName=Big Game\nExec=true\n");
  c->choosePreparationApplication();
  // The call has returned while the panel is still open, so the choice arrives later through the
  // panel and not as a return value.
  auto* panel = advanced->findChild<QFileDialog*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle().toStdString(), Tr("mac_choose_helper_title"));
  EXPECT_EQ(panel->labelText(QFileDialog::Accept).toStdString(), Tr("mac_choose_application_plain"));
  EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  // The profile changes while the panel is open. The helper must go to the profile selected when
  // the panel is accepted, steamGame, and the desktop profile must stay without one.
  c->applicationProfilePopup->setCurrentIndex(2);
  panel->setDirectory(QString::fromStdString(folder.path().string()));
  panel->selectFile(QString::fromStdString(named.string()));
  // QFileDialog declares accept as protected, while QDialog has it public. The call through the
  // base pointer compiles and, being virtual, still runs the file dialog's own version.
  static_cast<QDialog*>(panel)->accept();
  settle();
  EXPECT_EQ(stored(MacApplicationProfile::steamGame).helperName, "Big Game");
  EXPECT_FALSE(stored(MacApplicationProfile::desktop).helperName.has_value());
  advanced->hide();
}

TEST_F(HostWindowPreparationTest, ClearingRemovesTheThreeHelperKeysOfThatProfileOnly) {
  auto defaults = UserDefaults::standard();
  // The finish behaviour and the timeout of 9 differ from the defaults, so the test can tell
  // settings that were kept from settings that were reset.
  MacApplicationSettings full{"/apps/a.desktop", "a.desktop", "A", MacApplicationFinishBehavior::closeIfLaunched, 9};
  full.save(MacApplicationProfile::desktop, defaults);
  // The same settings go to a second profile, which shows whether clearing reaches beyond the
  // selected one.
  full.save(MacApplicationProfile::steamGame, defaults);
  controller->applicationProfilePopup->setCurrentIndex(0);
  controller->clearPreparationApplication();
  const MacApplicationSettings cleared{std::nullopt, std::nullopt, std::nullopt,
                                       MacApplicationFinishBehavior::closeIfLaunched, 9};
  EXPECT_EQ(stored(MacApplicationProfile::desktop), cleared);
  // The key itself must be gone; a stored empty string would not satisfy this.
  EXPECT_FALSE(defaults.object("application.desktop.helperPath").has_value());
  EXPECT_EQ(stored(MacApplicationProfile::steamGame), full);
  EXPECT_EQ(controller->applicationHelperLabel->text().toStdString(), Tr("mac_none"));
  EXPECT_FALSE(controller->applicationClearButton->isEnabled());
}

TEST_F(HostWindowPreparationTest, TheLoginSwitchReportsWhatTheItemDid) {
  using Status = LoginItemService::Status;
  // on is the position the user gives the switch, and switchAfter is where it must stand once the
  // controller has dealt with the item's answer.
  struct Case {
    Status before, afterRegister;
    bool on, fails;
    std::string status;
    bool switchAfter;
  };
  // The switch ends up matching the item and not the click. Waiting for approval counts as on,
  // while a failed call puts the switch back: on for an item still enabled, off for one never
  // registered.
  const std::vector<Case> cases = {
      {Status::notRegistered, Status::enabled, true, false, "mac_status_login_enabled", true},
      {Status::notRegistered, Status::requiresApproval, true, false, "mac_status_login_approval", true},
      {Status::enabled, Status::enabled, false, false, "mac_status_login_disabled", false},
      {Status::enabled, Status::enabled, false, true, "mac_status_login_failed", true},
      {Status::notRegistered, Status::enabled, true, true, "mac_status_login_failed", false},
  };
  for (const auto& item : cases) {
    login->current = item.before;
    login->afterRegister = item.afterRegister;
    login->fails = item.fails;
    controller->loginToggle->setChecked(item.on);
    controller->loginItemChanged();
    ASSERT_TRUE(controller->localizedStatus.has_value());
    EXPECT_EQ(controller->localizedStatus->key, item.status);
    EXPECT_EQ(controller->loginToggle->isChecked(), item.switchAfter) << item.status;
    if (item.fails) {
      // The single argument carries the exception's text, which is why "Operation not permitted"
      // shows up in the label.
      EXPECT_EQ(controller->localizedStatus->arguments.size(), 1u);
      EXPECT_TRUE(controller->statusLabel->text().contains("Operation not permitted"));
    }
  }
}

TEST_F(HostWindowPreparationTest, InformationIsASheetOrAModalAlert) {
  auto* main = controller->window();
  main->show();
  // The main window must really be on screen for this half, which expects a window-modal sheet
  // attached to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  controller->showHelp();
  settle();
  auto* sheet = main->findChild<QMessageBox*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->text(), "ZYL Stream");
  EXPECT_EQ(sheet->informativeText().toStdString(), Tr("mac_help_body"));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  ASSERT_EQ(sheet->buttons().size(), 1);
  EXPECT_EQ(sheet->buttons().front()->text().toStdString(), Tr("done"));
  EXPECT_TRUE(sheet->isVisible());
  test::saveScreenshot(sheet->grab().toImage(), "host-window-information-sheet");
  sheet->buttons().front()->click();
  settle();
  main->hide();

  // With no window to attach to, showInfo falls back to an application-modal alert.
  controller->setWindow(nullptr);
  bool answered = false;
  Qt::WindowModality modality = Qt::NonModal;
  // showInfo does not return until the alert is closed, so the click must be scheduled beforehand.
  // The timer fires inside the alert's own event loop, and the captured locals are still alive
  // then.
  QTimer::singleShot(100, [&] {
    if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Read before the click, since the alert may be gone once its button has been pressed.
      modality = alert->windowModality();
      answered = true;
      alert->buttons().front()->click();
    }
  });
  controller->showInfo("Title", "Message");
  // Checked with no wait in between: showInfo must have blocked until the timer answered it.
  EXPECT_TRUE(answered);
  EXPECT_EQ(modality, Qt::ApplicationModal);
}

}  // namespace
}  // namespace zyl::host
