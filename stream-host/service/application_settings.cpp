#include "stream-host/service/application_settings.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::host {
namespace {

constexpr MacApplicationProfile kProfiles[] = {MacApplicationProfile::desktop, MacApplicationProfile::steamBigPicture,
                                               MacApplicationProfile::steamGame};
constexpr std::string_view kFields[] = {"helperPath", "helperBundleIdentifier", "helperName", "finishBehavior",
                                        "exitTimeout"};

std::string keyOf(MacApplicationProfile profile, std::string_view field) {
  return "application." + std::string(profileKey(profile)) + "." + std::string(field);
}

void saveText(platform::UserDefaults& defaults, const std::string& key, const std::optional<std::string>& value) {
  if (value) defaults.set(key, *value);
  else defaults.remove(key);
}

int clampedTimeout(std::int64_t seconds) {
  return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, MacApplicationSettings::kMaxExitTimeout));
}

}  // namespace

std::string_view profileKey(MacApplicationProfile profile) {
  switch (profile) {
    case MacApplicationProfile::steamBigPicture: return "steam_big_picture";
    case MacApplicationProfile::steamGame: return "steam_game";
    case MacApplicationProfile::desktop: break;
  }
  return "desktop";
}

MacApplicationProfile applicationProfile(std::string_view launchMode) {
  if (launchMode == "steam_big_picture") return MacApplicationProfile::steamBigPicture;
  if (launchMode.starts_with("steam_game:")) return MacApplicationProfile::steamGame;
  return MacApplicationProfile::desktop;
}

std::string_view rawValue(MacApplicationFinishBehavior behavior) {
  return behavior == MacApplicationFinishBehavior::closeIfLaunched ? "closeIfLaunched" : "leaveRunning";
}

void MacApplicationSettings::save(MacApplicationProfile profile, platform::UserDefaults& defaults) const {
  saveText(defaults, keyOf(profile, "helperPath"), helperPath);
  saveText(defaults, keyOf(profile, "helperBundleIdentifier"), helperBundleIdentifier);
  saveText(defaults, keyOf(profile, "helperName"), helperName);
  defaults.set(keyOf(profile, "finishBehavior"), std::string(rawValue(finishBehavior)));
  defaults.set(keyOf(profile, "exitTimeout"), clampedTimeout(exitTimeout));
}

MacApplicationSettings MacApplicationSettings::load(MacApplicationProfile profile,
                                                    const platform::UserDefaults& defaults) {
  MacApplicationSettings settings;
  settings.helperPath = defaults.string(keyOf(profile, "helperPath"));
  settings.helperBundleIdentifier = defaults.string(keyOf(profile, "helperBundleIdentifier"));
  settings.helperName = defaults.string(keyOf(profile, "helperName"));
  if (defaults.string(keyOf(profile, "finishBehavior")) == "closeIfLaunched") {
    settings.finishBehavior = MacApplicationFinishBehavior::closeIfLaunched;
  }
  if (const auto seconds = defaults.integer(keyOf(profile, "exitTimeout"))) {
    settings.exitTimeout = clampedTimeout(*seconds);
  } else if (const auto real = defaults.real(keyOf(profile, "exitTimeout")); real && std::isfinite(*real)) {
    settings.exitTimeout = clampedTimeout(static_cast<std::int64_t>(std::clamp(*real, -1.0, 61.0)));
  }
  return settings;
}

void MacApplicationSettings::reset(platform::UserDefaults& defaults) {
  for (const auto profile : kProfiles) {
    for (const auto field : kFields) defaults.remove(keyOf(profile, field));
  }
}

}  // namespace zyl::host
