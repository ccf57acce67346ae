#pragma once
// The settings window's shared draft without a toolkit: the shell's pairs of
// edited and applied values, whether anything is unapplied, applying it in
// one fixed order that stops at the first failure, the answer to the
// apply alert, and which reset a section means. Every outside effect goes
// through `SettingsDraftPort`, which the workspace fills and tests replace.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::player {

// The shell's own part of the draft; the roles' drafts are asked through the port.
struct ShellDraftValues {
  std::string language = "auto";
  std::string savedLanguage = "auto";
  std::string appearance = "system";
  std::string savedAppearance = "system";
  bool startup = false;
  bool savedStartup = false;
  bool automaticUpdates = false;

  friend bool operator==(const ShellDraftValues&, const ShellDraftValues&) = default;
};

struct SettingsDraftPort {
  bool review = false;
  std::function<bool()> updaterAutomatic;
  // Throws with the text to show when the flag cannot be written.
  std::function<void(bool)> setUpdaterAutomatic;
  std::function<bool()> playerDiffers;
  std::function<bool()> savePlayer;        // false: refused
  std::function<void()> discardPlayer;     // draft takes the preferences, player appearance applied
  // Stores "appearance" in the standard defaults and flushes; on a failed
  // flush puts the earlier value back (or removes the key) and answers false.
  std::function<bool(const std::string&)> storeAppearance;
  // Throws with the system's text when the registration is refused.
  std::function<void(bool)> setLoginItem;
  std::function<bool(const std::string&)> setLanguage;  // the host role's; false keeps the old one
  std::function<bool()> hostHasDraft;
  std::function<void(bool apply)> resolveHost;
  std::function<void()> readStartupStatus;
  std::function<void()> applyAppearance;
  std::function<void(const std::string&)> showError;  // a sheet of the settings window
  std::function<void()> announce;                     // both workspaces changed, toolbars refreshed
};

// The generic could-not-write failure, as a catalog text.
inline constexpr std::string_view kSettingsWriteFailed = "Pengaturan tidak dapat disimpan.";

class SettingsDraft {
 public:
  explicit SettingsDraft(SettingsDraftPort port) : port_(std::move(port)) {}

  ShellDraftValues values;

  bool hasDraft() const;
  // Applies in order; on the first failure shows it, re-reads the login
  // item and answers false, keeping what was already applied.
  bool apply();
  // The apply alert's answer: 1001 apply, 1002 discard, else nothing.
  // `completion` runs only after a discard or a successful apply.
  void answer(int response, const std::function<void()>& completion);

 private:
  bool fail(const std::string& error);
  SettingsDraftPort port_;
};

enum class SettingsReset { none, host, player };
// "Host" and "Player" reset their own; "Umum" and anything else nothing.
SettingsReset settingsReset(std::string_view section);

// The footer below every settings section.
struct SharedFooterState {
  std::string state;  // looked up by the view
  bool reset = false;
  bool apply = false;
  bool enabled = true;
  friend bool operator==(const SharedFooterState&, const SharedFooterState&) = default;
};
SharedFooterState sharedFooterState(bool hasDraft, std::string_view section, bool playerDiffers,
                                        std::optional<bool> issueBlocking, bool stopping);

// The updates card's values from the updater's state.
struct UpdatesCardInput {
  std::string status;
  std::string latest;
  int progress = 0;
  std::string error;
  bool busy = false;
  std::string messageKey;
  bool review = false;
};
struct UpdatesCardValues {
  std::string checkKey;
  bool checkEnabled = true;
  std::string message;            // looked up, placeholders filled
  std::optional<int> progress;    // the bar, only while downloading
  std::optional<std::string> actionKey;  // download or install
  bool actionEnabled = true;
};
UpdatesCardValues updatesCardValues(const UpdatesCardInput& input,
                                    const std::function<std::string(std::string_view)>& localize);

// Both permission statuses that can change; the rest are fixed texts.
std::string screenPermissionStatus(bool review, bool preflight);
std::string inputPermissionStatus(bool trusted);

}  // namespace zyl::player
