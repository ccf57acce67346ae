// The settings window's general page, its updates card over a real update
// client (the helper's files in a folder of the test's own) and the shared
// footer, in the unified workspace on the test's own Xvfb; the login item
// through a real autostart folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/login_item.hpp"
#include "stream-player/shell/common_settings_view.hpp"
#include "stream-player/shell/desktop_updates_card.hpp"
#include "stream-player/shell/shared_settings_footer.hpp"
#include "stream-player/shell/tests/settings_fixture.hpp"
#include "stream-player/shell/unified_root.hpp"
#include "stream-player/update/desktop_updater.hpp"

namespace zyl::player::test {
namespace {

// Expected texts go through the catalog, so a comparison holds in whichever language is selected.
std::string copyOf(std::string_view text) { return host::ZYLHostRole::localizedCopy(text); }

// Creates missing parent folders and replaces the whole file, so a case does not inherit text from
// an earlier one.
void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives the fixture's workspace an update client whose files lie in a temporary folder. Tests
// steer the client by writing `state.tsv` before open(), and release the workspace with
// app.reset() before opening another.
class CommonSettingsTest : public SettingsWorkspaceTest {
 protected:
  CommonSettingsTest() {
    locations.cache = updates.path() / "cache";
    locations.preferences = updates.path() / "support" / "automatic-updates";
    locations.bundle = updates.path() / "bundle";
    locations.helper = locations.bundle / "lib" / "zyl-update-helper";
    std::filesystem::create_directories(locations.cache);
    std::filesystem::permissions(locations.cache, std::filesystem::perms(0700));
    // Present and runnable; no test here starts it.
    writeFile(locations.helper, "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(locations.helper, std::filesystem::perms(0755));
  }

  // The workspace with an update client over the test's folder, its
  // settings window showing the general page.
  void open(bool review = false, UnifiedWorkspace::Dependencies made = {}) {
    // Default dependencies have no host factory and are replaced by the fixture's. A test that
    // passes its own therefore starts from dependencies(); the updater is set here in both cases.
    if (!made.makeHost) made = dependencies();
    // `locations` is read when the workspace asks for its updater, so files and paths must be
    // ready before open().
    made.makeUpdater = [this](bool inReview) { return DesktopUpdater::create(inReview, "1.3.9", locations); };
    make(std::move(made), review);
    app->showSettings(std::string(kGeneralSection));
    // A failed ASSERT leaves open() but not the test that called it.
    ASSERT_TRUE(settle([&] { return page() != nullptr && app->settingsWindow->isVisible(); }));
  }
  UnifiedRoot* root() const { return qobject_cast<UnifiedRoot*>(app->settingsWindow->centralWidget()); }
  // Looked up anew at each call, because the root's content changes with the section. It is null
  // while the window shows another section's view, hence the check in refreshViews().
  CommonSettingsView* page() const { return root() ? qobject_cast<CommonSettingsView*>(root()->content()) : nullptr; }
  SharedSettingsFooter* footer() const { return qobject_cast<SharedSettingsFooter*>(root()->footer); }
  DesktopUpdatesCard* card() const { return page()->updates(); }
  // Waits until the client shows `status`.
  bool updaterShows(const std::string& status) {
    // The status alone may be passing: the client must also report that it has settled.
    return settle([&] { return app->updater->state().current()->status == status && app->updater->settled(); });
  }
  void refreshViews() {
    // The condition never holds, so settle() ends by giving up, and work already queued gets its
    // turn meanwhile.
    settle([] { return false; });
    if (page()) page()->refresh();
    footer()->refresh();
  }
  void choose(QComboBox& box, const char* value) {
    box.setCurrentIndex(box.findData(value));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a person's choice, so the
    // signal is sent by hand.
    Q_EMIT box.activated(box.currentIndex());
  }

  zyl::test::TempFolder updates;
  UpdateLocations locations;
};

// Walks one workspace through its states in order: nothing to apply, an appearance draft, a
// blocking player draft on top, the sections, then a stop. Later steps rely on the appearance
// draft still being there.
TEST_F(CommonSettingsTest, TheFooterFollowsTheDraftTheSectionAndTheStop) {
  open();
  auto& bar = *footer();
  EXPECT_EQ(bar.height(), kSettingsFooterHeight);
  EXPECT_EQ(bar.state->text(), "Perubahan tersimpan");
  EXPECT_FALSE(bar.applyButton->isEnabled());
  // isHidden() tells whether the button itself was hidden, whatever its parents' state.
  EXPECT_TRUE(bar.resetButton->isHidden()) << "no reset in Umum";

  choose(*page()->appearance(), "dark");
  ASSERT_TRUE(settle([&] { return bar.applyButton->isEnabled(); }));
  EXPECT_EQ(bar.state->text(), "Perubahan belum diterapkan");

  // A blocking streaming issue of the player's draft keeps apply off.
  PlayerPreferences draft = *app->player->draft.current();
  // 45 frames per second is the value that raises the blocking issue here. The text still says
  // unapplied, since a draft exists; it just cannot be applied.
  draft.streaming.fps = 45;
  app->player->setDraft(draft);
  ASSERT_TRUE(settle([&] { return !bar.applyButton->isEnabled(); }));
  EXPECT_EQ(bar.state->text(), "Perubahan belum diterapkan");
  // Restoring the saved preferences removes the player's part of the draft. The appearance change
  // remains, so apply comes back on.
  app->player->setDraft(*app->player->preferences.current());
  ASSERT_TRUE(settle([&] { return bar.applyButton->isEnabled(); }));

  for (const char* section : {"Host", "Player"}) {
    app->setSection(section);
    refreshViews();
    EXPECT_FALSE(footer()->resetButton->isHidden()) << section;
  }
  app->setSection(std::string(kGeneralSection));
  // The whole bar goes off, so the check is on the footer and not on one of its buttons.
  app->setStopping(true);
  refreshViews();
  EXPECT_FALSE(footer()->isEnabled());
}

TEST_F(CommonSettingsTest, ANonBlockingStreamingIssueLeavesApplyOn) {
  open(true);
  PlayerPreferences draft = *app->player->draft.current();
  draft.streaming.resolution = "1920x1080";
  draft.streaming.fps = 60;
  draft.streaming.codec = "h264";
  // At 1920x1080, 60 frames and h264, a limit of 10 gives an issue that does not block.
  draft.streaming.bitrateLimitMbps = 10;  // below the standard profile
  app->player->setDraft(draft);
  const auto issue = app->player->streamingPreferenceIssue();
  // Checks the premise: without an issue, or with a blocking one, the rest would prove something
  // else.
  ASSERT_TRUE(issue && !issue->blocking);
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  EXPECT_TRUE(playerSaved());
  ASSERT_TRUE(settle([&] { return footer()->state->text() == "Perubahan tersimpan"; }));
}

TEST_F(CommonSettingsTest, EscapeClosesThroughTheCloseRuleAndReturnApplies) {
  open();
  app->settingsWindow->activateWindow();
  // The footer's keys are window shortcuts, which work only while their window is active.
  ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == app->settingsWindow; }));
  choose(*page()->appearance(), "light");
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  // The key goes to the window and not to the button, so the shortcut itself is tested.
  QTest::keyClick(app->settingsWindow, Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return !app->hasDraft(); }));
  EXPECT_EQ(app->savedAppearance, "light");

  // Return has applied the draft by now, so the close rule has nothing to ask about and the window
  // hides at once.
  QTest::keyClick(app->settingsWindow, Qt::Key_Escape);
  EXPECT_TRUE(settle([&] { return app->settingsWindow->isHidden(); }));
}

