/*
 * Exercises the settings draft against a recording port, then the small rules for reset, footer,
 * updates card and permission texts. A draft compares edited values with saved ones and also asks
 * the port about the player and host. Applying walks the port's effects in a fixed order and stops
 * at the first failure, keeping what was already saved. The Fake logs those effects, so tests can
 * check both the final state and the order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "stream-player/shell/rules/settings_draft.hpp"

namespace zyl::player {
namespace {

// A recording stand-in for every effect of applying or discarding.
struct Fake {
  bool review = false;
  bool automatic = false;
  bool playerDiffers = false;
  bool playerSaves = true;
  bool flushes = true;
  std::string storedAppearance = "system";
  std::string loginRefusal;  // non-empty: the registration throws this
  bool hostDraft = false;
  std::string language = "auto";
  std::vector<std::string> log;
  // Kept apart from log, so comparisons of the effect order don't include error texts.
  std::vector<std::string> errors;

  // The lambdas hold a pointer to this Fake, so it must outlive the draft and stay where it is;
  // the tests declare it first.
  SettingsDraftPort port() {
    SettingsDraftPort made;
    // Copied when the port is made, so review must be set before calling port(). The other
    // switches are read at the time of each call.
    made.review = review;
    made.updaterAutomatic = [this] { return automatic; };
    made.setUpdaterAutomatic = [this](bool on) {
      log.push_back("automatic");
      automatic = on;
    };
    made.playerDiffers = [this] { return playerDiffers; };
    made.savePlayer = [this] {
      log.push_back("savePlayer");
      // A successful save ends the difference; a refused one leaves it, so the draft stays open.
      if (playerSaves) playerDiffers = false;
      return playerSaves;
    };
    made.discardPlayer = [this] {
      log.push_back("discardPlayer");
      playerDiffers = false;
    };
    made.storeAppearance = [this](const std::string& value) {
      log.push_back("storeAppearance");
      // A failed flush keeps the old value, which lets a test tell a tried write from a stored
      // one.
      if (flushes) storedAppearance = value;
      return flushes;
    };
    made.setLoginItem = [this](bool on) {
      log.push_back(on ? "register" : "unregister");
      // The attempt is logged before the throw, so a refused registration still shows in the log.
      if (!loginRefusal.empty()) throw std::runtime_error(loginRefusal);
    };
    made.setLanguage = [this](const std::string& value) {
      log.push_back("setLanguage");
      // An unknown code is refused by returning false and leaves the language alone, unlike the
      // login item, which reports refusal by throwing.
      if (value != "auto" && value != "id" && value != "en") return false;
      language = value;
      return true;
    };
    made.hostHasDraft = [this] { return hostDraft; };
    made.resolveHost = [this](bool apply) {
      log.push_back(apply ? "resolveHost(true)" : "resolveHost(false)");
      // Cleared for applying and discarding alike; only the logged argument tells the two apart.
      hostDraft = false;
    };
    made.readStartupStatus = [this] { log.push_back("readStartupStatus"); };
    made.applyAppearance = [this] { log.push_back("applyAppearance"); };
    made.showError = [this](const std::string& text) { errors.push_back(text); };
    made.announce = [this] { log.push_back("announce"); };
    return made;
  }
};

struct DraftCase {
  const char* name;
  // Takes both objects because the shell's own pairs live in the draft's values, while player and
  // host drafts are reported by the port.
  std::function<void(ShellDraftValues&, Fake&)> change;
};

TEST(SettingsDraftTest, EachPairAloneIsADraft) {
  const std::vector<DraftCase> cases = {
      {"language", [](ShellDraftValues& v, Fake&) { v.language = "en"; }},
      {"appearance", [](ShellDraftValues& v, Fake&) { v.appearance = "dark"; }},
      {"startup", [](ShellDraftValues& v, Fake&) { v.startup = true; }},
      {"automatic updates", [](ShellDraftValues& v, Fake&) { v.automaticUpdates = true; }},
      {"player draft", [](ShellDraftValues&, Fake& f) { f.playerDiffers = true; }},
      {"host draft", [](ShellDraftValues&, Fake& f) { f.hostDraft = true; }},
  };
  Fake plain;
  EXPECT_FALSE(SettingsDraft(plain.port()).hasDraft());
  for (const auto& row : cases) {
    // A new Fake for each row, so a change from an earlier row can't be what makes hasDraft true.
    Fake fake;
    SettingsDraft draft(fake.port());
    row.change(draft.values, fake);
    EXPECT_TRUE(draft.hasDraft()) << row.name;
  }
}

TEST(SettingsDraftTest, AppliesEveryPairInOrder) {
  Fake fake;
  fake.playerDiffers = true;
  fake.hostDraft = true;
  SettingsDraft draft(fake.port());
  draft.values.appearance = "dark";
  draft.values.automaticUpdates = true;
  draft.values.startup = true;
  draft.values.language = "en";
  EXPECT_TRUE(draft.apply());
  // The player is saved first and the host resolved after the shell's own values. The status is
  // read again before the appearance is applied, and announce comes last, once everything is in
  // place.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"savePlayer", "storeAppearance", "automatic", "register",
                                                "setLanguage", "resolveHost(true)", "readStartupStatus",
                                                "applyAppearance", "announce"}));
  // Holds because the saved values caught up with the edited ones and both the player and host
  // drafts were cleared.
  EXPECT_FALSE(draft.hasDraft());
  EXPECT_EQ(fake.storedAppearance, "dark");
  EXPECT_EQ(fake.language, "en");
  EXPECT_TRUE(fake.errors.empty());
}

TEST(SettingsDraftTest, FailedFlushKeepsThePlayersSaveAndStops) {
  Fake fake;
  fake.playerDiffers = true;
  fake.flushes = false;
  SettingsDraft draft(fake.port());
  draft.values.appearance = "light";
  draft.values.language = "en";
  EXPECT_FALSE(draft.apply());
  // The player's save came before the failed flush and is not rolled back.
  EXPECT_FALSE(fake.playerDiffers);
  EXPECT_EQ(fake.storedAppearance, "system");
  EXPECT_EQ(draft.values.savedAppearance, "system");
  // The language comes after the appearance in the order, so it was never reached and remains part
  // of the draft.
  EXPECT_EQ(draft.values.savedLanguage, "auto");
  EXPECT_EQ(fake.errors, std::vector<std::string>{std::string(kSettingsWriteFailed)});
  // The startup status is read again on failure too, but neither applyAppearance nor announce
  // follows.
  EXPECT_EQ(fake.log.back(), "readStartupStatus");
  EXPECT_TRUE(draft.hasDraft());
}

TEST(SettingsDraftTest, RefusedPlayerSaveWritesNothingOfTheShell) {
  Fake fake;
  fake.playerDiffers = true;
  fake.playerSaves = false;
  SettingsDraft draft(fake.port());
  draft.values.appearance = "dark";
  draft.values.automaticUpdates = true;
  EXPECT_FALSE(draft.apply());
  // Because the player goes first, its refusal leaves the appearance and the updater untouched
  // even though both were edited.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"savePlayer", "readStartupStatus"}));
  EXPECT_FALSE(fake.automatic);
  EXPECT_EQ(fake.errors.size(), 1U);
}

TEST(SettingsDraftTest, RefusedRegistrationKeepsTheStartupDraft) {
  Fake fake;
  fake.loginRefusal = "Not a directory";
  SettingsDraft draft(fake.port());
  draft.values.appearance = "dark";
  draft.values.startup = true;
  EXPECT_FALSE(draft.apply());
  // Applying isn't all or nothing: the appearance was saved before the registration threw, and
  // only startup stays pending.
  EXPECT_EQ(draft.values.savedAppearance, "dark");
  EXPECT_FALSE(draft.values.savedStartup);
  EXPECT_TRUE(draft.hasDraft());
  // The exception's own text is shown, where a write failure shows the fixed message.
  EXPECT_EQ(fake.errors, std::vector<std::string>{"Not a directory"});
}

TEST(SettingsDraftTest, UnknownLanguageIsAWriteFailure) {
  Fake fake;
  SettingsDraft draft(fake.port());
  draft.values.language = "xx";
  EXPECT_FALSE(draft.apply());
  EXPECT_EQ(draft.values.savedLanguage, "auto");
  EXPECT_EQ(fake.errors, std::vector<std::string>{std::string(kSettingsWriteFailed)});
}

TEST(SettingsDraftTest, ReviewWritesNeitherDefaultsNorLoginItem) {
  Fake fake;
  fake.review = true;
  SettingsDraft draft(fake.port());
  draft.values.appearance = "dark";
  draft.values.startup = true;
  EXPECT_TRUE(draft.apply());
  EXPECT_EQ(fake.storedAppearance, "system");
  // In review the saved values still move on in memory, so the draft counts as applied while the
  // stored appearance stays "system".
  EXPECT_EQ(draft.values.savedAppearance, "dark");
  EXPECT_TRUE(draft.values.savedStartup);
  for (const auto& step : fake.log) EXPECT_NE(step, "register");
}

TEST(SettingsDraftTest, AlertAnswers) {
  struct Case {
    int response;
    bool completes;
    bool applied;
    bool discarded;
  };
  // 1001 applies and 1002 discards; 999 and 1000 do neither, so the draft stays open and the
  // completion isn't called.
  for (const auto& row : std::vector<Case>{{1000, false, false, false},
                                           {999, false, false, false},
                                           {1001, true, true, false},
                                           {1002, true, false, true}}) {
    Fake fake;
    fake.automatic = true;
    fake.playerDiffers = true;
    fake.hostDraft = true;
    SettingsDraft draft(fake.port());
    // Edited and saved values alternate: language, appearance, startup. The last one is the
    // automatic updates edit, whose counterpart is the updater's own state, true here; discarding
    // therefore brings it back to true.
    draft.values = {"en", "id", "dark", "light", true, false, false};
    bool completed = false;
    std::vector<std::string> atCompletion;
    draft.answer(row.response, [&] {
      completed = true;
      // Copies the log at the moment of completion, which proves that every discard effect ran
      // before the callback.
      atCompletion = fake.log;
    });
    EXPECT_EQ(completed, row.completes) << row.response;
    EXPECT_EQ(draft.values.savedLanguage == "en", row.applied) << row.response;
    if (row.discarded) {
      EXPECT_EQ(draft.values, (ShellDraftValues{"id", "id", "light", "light", false, false, true}));
      EXPECT_FALSE(draft.hasDraft());
      EXPECT_EQ(atCompletion,
                (std::vector<std::string>{"discardPlayer", "resolveHost(false)", "applyAppearance", "announce"}));
    }
    if (!row.completes) {
      EXPECT_TRUE(draft.hasDraft()) << row.response;
    }
  }
}

TEST(SettingsDraftTest, FailedApplyAnswerDoesNotComplete) {
  Fake fake;
  fake.flushes = false;
  SettingsDraft draft(fake.port());
  draft.values.appearance = "dark";
  bool completed = false;
  // Answering apply is not enough: the completion waits for apply to succeed, so a caller can't
  // move on past unsaved changes.
  draft.answer(1001, [&] { completed = true; });
  EXPECT_FALSE(completed);
  EXPECT_EQ(fake.errors.size(), 1U);
}

TEST(SettingsDraftTest, ResetBySection) {
  EXPECT_EQ(settingsReset("Host"), SettingsReset::host);
  EXPECT_EQ(settingsReset("Player"), SettingsReset::player);
  // "Umum" has nothing to reset here and gives the same answer as an unknown word.
  EXPECT_EQ(settingsReset("Umum"), SettingsReset::none);
  EXPECT_EQ(settingsReset("x"), SettingsReset::none);
}

TEST(SettingsFooterTest, States) {
  struct Case {
    const char* name;
    bool hasDraft;
    const char* section;
    bool playerDiffers;
    std::optional<bool> blocking;
    bool stopping;
    SharedFooterState wanted;
  };
  // The wanted flags follow section, draft and stopping in turn. The first is false for "Umum";
  // the second needs a draft and is withheld by a blocking issue only if the player's values
  // differ; the third falls when stopping, which leaves the other two as they were.
  const std::vector<Case> cases = {
      {"no draft", false, "Host", false, {}, false, {"Perubahan tersimpan", true, false, true}},
      {"appearance changed", true, "Umum", false, {}, false, {"Perubahan belum diterapkan", false, true, true}},
      {"blocking issue", true, "Player", true, true, false, {"Perubahan belum diterapkan", true, false, true}},
      {"non-blocking issue", true, "Player", true, false, false, {"Perubahan belum diterapkan", true, true, true}},
      {"issue, player unchanged", true, "Player", false, true, false, {"Perubahan belum diterapkan", true, true, true}},
      {"stopping", true, "Host", false, {}, true, {"Perubahan belum diterapkan", true, true, false}},
  };
  for (const auto& row : cases)
    EXPECT_EQ(sharedFooterState(row.hasDraft, row.section, row.playerDiffers, row.blocking, row.stopping),
              row.wanted)
        << row.name;
}

// Two keys return patterns with placeholders to fill; others come back unchanged, so a test can
// see which key was looked up.
std::string catalog(std::string_view key) {
  if (key == "desktop_update_downloading") return "Mengunduh {version}: {percent}%";
  if (key == "desktop_update_ready") return "Versi {version} siap";
  return std::string(key);
}

TEST(UpdatesCardTest, Values) {
  // The fifth value marks work under way and disables checking; version and percent replace the
  // placeholders, giving "1.4.0" and "37%".
  const auto downloading = updatesCardValues({"downloading", "1.4.0", 37, "", true, "desktop_update_downloading"}, catalog);
  EXPECT_EQ(downloading.message, "Mengunduh 1.4.0: 37%");
  EXPECT_EQ(downloading.progress, 37);
  EXPECT_FALSE(downloading.actionKey);
  EXPECT_FALSE(downloading.checkEnabled);

  const auto ready = updatesCardValues({"ready", "1.4.0", 100, "", false, "desktop_update_ready"}, catalog);
  EXPECT_EQ(ready.message, "Versi 1.4.0 siap");
  EXPECT_EQ(ready.actionKey, "desktop_update_install");
  EXPECT_TRUE(ready.actionEnabled);
  // Progress belongs to the downloading state: at ready it is absent although the percent is 100.
  EXPECT_FALSE(ready.progress);

  const auto available = updatesCardValues({"available", "1.4.0", 0, "", false, "x"}, catalog);
  EXPECT_EQ(available.actionKey, "desktop_update_download");

  const auto error = updatesCardValues({"error", "", 0, "network", false, "desktop_update_error"}, catalog);
  EXPECT_EQ(error.checkKey, "desktop_update_retry");
  EXPECT_TRUE(error.checkEnabled);

  // Same state as the network error, but with helper_missing a new check stays disabled, so the
  // error code matters as well as the state.
  const auto missing = updatesCardValues({"error", "", 0, "helper_missing", false, "desktop_update_unavailable"}, catalog);
  EXPECT_FALSE(missing.checkEnabled);
  EXPECT_EQ(missing.message, "desktop_update_unavailable");

  // The added last value is the review flag, which disables both buttons even though the update is
  // ready.
  const auto review = updatesCardValues({"ready", "1.4.0", 100, "", false, "desktop_update_ready", true}, catalog);
  EXPECT_FALSE(review.checkEnabled);
  EXPECT_FALSE(review.actionEnabled);
  EXPECT_EQ(updatesCardValues({"idle", "", 0, "", false, "x"}, catalog).checkKey, "desktop_update_check");
}

TEST(PermissionStatusTest, Rows) {
  EXPECT_EQ(screenPermissionStatus(true, false), "Diizinkan");
  // Either argument alone is enough for "Diizinkan". When both are false the text says unknown
  // rather than denied.
  EXPECT_EQ(screenPermissionStatus(false, true), "Diizinkan");
  EXPECT_EQ(screenPermissionStatus(false, false), "Belum diketahui");
  EXPECT_EQ(inputPermissionStatus(true), "Diizinkan");
  EXPECT_EQ(inputPermissionStatus(false), "Belum diketahui");
}

}  // namespace
}  // namespace zyl::player
