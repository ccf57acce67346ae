// The settings between the user defaults, the keychain and the controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/keychain.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/host_settings_record.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using platform::UserDefaults;
using test::ScriptedHostService;

// With every permission granted, the settings shown depend only on the stored values and on what
// the fake service and audio system report.
struct AllowedPermissions final : platform::Permissions {
  bool screenCapturePreflight() override { return true; }
  bool accessibilityTrusted() override { return true; }
  bool microphoneAuthorized() override { return true; }
};

// Each test gets a temporary keychain and a fresh service, and reads results in two places: the
// widgets of the controller, and the stored file or keychain entry behind them.
class HostWindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    // Some tests compare literal Indonesian text, such as the "Batal" button, so the language is
    // chosen here and not left to whichever test ran before.
    HostLocalization::select(HostLanguagePreference::indonesian);
  }
  // The engine menus are filled by the advanced settings window; here they
  // get their two items and the stored choice.
  std::unique_ptr<HostWindowController> make(bool review = true) {
    auto made = std::make_unique<HostWindowController>(
        service, review,
        HostWindowController::System{std::make_shared<AllowedPermissions>(),
                                     std::make_shared<platform::SyntheticAudioSystem>(), nullptr});
    // Items are added only when the popup is empty, so a controller that has already filled it
    // does not get them twice. This must happen before prepareSharedSettings, because a combo box
    // without items cannot take on the stored index.
    if (made->streamEnginePopup->count() == 0) made->streamEnginePopup->addItems({"Native", "Smart"});
    if (made->nativeEncryptionPopup->count() == 0) made->nativeEncryptionPopup->addItems({"Plain", "Encrypted"});
    made->prepareSharedSettings();
    return made;
  }
  static UserDefaults defaults() { return UserDefaults::standard(); }
  // The stored document as the file holds it.
  static Json document() {
    // Reads the file itself and not the defaults object, so tests can check which keys exist and
    // whether a number was written as an integer. Before anything has been saved there is no file,
    // and the result is an empty object.
    std::ifstream file(defaults().file());
    return file ? Json::parse(file) : Json::object();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
  }
  // Keeps two situations apart: nullopt means the entry could not be read, for example because it
  // does not exist, while an empty string means an entry that holds an empty code.
  std::optional<std::string> keychainCode() const {
    platform::Bytes raw;
    if (platform::Keychain().copyPassword(kAccessCodeService, kAccessCodeKey, raw) != platform::kKeychainSuccess) {
      return std::nullopt;
    }
    return std::string(raw.begin(), raw.end());
  }

  zyl::test::TempKeychain keychain;
  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
};

TEST_F(HostWindowSettingsTest, NothingStoredShowsTheDefaults) {
  const auto c = make();
  EXPECT_EQ(c->streamEnginePopup->currentIndex(), 0);
  EXPECT_EQ(c->nativeEncryptionPopup->currentIndex(), 0);
  EXPECT_EQ(c->sourceModePopup->currentIndex(), 0);
  EXPECT_EQ(c->regionXField->text(), "0");
  EXPECT_EQ(c->regionYField->text(), "0");
  EXPECT_EQ(c->regionWidthField->text(), "1280");
  EXPECT_EQ(c->regionHeightField->text(), "720");
  EXPECT_EQ(c->codecPopup->currentIndex(), 0);
  EXPECT_EQ(c->videoFECField->text(), "20");
  EXPECT_EQ(c->videoFECStepper->value(), 20);
  EXPECT_TRUE(c->restoreDisplayToggle->isChecked());
  EXPECT_TRUE(c->inputToggle->isChecked());
  EXPECT_FALSE(c->cursorToggle->isChecked());
  EXPECT_FALSE(c->hdrToggle->isChecked());
  EXPECT_EQ(c->volumeSlider->value(), 100);
  EXPECT_FALSE(c->muteToggle->isChecked());
  EXPECT_EQ(c->gamepadProfilePopup->currentIndex(), 0);
  EXPECT_EQ(c->destinationAddress, ZYL_DEFAULT_RECEIVER_ADDRESS);
  EXPECT_EQ(c->receiverSummaryLabel->text().toStdString(), ZYL_DEFAULT_RECEIVER_ADDRESS);
  EXPECT_EQ(c->codeField->stringValue(), "");
  EXPECT_EQ(c->applicationHelperLabel->text().toStdString(), Tr("mac_none"));
  EXPECT_EQ(c->applicationTimeoutField->text(), "5");
  // Comparing with a one-element list also checks that the profile reaches the service exactly
  // once while the window is being prepared.
  EXPECT_EQ(service->gamepadProfiles, std::vector{MacGamepadProfileSelection::automatic});
  EXPECT_FALSE(document().contains("accessCode"));
}

