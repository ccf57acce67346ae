// The shared settings draft on the workspace, over the scripted host
// service: what apply writes and where it stops, the settings window's
// close question and its three answers, and reset by section.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <string>

#include "stream-player/shell/rules/settings_draft.hpp"
#include "stream-player/shell/tests/settings_fixture.hpp"

namespace zyl::player::test {
namespace {

using SettingsDraftOnWorkspace = SettingsWorkspaceTest;

// The standard defaults' file becomes a folder that holds something, so no
// write of it can land.
void breakWrites(const platform::UserDefaults& defaults) {
  // Removing a file that does not exist is no error, so this works before the first write as well.
  std::filesystem::remove(defaults.file());
  // The child keeps the folder from being empty, so neither opening the path for writing nor
  // renaming a file over it can succeed.
  std::filesystem::create_directories(defaults.file() / "kept");
}

// Apply saves the player's draft before it flushes the defaults, so the player's part survives the
// failure. The saved appearance returns to "system" while the control keeps "dark"; that
// difference is what still counts as a draft.
TEST_F(SettingsDraftOnWorkspace, AFailingDefaultsFlushKeepsThePlayersSaveAndPutsTheAppearanceBack) {
  make();
  changePlayerDraft();
  app->setAppearance("dark");
  ASSERT_TRUE(app->hasDraft());
  // Done after the workspace is made, so that only the writes of apply meet the folder.
  breakWrites(standard);

  EXPECT_FALSE(app->applySettings());
  EXPECT_TRUE(playerSaved());
  EXPECT_EQ(app->savedAppearance, "system");
  EXPECT_EQ(*app->appearance.current(), "dark");
  EXPECT_FALSE(standard.object("appearance"));
  EXPECT_TRUE(app->hasDraft());
  auto* error = shownAlert("settingsErrorAlert");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->parentWidget(), app->settingsWindow);
  EXPECT_EQ(error->text(), "Pengaturan tidak dapat disimpan.");
}

// The player's rules are checked before the shell writes anything. Appearance and start at login
// are changed as well, so that a write or registration made too early would show up in the checks.
TEST_F(SettingsDraftOnWorkspace, ABlockingStreamingIssueFailsBeforeAnyShellWrite) {
  make();
  PlayerPreferences draft = *app->player->draft.current();
  draft.streaming.fps = 45;  // no offered frame rate
  app->player->setDraft(draft);
  // Makes sure the chosen rate really blocks; otherwise the failure below could have another
  // cause.
  ASSERT_TRUE(app->player->streamingPreferenceIssue() && app->player->streamingPreferenceIssue()->blocking);
  app->setAppearance("light");
  app->setStartup(true);

  EXPECT_FALSE(app->applySettings());
  EXPECT_FALSE(playerSaved());
  EXPECT_FALSE(standard.object("appearance"));
  EXPECT_EQ(app->savedAppearance, "system");
  EXPECT_TRUE(registrations.empty());
  EXPECT_NE(shownAlert("settingsErrorAlert"), nullptr);
}

TEST_F(SettingsDraftOnWorkspace, ApplyWritesEachPairAndSettlesTheDraft) {
  make();
  changePlayerDraft();
  app->setAppearance("dark");
  app->setStartup(true);
  app->setLanguage("en");
  // The fixture's registration only records the request and does not change this reading, so the
  // test sets what the status shows after apply.
  loginItem = LoginItemReading::enabled;  // what the system then reports

  EXPECT_TRUE(app->applySettings());
  EXPECT_FALSE(app->hasDraft());
  EXPECT_TRUE(playerSaved());
  // Opens the defaults a second time from their folder, instead of asking the object the workspace
  // was given.
  EXPECT_EQ(platform::UserDefaults("standard", standardFolder.path()).string("appearance"), "dark");
  // Exactly one registration, switched on: a repeated call would make the list longer.
  EXPECT_EQ(registrations, std::vector<bool>{true});
  EXPECT_EQ(host::ZYLHostRole::language(), "en");
  EXPECT_EQ(app->savedLanguage, "en");
  EXPECT_TRUE(app->savedStartup);
  EXPECT_EQ(*app->startupStatus.current(), "Aktif");
  EXPECT_EQ(shownAlert("settingsErrorAlert"), nullptr);
}

// Appearance is applied before language. An unknown code therefore leaves "dark" saved and the
// language as it was, and the pending "xx" keeps the draft open.
TEST_F(SettingsDraftOnWorkspace, AnUnknownLanguageIsTheWriteFailureAndKeepsTheEarlierPairsApplied) {
  make();
  const std::string before = app->savedLanguage;
  app->setAppearance("dark");
  app->setLanguage("xx");
  EXPECT_FALSE(app->applySettings());
  EXPECT_EQ(app->savedAppearance, "dark");
  EXPECT_EQ(app->savedLanguage, before);
  EXPECT_EQ(host::ZYLHostRole::language(), before);
  EXPECT_TRUE(app->hasDraft());
  ASSERT_NE(shownAlert("settingsErrorAlert"), nullptr);
  EXPECT_EQ(shownAlert("settingsErrorAlert")->text(), "Pengaturan tidak dapat disimpan.");
}

TEST_F(SettingsDraftOnWorkspace, ARefusedRegistrationLeavesStartAtLoginUnapplied) {
  // The replacement has to be in place before `make`, because the workspace takes its dependencies
  // when it is created.
  auto made = dependencies();
  made.registerLoginItem = [](bool) { throw platform::LoginItemError("Folder autostart tidak dapat ditulis"); };
  make(std::move(made));
  app->setStartup(true);
  EXPECT_FALSE(app->applySettings());
  EXPECT_FALSE(app->savedStartup);
  EXPECT_TRUE(app->hasDraft());
  // `loginItem` still reads as not registered, and the status shows that reading, not the wish.
  EXPECT_EQ(*app->startupStatus.current(), "Tidak terdaftar");
  ASSERT_NE(shownAlert("settingsErrorAlert"), nullptr);
  // The thrown error's own text reaches the alert, unlike the general message that a failed write
  // gives.
  EXPECT_EQ(shownAlert("settingsErrorAlert")->text(), "Folder autostart tidak dapat ditulis");
}

TEST_F(SettingsDraftOnWorkspace, ClosingTheSettingsWindowAsksOnlyWithADraftAndHidesAfterApplyOrDiscard) {
  // One row per round: "Batal" keeps window and draft, while "Terapkan" and "Buang perubahan" both
  // hide the window and end the draft.
  const struct {
    const char* answer;  // none: no draft
    bool hidden;
    bool draftAfter;
  } cases[] = {{nullptr, true, false}, {"Batal", false, true}, {"Terapkan", true, false},
               {"Buang perubahan", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "no draft");
    // The "Terapkan" round stores "dark". Without this removal the last round would start from it,
    // and discarding could not lead back to "system".
    standard.remove("appearance");
    standard.synchronize();
    // The same round records a registration, which would break the last round's check for an empty
    // list.
    registrations.clear();
    make();
    // Read anew in each round, as the value that discarding has to restore.
    const std::string language = app->savedLanguage;
    app->showSettings(std::string(kGeneralSection));
    ASSERT_TRUE(settle([&] { return app->settingsWindow->isVisible(); }));
    if (c.answer) {
      changePlayerDraft();
      app->setAppearance("dark");
      app->setLanguage("en");
      app->setStartup(true);
    }
    app->settingsWindow->close();
    if (c.answer) {
      auto* question = shownAlert("applySettingsAlert");
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->parentWidget(), app->settingsWindow);
      EXPECT_EQ(question->text(), "Terapkan perubahan Pengaturan?");
      EXPECT_TRUE(app->settingsWindow->isVisible());
      // A second close while the question shows asks nothing more.
      app->settingsWindow->close();
      EXPECT_EQ(app->settingsWindow->findChildren<QMessageBox*>().size(), 1u);
      press(*question, c.answer);
    }
    EXPECT_EQ(app->settingsWindow->isHidden(), c.hidden);
    EXPECT_EQ(app->hasDraft(), c.draftAfter);
    // Applying and discarding look alike from outside. Here the controls must be back at their
    // saved values with nothing registered.
    if (c.answer && std::string(c.answer) == "Buang perubahan") {
      EXPECT_EQ(*app->appearance.current(), "system");
      EXPECT_EQ(*app->language.current(), language);
      EXPECT_FALSE(*app->startup.current());
      EXPECT_TRUE(playerSaved());
      EXPECT_FALSE(app->player->preferences.current()->statistics);
      EXPECT_TRUE(registrations.empty());
    }
    // Repeats the fixture's teardown within the loop. The language belongs to the process, so
    // after "Terapkan" chose English the next round's Indonesian question would not match.
    app.reset();
    settle([] { return false; });
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  }
}

// The general section resets without asking and the player's asks first, so the same call has to
// be told apart by the section on show.
TEST_F(SettingsDraftOnWorkspace, ResetActsOnTheSectionShown) {
  make();
  app->showSettings(std::string(kGeneralSection));
  ASSERT_TRUE(settle([&] { return app->settingsWindow->isVisible(); }));
  app->resetCategory();
  // Gives a late question time to appear before its absence is checked.
  settle([] { return false; });
  EXPECT_TRUE(app->settingsWindow->findChildren<QMessageBox*>().empty());

  // The player's section asks its own question before resetting.
  app->showSettings(std::string(kPlayerRole));
  app->resetCategory();
  EXPECT_TRUE(settle([&] {
    // Matches by visibility and the start of the text, so the rest of the question's wording does
    // not matter.
    for (auto* box : app->settingsWindow->findChildren<QMessageBox*>()) {
      if (box->isVisible() && box->text().startsWith("Reset kategori")) return true;
    }
    return false;
  }));
}

}  // namespace
}  // namespace zyl::player::test
