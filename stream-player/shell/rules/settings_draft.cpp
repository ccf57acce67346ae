/*
 * Compares edited settings with the applied ones, applies or discards them, and derives what the
 * settings footer, updates card and permission rows show. SettingsDraft holds the shell's value
 * pairs and reaches everything else through its port. answer() leads either to apply(), which
 * works step by step and leaves through fail() on an error, or to a discard that restores the
 * saved values. The functions after the class compute their results from their arguments alone.
 */
#include "stream-player/shell/rules/settings_draft.hpp"

#include <exception>

namespace zyl::player {
namespace {

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement containing the placeholder is not
  // expanded again. `from` must not be empty, or the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

bool SettingsDraft::hasDraft() const {
  // The update flag has no saved copy: it is compared with the updater's current value, so a
  // change made there also shows as a draft.
  return values.automaticUpdates != port_.updaterAutomatic() || values.language != values.savedLanguage ||
         values.appearance != values.savedAppearance || values.startup != values.savedStartup ||
         port_.playerDiffers() || port_.hostHasDraft();
}

bool SettingsDraft::fail(const std::string& error) {
  port_.readStartupStatus();
  port_.showError(error);
  return false;
}

bool SettingsDraft::apply() {
  const std::string writeFailed(kSettingsWriteFailed);
  // The player goes first, so a refused save stops the run before any other setting is touched.
  if (port_.playerDiffers() && !port_.savePlayer()) return fail(writeFailed);
  if (!port_.review && values.appearance != values.savedAppearance && !port_.storeAppearance(values.appearance))
    return fail(writeFailed);
  // In review mode nothing is stored or registered for appearance and startup, yet their saved
  // values still advance, so those drafts clear as in a normal run.
  values.savedAppearance = values.appearance;
  try {
    port_.setUpdaterAutomatic(values.automaticUpdates);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  if (!port_.review && values.startup != values.savedStartup) {
    try {
      port_.setLoginItem(values.startup);
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  }
  if (values.language != values.savedLanguage) {
    if (!port_.setLanguage(values.language)) return fail(writeFailed);
    // The saved language moves only after the port accepted the new one; on a refusal the edit
    // stays a draft and can be applied again.
    values.savedLanguage = values.language;
  }
  values.savedStartup = values.startup;
  // The host's draft is resolved last, so a failure in any step above leaves it untouched.
  if (port_.hostHasDraft()) port_.resolveHost(true);
  port_.readStartupStatus();
  port_.applyAppearance();
  port_.announce();
  return true;
}

void SettingsDraft::answer(int response, const std::function<void()>& completion) {
  if (response == 1001) {
    // A failed apply() does not run the completion, so whatever was to follow the alert does not
    // happen.
    if (apply() && completion) completion();
  } else if (response == 1002) {
    values.language = values.savedLanguage;
    values.appearance = values.savedAppearance;
    values.startup = values.savedStartup;
    values.automaticUpdates = port_.updaterAutomatic();
    port_.discardPlayer();
    port_.resolveHost(false);
    port_.applyAppearance();
    port_.announce();
    if (completion) completion();
  }
}

SettingsReset settingsReset(std::string_view section) {
  if (section == "Host") return SettingsReset::host;
  if (section == "Player") return SettingsReset::player;
  return SettingsReset::none;
}

SharedFooterState sharedFooterState(bool hasDraft, std::string_view section, bool playerDiffers,
                                        std::optional<bool> issueBlocking, bool stopping) {
  SharedFooterState state;
  state.state = hasDraft ? "Perubahan belum diterapkan" : "Perubahan tersimpan";
  state.reset = section != "Umum";
  // A blocking issue matters only while the player's values differ: with a draft elsewhere and an
  // unchanged player, apply stays on. A missing answer counts as not blocking.
  state.apply = hasDraft && !(playerDiffers && issueBlocking.value_or(false));
  state.enabled = !stopping;
  return state;
}

UpdatesCardValues updatesCardValues(const UpdatesCardInput& input,
                                    const std::function<std::string(std::string_view)>& localize) {
  // The progress and action fields stay empty unless the status calls for them: "downloading" sets
  // only the bar, while "available" and "ready" set only the action.
  UpdatesCardValues card;
  card.checkKey = input.status == "error" ? "desktop_update_retry" : "desktop_update_check";
  card.checkEnabled = !input.review && !input.busy && input.error != "helper_missing";
  card.message = localize(input.messageKey);
  replaceAll(card.message, "{version}", input.latest);
  // A progress of 40 replaces "{percent}" with "40"; any percent sign has to come from the
  // localized text.
  replaceAll(card.message, "{percent}", std::to_string(input.progress));
  if (input.status == "downloading") card.progress = input.progress;
  if (input.status == "available" || input.status == "ready") {
    card.actionKey = input.status == "ready" ? "desktop_update_install" : "desktop_update_download";
    card.actionEnabled = !input.review && !input.busy;
  }
  return card;
}

std::string screenPermissionStatus(bool review, bool preflight) {
  // A review run reports the permission as granted whatever the preflight said.
  return review || preflight ? "Diizinkan" : "Belum diketahui";
}

std::string inputPermissionStatus(bool trusted) { return trusted ? "Diizinkan" : "Belum diketahui"; }

}  // namespace zyl::player