// Stored values may be out of range, so restoring has to bring them to something the controls can
// show. Codec 9 becomes the last row, 2; an FEC of 300 becomes 255; a region width of 1 becomes 2;
// a region x of -40 becomes 0; a volume of 42.4 becomes 42.
TEST_F(HostWindowSettingsTest, StoredValuesAreShownClamped) {
  auto stored = defaults();
  stored.set("videoCodec", 9);
  stored.set("videoFECPercentage", 300);
  stored.set("regionWidth", 1);
  stored.set("regionX", -40);
  stored.set("scalingProcessor", 7);
  stored.set("hdr", true);  // this machine captures no HDR
  stored.set("sourceMode", 4);
  stored.set("gamepadProfile", "dualSense");
  stored.set("audioVolume", 42.4);
  stored.set("audioMuted", true);
  stored.set("muteLocalAudio", true);
  stored.set("tvAddress", "192.168.1.50");
  stored.set("adbEmulatorMode", true);
  stored.set("applicationSelectedProfile", 5);
  const auto c = make();
  EXPECT_EQ(c->codecPopup->currentIndex(), 2);
  EXPECT_EQ(c->videoFECField->text(), "255");
  EXPECT_EQ(c->videoFECStepper->value(), 255);
  EXPECT_EQ(c->regionWidthField->text(), "2");
  EXPECT_EQ(c->regionXField->text(), "0");
  EXPECT_EQ(c->scalingProcessorPopup->currentIndex(), 1);
  EXPECT_FALSE(c->hdrToggle->isChecked());
  EXPECT_EQ(c->sourceModePopup->currentIndex(), 4);
  EXPECT_EQ(c->gamepadProfilePopup->currentIndex(), 3);
  EXPECT_EQ(service->gamepadProfiles, std::vector{MacGamepadProfileSelection::dualSense});
  EXPECT_EQ(c->volumeSlider->value(), 42);
  EXPECT_TRUE(c->muteToggle->isChecked());
  EXPECT_EQ(c->audioLocationPopup->currentIndex(), 1);
  EXPECT_TRUE(c->emulatorToggle->isChecked());
  EXPECT_EQ(c->destinationAddress, "127.0.0.1");  // whatever tvAddress holds
  // The summary keeps the stored receiver address even though emulator mode has redirected the
  // destination to the loopback address, so the two must not be treated as one value.
  EXPECT_EQ(c->receiverSummaryLabel->text(), "192.168.1.50");
  EXPECT_EQ(c->applicationProfilePopup->currentIndex(), 2);

  // Covers the lower bound, and shows that restoreSettings can be run again on a window that is
  // already open to pick up changed values.
  stored.set("videoFECPercentage", -5);
  c->restoreSettings();
  EXPECT_EQ(c->videoFECField->text(), "0");
}

TEST_F(HostWindowSettingsTest, AQuitFencedHostIsNotSentTheGamepadProfile) {
  // Set before make(), because the profile would otherwise already be sent while the settings are
  // being restored.
  service->fenced = true;
  const auto c = make();
  EXPECT_TRUE(service->gamepadProfiles.empty());
  EXPECT_EQ(c->gamepadProfilePopup->currentIndex(), 0);
}