TEST_F(CommonSettingsTest, TheUpdatesCardFollowsTheClient) {
  // The last two rows both show "error" but differ in what can be done: after a network error the
  // retry is enabled, while without a helper it is disabled and the message says unavailable.
  const struct {
    const char* name;
    std::string stateFile;
    bool helper;
    const char* status;
    const char* checkKey;
    bool checkEnabled;
    const char* messageKey;
    const char* action;  // none: no action button
  } cases[] = {
      {"ready", "status\tready\nversion\t1.4.0\n", true, "ready", "desktop_update_check", true,
       "desktop_update_ready", "install"},
      {"available", "status\tavailable\nversion\t1.4.0\n", true, "available", "desktop_update_check", true,
       "desktop_update_available", "download"},
      {"error", "status\terror\nerror\tnetwork\n", true, "error", "desktop_update_retry", true,
       "desktop_update_error", nullptr},
      {"helper missing", "", false, "error", "desktop_update_retry", false, "desktop_update_unavailable", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's state; an empty `stateFile` then means the client starts without
    // one.
    std::filesystem::remove(locations.cache / "state.tsv");
    if (!c.stateFile.empty()) writeFile(locations.cache / "state.tsv", c.stateFile);
    // The loop does not put the helper back, so the row without it has to stay last.
    if (!c.helper) std::filesystem::remove(locations.helper);
    open();
    ASSERT_TRUE(updaterShows(c.status)) << app->updater->state().current()->status;
    // The card follows on a later turn of the main queue.
    ASSERT_TRUE(settle([&] {
      return card()->checkButton->text() == QString::fromStdString(copyOf(c.checkKey)) &&
             card()->actionButton->isHidden() == (c.action == nullptr);
    }));
    EXPECT_EQ(card()->checkButton->isEnabled(), c.checkEnabled);
    EXPECT_EQ(app->updater->messageKey(), c.messageKey);
    // Rows with an action have a version filled into their message, so the raw catalog text is
    // compared only for the others.
    if (!c.action) {
      EXPECT_EQ(card()->message->text().toStdString(), copyOf(c.messageKey));
    }
    EXPECT_FALSE(card()->message->text().contains("{version}"));
    EXPECT_TRUE(card()->progress->isHidden());
    EXPECT_EQ(card()->actionButton->isHidden(), c.action == nullptr);
    if (c.action) {
      EXPECT_EQ(card()->actionButton->objectName(), c.action);
    }
    if (std::string(c.name) == "ready") {
      EXPECT_TRUE(card()->message->text().contains("1.4.0"));
    }
    EXPECT_EQ(card()->installed->text().toStdString(), copyOf("desktop_update_installed") + ": 1.3.9");
    // The workspace goes before the next row changes the files its updater was made with.
    app.reset();
    settle([] { return false; });
  }
  // The retry's English text.
  host::HostLocalization::select(host::HostLanguagePreference::english);
  // The last row left neither a state file nor a helper, so both are written again before the
  // English check.
  writeFile(locations.cache / "state.tsv", "status\terror\nerror\tnetwork\n");
  writeFile(locations.helper, "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(locations.helper, std::filesystem::perms(0755));
  open();
  ASSERT_TRUE(updaterShows("error"));
  EXPECT_TRUE(settle([&] { return card()->checkButton->text() == "Try Again"; }));
}

TEST_F(CommonSettingsTest, TheDownloadShowsItsPercentOnTheBar) {
  writeFile(locations.cache / "state.tsv", "status\tdownloading\nversion\t1.4.0\n");
  writeFile(locations.cache / "feed.tsv", "version\t1.4.0\nbytes\t100\n");
  // The percentage comes from the part file's size against the feed's: 37 bytes of 100 make 37.
  writeFile(locations.cache / "package.part", std::string(37, 'x'));
  open();
  ASSERT_TRUE(updaterShows("downloading"));
  // The client's number and the card's bar change at different moments, so the wait covers both.
  ASSERT_TRUE(settle([&] { return app->updater->state().current()->progress == 37 && !card()->progress->isHidden(); }));
  EXPECT_EQ(card()->progress->value(), 37);
  EXPECT_TRUE(card()->message->text().contains("37"));
  // The number alone would not show that the placeholder was replaced.
  EXPECT_FALSE(card()->message->text().contains("{percent}"));
  EXPECT_TRUE(card()->actionButton->isHidden());
}

// A click on install always records the request. What differs is whether the application quits now
// or shows the waiting text until the activity or the draft is gone.
TEST_F(CommonSettingsTest, InstallQuitsOnlyWithNothingUnappliedAndNothingRunning) {
  writeFile(locations.cache / "state.tsv", "status\tready\nversion\t1.4.0\n");
  const struct {
    const char* name;
    bool activity;
    bool draft;
    bool quits;
  } cases[] = {{"a host activity runs", true, false, false}, {"a draft", false, true, false}, {"idle", false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exits and the published activity live in the fixture and outlast app.reset(), so each row
    // clears them before opening.
    exits.clear();
    service->publish(host::HostServiceSnapshot{});
    open();
    ASSERT_TRUE(updaterShows("ready"));
    if (c.activity) {
      host::HostServiceSnapshot snapshot;
      snapshot.activity = host::HostServiceSnapshot::Activity{"6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Ruang tamu", "10.0.0.2"};
      service->publish(snapshot);
      // The snapshot reaches the host role later. A click before that would find it idle and quit.
      ASSERT_TRUE(settle([&] { return app->host->activity().has_value(); }));
    }
    // A start-at-login value that differs from the saved one is enough to make a draft.
    if (c.draft) app->setStartup(true);
    ASSERT_TRUE(settle([&] { return card()->actionButton->objectName() == "install" && card()->actionButton->isVisible(); }));
    card()->actionButton->click();
    EXPECT_TRUE(app->updater->requested());
    if (c.quits) {
      EXPECT_TRUE(settle([&] { return !exits.empty(); }));
    } else {
      EXPECT_EQ(card()->message->text().toStdString(), copyOf("desktop_update_wait"));
      // A quit could still arrive late, so the wait runs out in full before its absence is
      // checked.
      settle([] { return false; });
      EXPECT_TRUE(exits.empty());
      EXPECT_FALSE(app->quitting);
    }
    app.reset();
    settle([] { return false; });
  }
}

TEST_F(CommonSettingsTest, InReviewTheCardsButtonsAreOffAndTheScreenRowIsAllowed) {
  open(true);
  EXPECT_FALSE(card()->checkButton->isEnabled());
  // Either is accepted: the action button is hidden, or shown but disabled.
  EXPECT_FALSE(card()->actionButton->isEnabled() && card()->actionButton->isVisible());
  EXPECT_EQ(page()->screenStatus()->text(), "Diizinkan");
  EXPECT_EQ(page()->heading()->text(), "Umum");
  EXPECT_TRUE(page()->approval()->isHidden());
  EXPECT_EQ(page()->startupStatus()->text(), "Status: Tidak terdaftar");
  // Review mode's start at login follows the switch alone.
  page()->startup()->click();
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  ASSERT_TRUE(settle([&] { return page()->startupStatus()->text() == "Status: Aktif"; }));
  // No registration was recorded, so applying in review did not reach the login item.
  EXPECT_TRUE(registrations.empty());
}

TEST_F(CommonSettingsTest, TheAutomaticSwitchIsWrittenOnlyWhenApplied) {
  open();
  card()->automatic->click();
  // The click changes the workspace's value at once, while the client's setting and its file wait
  // for apply.
  EXPECT_TRUE(*app->automaticUpdates.current());
  EXPECT_FALSE(app->updater->automatic());
  EXPECT_FALSE(std::filesystem::exists(locations.preferences));
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  EXPECT_TRUE(app->updater->automatic());
  // The file holds the single character 1, without a line end.
  EXPECT_EQ(contents(locations.preferences), "1");
}

// The machine's answers as the test sets them.
struct SetPermissions final : platform::Permissions {
  bool screen = false;
  bool input = false;
  bool screenCapturePreflight() override { return screen; }
  bool accessibilityTrusted() override { return input; }
  bool microphoneAuthorized() override { return false; }
};

TEST_F(CommonSettingsTest, ThePermissionRowsFollowTheMachinesAnswers) {
  // One answer is set at a time, so rows wired to the wrong question would show up. A false answer
  // reads as unknown and not as refused.
  const struct {
    bool screen, input;
    const char* screenStatus;
    const char* inputStatus;
  } cases[] = {{false, false, "Belum diketahui", "Belum diketahui"},
               {true, false, "Diizinkan", "Belum diketahui"},
               {false, true, "Belum diketahui", "Diizinkan"}};
  for (const auto& c : cases) {
    auto permissions = std::make_shared<SetPermissions>();
    permissions->screen = c.screen;
    permissions->input = c.input;
    auto made = dependencies();
    made.permissions = permissions;
    open(false, std::move(made));
    EXPECT_EQ(page()->screenStatus()->text(), c.screenStatus) << c.screen << c.input;
    EXPECT_EQ(page()->inputStatus()->text(), c.inputStatus) << c.screen << c.input;
    app.reset();
    settle([] { return false; });
  }
  // English follows the catalog.
  host::HostLocalization::select(host::HostLanguagePreference::english);
  auto made = dependencies();
  auto permissions = std::make_shared<SetPermissions>();
  permissions->screen = true;
  made.permissions = permissions;
  open(false, std::move(made));
  EXPECT_EQ(page()->screenStatus()->text(), "Allowed");
  EXPECT_EQ(page()->inputStatus()->text(), "Unknown");
}

// The autostart entry in a folder of the test's own, for an executable
// whose path holds a space.
TEST_F(CommonSettingsTest, ApplyingStartAtLoginWritesAnEntryThatReadsBackAsOn) {
  zyl::test::TempFolder home;
  // The space in the folder name means the entry parses back to one path only if it was quoted.
  const auto executable = home.path() / "ZYL Stream" / "zyl-stream";
  writeFile(executable, "");
  const auto autostart = home.path() / "autostart";
  const platform::LoginItem item("zyl-stream", executable, autostart);
  auto made = dependencies();
  made.useLoginItem(item);
  open(false, std::move(made));
  EXPECT_EQ(page()->startupStatus()->text(), "Status: Tidak terdaftar");

  page()->startup()->click();
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  // Read through the test's own item, which looks at the same folder, right after the click.
  EXPECT_EQ(item.status(), platform::LoginItem::Status::enabled);
  EXPECT_TRUE(app->savedStartup);
  EXPECT_FALSE(app->hasDraft());
  ASSERT_TRUE(settle([&] { return page()->startupStatus()->text() == "Status: Aktif"; }));
  // The entry starts this executable as a login item.
  const auto entry = contents(item.entryPath());
  // The leading line break keeps a key that merely ends in "Exec=" from matching.
  const auto exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  // "\nExec=" is 6 characters long. Found at 10, with the next line break at 40, the value starts
  // at 16 and is 40 - 10 - 6 = 24 long. The search starts at exec + 1 to step over the key's own
  // line break.
  const auto value = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
  EXPECT_EQ(platform::desktopExecArguments(value),
            (std::vector<std::string>{executable.string(), "--login-item"}));

  // Turning it off removes the entry.
  page()->startup()->click();
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
  ASSERT_TRUE(settle([&] { return page()->startupStatus()->text() == "Status: Tidak terdaftar"; }));
}

// Applying can fail outside the application. The saved value must then stay, the draft must
// survive for another try, and the person must see why.
TEST_F(CommonSettingsTest, ARefusedRegistrationKeepsTheDraftAndShowsTheSystemsText) {
  zyl::test::TempFolder home;
  const auto executable = home.path() / "ZYL Stream" / "zyl-stream";
  writeFile(executable, "");
  const auto autostart = home.path() / "autostart";
  // A plain file stands where the folder belongs, so no entry can be written below it.
  writeFile(autostart, "not a folder");
  auto made = dependencies();
  made.useLoginItem(platform::LoginItem("zyl-stream", executable, autostart));
  open(false, std::move(made));
  page()->startup()->click();
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  footer()->applyButton->click();
  EXPECT_FALSE(app->savedStartup);
  EXPECT_TRUE(app->hasDraft());
  auto* error = shownAlert("settingsErrorAlert");
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->text().isEmpty());
  // The general message would hide the cause, so its absence is checked without fixing the
  // wording, which depends on the system.
  EXPECT_NE(error->text(), "Pengaturan tidak dapat disimpan.") << "the system's own text";
  EXPECT_EQ(footer()->state->text(), "Perubahan belum diterapkan");
}

// Takes each appearance in each language, then the footer with a draft. The pictures are saved and
// not compared here; the assertions cover only the states they need.
TEST_F(CommonSettingsTest, PicturesOfTheGeneralPage) {
  writeFile(locations.cache / "state.tsv", "status\tready\nversion\t1.4.0\n");
  const struct {
    const char* name;
    const char* appearance;
    host::HostLanguagePreference language;
  } cases[] = {{"common-settings-light-id", "light", host::HostLanguagePreference::indonesian},
               {"common-settings-dark-id", "dark", host::HostLanguagePreference::indonesian},
               {"common-settings-light-en", "light", host::HostLanguagePreference::english},
               {"common-settings-dark-en", "dark", host::HostLanguagePreference::english}};
  for (const auto& c : cases) {
    host::HostLocalization::select(c.language);
    // Stored before open(), so the window is already built in the row's appearance.
    standard.set("appearance", c.appearance);
    standard.synchronize();
    open();
    ASSERT_TRUE(updaterShows("ready"));
    refreshViews();
    host::test::saveScreenshot(app->settingsWindow->grab().toImage(), c.name);
    // The whole page, below the window's fold too.
    host::test::saveScreenshot(page()->scroll->widget()->grab().toImage(), std::string(c.name) + "-page");
    app.reset();
    settle([] { return false; });
  }
  // The loop ended in dark and English, so the footer's picture sets its own starting point.
  // Choosing dark over the saved light then makes the draft.
  host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  standard.set("appearance", "light");
  standard.synchronize();
  open();
  choose(*page()->appearance(), "dark");
  ASSERT_TRUE(settle([&] { return footer()->applyButton->isEnabled(); }));
  host::test::saveScreenshot(footer()->grab().toImage(), "common-settings-footer-draft");
}

}  // namespace
}  // namespace zyl::player::test