TEST_F(HostWindowSettingsTest, TheAccessCodeMovesIntoTheKeychainUpperCased) {
  defaults().set("accessCode", "ab34");
  const auto c = make();
  EXPECT_EQ(c->codeField->stringValue(), "AB34");
  // Showing the code does not move it. The keychain has no entry until the first save, which then
  // writes it and removes the plain copy from the defaults.
  EXPECT_EQ(keychainCode(), std::nullopt);

  c->persistSettings(false);
  EXPECT_EQ(keychainCode(), "AB34");
  EXPECT_FALSE(document().contains("accessCode"));
  for (const auto& entry : std::filesystem::directory_iterator(keychain.root())) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // Directories are skipped, since the rule is about the files that hold secrets. The mask
    // removes the file type bits, leaving the permission bits to compare with read and write for
    // the owner only.
    if (S_ISREG(info.st_mode)) {
      EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
  }

  defaults().set("accessCode", "ABCDE");
  // The AB34 saved above has to go first, or it could fill the field and hide how the
  // five-character value in the defaults is handled. That value is not shown.
  ASSERT_EQ(platform::Keychain().deletePassword(kAccessCodeService, kAccessCodeKey), platform::kKeychainSuccess);
  c->restoreSettings();
  EXPECT_EQ(c->codeField->stringValue(), "");
}

// A stored code that the field cannot display must survive a save even though the field is empty.
// For "ab12" the field shows nothing, its note mentions AB12, and each save leaves AB12 in the
// keychain.
TEST_F(HostWindowSettingsTest, NoStoredCodeIsLostThroughRestoreSaveAndRestore) {
  struct Case {
    std::string stored;
    QString shown;     // what the field shows
    std::string kept;  // what the keychain holds after each save
    bool note;         // the field notes a code it cannot show
  };
  const std::vector<Case> cases = {
      {"ab12", "", "AB12", true},  // 1 is not in the field's alphabet
      {"AB12", "", "AB12", true},
      {"a-12", "", "A-12", true},
      {"", "", "", false},
      {"ab34", "AB34", "AB34", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(platform::Keychain().setPassword(kAccessCodeService, kAccessCodeKey, platform::asBytes(c.stored)),
              platform::kKeychainSuccess);
    const auto window = make();
    // The first pass starts from the code as stored, the second from what the first save wrote. A
    // code lost or altered by a single round trip would show up in the second.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(window->codeField->stringValue(), c.shown);
      // Every string contains the empty string, so without the extra test for an empty code the
      // case with nothing stored would look as if it had a note.
      EXPECT_EQ(window->codeField->note().contains(QString::fromStdString(c.kept)) && !c.kept.empty(), c.note);
      EXPECT_EQ(window->codeField->toolTip().startsWith(window->codeField->note()), true);
      window->persistSettings(false);
      EXPECT_EQ(keychainCode(), c.kept);
      window->restoreSettings();
    }
  }
  // A code typed over a held one replaces it, and the note goes.
  ASSERT_EQ(platform::Keychain().setPassword(kAccessCodeService, kAccessCodeKey, platform::asBytes("a-12")),
            platform::kKeychainSuccess);
  const auto window = make();
  window->codeField->setStringValue("CD56");
  window->persistSettings(false);
  EXPECT_EQ(keychainCode(), "CD56");
  EXPECT_TRUE(window->codeField->note().isEmpty());
  // Emptying the field after a real replacement is a deliberate change, unlike a field that is
  // empty because its code cannot be shown. It is saved as an empty entry.
  window->codeField->setStringValue("");
  window->persistSettings(false);
  EXPECT_EQ(keychainCode(), "") << "once replaced, the old code is not held any more";
}

TEST_F(HostWindowSettingsTest, AFailedKeychainWriteIsShownAndKeepsTheOldEntry) {
  // A keychain folder that is a file can be written to by nobody.
  const auto blocked = keychain.root().parent_path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  ::setenv("ZYL_KEYCHAIN_DIR", blocked.c_str(), 1);
  defaults().set("accessCode", "AB34");
  const auto c = make();
  EXPECT_EQ(c->codeField->stringValue(), "");  // unreadable keychain: empty
  c->codeField->setStringValue("CD56");
  c->persistSettings(false);
  // Repeats the same write directly to obtain the real error code. The expected status text is
  // then built from that code and does not depend on a particular message.
  const auto failure = platform::Keychain(blocked).setPassword(kAccessCodeService, kAccessCodeKey, platform::asBytes("CD56"));
  ASSERT_NE(failure, platform::kKeychainSuccess);
  EXPECT_EQ(c->statusLabel->text(), QString(platform::KeychainError(failure).what()));
  EXPECT_FALSE(c->localizedStatus.has_value());
  // The plain copy may be removed only after the keychain has accepted the new code. Here the
  // write failed, so AB34 is still the only stored code and has to remain.
  EXPECT_EQ(defaults().string("accessCode"), "AB34");
}

TEST_F(HostWindowSettingsTest, PersistWritesExactlyTheListedKeys) {
  const auto c = make();
  // The machine's own list (read off the main thread) first, then the test's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->audioPopup->count() > 0; }));
  c->audioOutputs = {CoreAudioInfo::OutputDevice{}};
  c->audioOutputs[0].uid = "speaker";
  c->audioPopup->clear();
  c->audioPopup->addItem("Speaker");
  c->microphones = {{"mic-1", "Desk"}};
  c->microphonePopup->clear();
  c->microphonePopup->addItem("Desk");
  StreamSourceDescriptor display;
  display.displayID = 7;
  c->sourceItems = {display};
  c->sourcePopup->clear();
  c->sourcePopup->addItem("Display");
  c->destinationAddress = "  192.168.1.77\n";
  c->regionWidthField->setText("1");
  c->videoFECField->setText("400");
  c->codeField->setStringValue("wx23");
  // Stands for a text field with an edit not yet applied. The save has to empty this list and
  // report the draft change once.
  c->pendingTextEdits.emplace_back(c->regionXField.get());
  int draftCalls = 0;
  c->draftChanged = [&] { ++draftCalls; };

  // Preparing the window may already have stored something, so the keys are found by comparing the
  // file before and after. Only added or changed keys count, which means a key rewritten with the
  // same value would go unnoticed.
  const auto before = document();
  c->persistSettings(true);
  EXPECT_TRUE(c->pendingTextEdits.empty());
  EXPECT_EQ(draftCalls, 1);
  const auto stored = document();
  std::set<std::string> keys;
  for (const auto& item : stored.items()) {
    if (!before.contains(item.key()) || before[item.key()] != item.value()) keys.insert(item.key());
  }
  const std::set<std::string> expected = {
      "localStreamEngine.v1", "localMediaEncryption", "tvAddress", "destinationDeviceID", "adbEmulatorMode",
      "sourceMode", "videoCodec", "encoderMode", "displayConfiguration", "displayRefreshPolicy",
      "restoreDisplayAfterStreaming", "encoderTuning", "scalingMode", "scalingProcessor", "chromaSampling",
      "colorRange", "videoFECPercentage", "hdr", "regionX", "regionY", "regionWidth", "regionHeight", "showCursor",
      "remoteInput", "gamepadProfile", "mouseMode", "touchControlMode", "audioMode", "audioLayout",
      "audioOutputUID", "muteLocalAudio", "microphoneID", "displayID", "windowID"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(stored["tvAddress"], "192.168.1.77");
  // The two number fields are treated differently on saving. The region width is stored as typed,
  // 1, and is raised to 2 only when restored, while the FEC value of 400 is already limited to 255
  // in the file.
  EXPECT_EQ(stored["regionWidth"], 1);
  EXPECT_EQ(stored["videoFECPercentage"], 255);
  EXPECT_EQ(stored["gamepadProfile"], "automatic");
  EXPECT_EQ(stored["localStreamEngine.v1"], "native");
  EXPECT_EQ(stored["localMediaEncryption"], "unencrypted");
  EXPECT_EQ(keychainCode(), "WX23");

  c->restoreSettings();
  EXPECT_EQ(c->regionWidthField->text(), "2");

  // Nothing valid chosen: those keys stay as they are.
  c->sourcePopup->setCurrentIndex(-1);
  c->audioPopup->setCurrentIndex(-1);
  c->microphonePopup->setCurrentIndex(-1);
  c->audioOutputs.clear();
  c->persistSettings(false);
  const auto kept = document();
  EXPECT_EQ(kept["displayID"], 7);
  EXPECT_EQ(kept["audioOutputUID"], "speaker");
  EXPECT_EQ(kept["microphoneID"], "mic-1");
}

// A draft exists when the popups differ from what the stored values mean, not from their literal
// text. A missing engine counts as native and a missing encryption as plain, and the unknown value
// "other" is also read as plain: row 0 is no draft, row 1 is.
TEST_F(HostWindowSettingsTest, EngineDraftFollowsTheStoredChoice) {
  struct Case {
    std::optional<std::string> engine, encryption;
    int engineIndex, encryptionIndex;
    bool changed;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 0, 0, false}, {std::nullopt, std::nullopt, 0, 1, true},
      {std::nullopt, std::nullopt, 1, 0, true},  {"smart", std::nullopt, 1, 0, false},
      {"smart", std::nullopt, 0, 0, true},       {"native", "encrypted", 0, 1, false},
      {"native", "encrypted", 0, 0, true},       {"native", "other", 0, 0, false},
      {"native", "other", 0, 1, true},
  };
  const auto c = make();
  for (const auto& item : cases) {
    auto stored = defaults();
    // One window serves all cases, so both keys are set again each time, with nullopt standing for
    // a key that is not stored. Otherwise a value from the previous case would decide the result.
    stored.restore("localStreamEngine.v1", item.engine ? std::optional<Json>(*item.engine) : std::nullopt);
    stored.restore("localMediaEncryption", item.encryption ? std::optional<Json>(*item.encryption) : std::nullopt);
    c->streamEnginePopup->setCurrentIndex(item.engineIndex);
    c->nativeEncryptionPopup->setCurrentIndex(item.encryptionIndex);
    EXPECT_EQ(c->engineDraftChanged(), item.changed)
        << item.engine.value_or("-") << " " << item.encryption.value_or("-") << " " << item.engineIndex << " "
        << item.encryptionIndex;
  }

  // A discard after changing only the encryption leaves no draft.
  defaults().remove("localStreamEngine.v1");
  defaults().remove("localMediaEncryption");
  c->restoreSettings();
  c->nativeEncryptionPopup->setCurrentIndex(1);
  EXPECT_TRUE(c->engineDraftChanged());
  c->restoreSettings();
  EXPECT_FALSE(c->engineDraftChanged());

  // The engine page's reset stays a draft until applied.
  defaults().set("localStreamEngine.v1", "smart");
  c->restoreSettings();
  c->selectedAdvancedPage = 7;
  c->applyAdvancedDefaults();
  EXPECT_TRUE(c->engineDraftChanged());
  // The reset has moved only the popup, and the stored engine is still "smart". The draft
  // disappears when persistSettings(true) writes "native" and both sides agree again.
  EXPECT_EQ(defaults().string("localStreamEngine.v1"), "smart");
  c->persistSettings(true);
  EXPECT_FALSE(c->engineDraftChanged());
  EXPECT_EQ(defaults().string("localStreamEngine.v1"), "native");
}

TEST_F(HostWindowSettingsTest, ResettingAPageAppliesItsDefaults) {
  const auto c = make(false);
  // Lets work started during construction finish, so that a late update does not replace the
  // status text that the next checks compare.
  settle();
  // The devices page changes nothing at all.
  c->selectedAdvancedPage = 6;
  c->showMessage("unchanged");
  c->pendingTextEdits.emplace_back(c->regionXField.get());
  c->applyAdvancedDefaults();
  EXPECT_EQ(c->statusLabel->text(), "unchanged");
  EXPECT_EQ(c->pendingTextEdits.size(), 1u);
  // An ordinary save writes tvAddress, so its absence shows that resetting this page did not save
  // anything.
  EXPECT_FALSE(document().contains("tvAddress"));

  defaults().set("gamepadProfile", "dualSense");
  c->gamepadProfilePopup->setCurrentIndex(3);
  // Forgets the profile sent while the window was prepared, leaving only what the reset itself
  // sends.
  service->gamepadProfiles.clear();
  c->selectedAdvancedPage = 2;
  c->applyAdvancedDefaults();
  EXPECT_EQ(defaults().string("gamepadProfile"), "automatic");
  EXPECT_EQ(service->gamepadProfiles, std::vector{MacGamepadProfileSelection::automatic});
  EXPECT_EQ(c->statusLabel->text().toStdString(), Tr("mac_status_defaults_restored"));
  EXPECT_TRUE(c->pendingTextEdits.empty());

  defaults().set("audioVolume", 12.5);
  c->volumeSlider->setValue(12);
  c->selectedAdvancedPage = 0;
  c->applyAdvancedDefaults();
  EXPECT_EQ(document()["audioVolume"], Json(100));
  // The comparison above could also accept 100.0, because JSON numbers may compare equal across
  // types. The type check makes sure the old fraction 12.5 was replaced by a whole number.
  EXPECT_TRUE(document()["audioVolume"].is_number_integer());
  EXPECT_EQ(c->volumeSlider->value(), 100);

  c->videoFECField->setText("3");
  c->selectedAdvancedPage = 3;
  c->applyAdvancedDefaults();
  EXPECT_EQ(defaults().integer("videoFECPercentage"), 20);
}

TEST_F(HostWindowSettingsTest, TheResetQuestionAppliesOnlyOnItsSecondButton) {
  const auto c = make();
  auto* advanced = c->advancedWindowController.get();
  advanced->show();
  // The simulated clicks and the question box need a window that is really on screen, so the test
  // stops here if it does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced));
  c->selectedAdvancedPage = 4;
  // A value other than the default, so that cancelling and confirming leave visibly different
  // results: row 2 after cancelling, row 0 after confirming.
  c->encoderTuningPopup->setCurrentIndex(2);

  // Asks for the reset, lets the event loop open the box, then looks for it among the direct
  // children of the advanced window. It gives null when no question is open.
  const auto question = [&]() -> QMessageBox* {
    c->resetAdvancedSettings();
    settle();
    return advanced->findChild<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
  };
  auto* alert = question();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text().toStdString(), "Reset kategori " + Tr("mac_page_encoder") + "?");
  EXPECT_EQ(alert->informativeText(), "Kategori lain, trust dan izin perangkat tidak diubah.");
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  ASSERT_EQ(alert->buttons().size(), 2);
  // A second request while the question is open asks nothing more.
  c->resetAdvancedSettings();
  EXPECT_EQ(advanced->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  test::saveScreenshot(advanced->grab().toImage(), "host-window-reset-question");

  QPushButton* cancel = nullptr;
  // The button is found by its text, so the test does not depend on the order in which the
  // platform's style arranges the buttons.
  for (auto* button : alert->buttons()) {
    if (button->text() == "Batal") cancel = qobject_cast<QPushButton*>(button);
  }
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // The answered box needs time to go away. If it were still a child of the window, the next
  // search could return it in place of the new question.
  settle();
  EXPECT_EQ(c->encoderTuningPopup->currentIndex(), 2);
  // Cancelling must leave the key unwritten, which is different from storing a 0. After
  // confirming, the same key is expected to hold 0.
  EXPECT_FALSE(defaults().integer("encoderTuning").has_value());

  alert = question();
  ASSERT_NE(alert, nullptr);
  for (auto* button : alert->buttons()) {
    if (button->text() == "Reset kategori") QTest::mouseClick(button, Qt::LeftButton);
  }
  settle();
  EXPECT_EQ(c->encoderTuningPopup->currentIndex(), 0);
  EXPECT_EQ(defaults().integer("encoderTuning"), 0);
  advanced->hide();
}

TEST_F(HostWindowSettingsTest, ASecondControllerShowsWhatTheFirstStored) {
  {
    // The inner block destroys the first controller before the second is built, so what the second
    // shows can only have come through the stored settings and the keychain.
    const auto first = make();
    first->codecPopup->setCurrentIndex(1);
    first->regionXField->setText("33");
    first->cursorToggle->setChecked(true);
    first->inputToggle->setChecked(false);
    first->gamepadProfilePopup->setCurrentIndex(4);
    first->emulatorToggle->setChecked(false);
    first->destinationAddress = "10.0.0.9";
    first->codeField->setStringValue("QR78");
    first->streamEnginePopup->setCurrentIndex(1);
    first->persistSettings(true);
  }
  const auto second = make();
  EXPECT_EQ(second->codecPopup->currentIndex(), 1);
  EXPECT_EQ(second->regionXField->text(), "33");
  EXPECT_TRUE(second->cursorToggle->isChecked());
  EXPECT_FALSE(second->inputToggle->isChecked());
  EXPECT_EQ(second->gamepadProfilePopup->currentIndex(), 4);
  EXPECT_EQ(second->destinationAddress, "10.0.0.9");
  EXPECT_EQ(second->codeField->stringValue(), "QR78");
  EXPECT_EQ(second->streamEnginePopup->currentIndex(), 1);
  // The restored engine choice must match the stored one, so opening a window does not by itself
  // create a draft to apply.
  EXPECT_FALSE(second->engineDraftChanged());
}

}  // namespace
}  // namespace zyl::host
