#pragma once
// What the host prepares around a stream, per launch profile, kept in user
// defaults under "application.<profile>.<field>".
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_defaults.hpp"

namespace zyl::host {

// The settings set a launch mode uses.
enum class MacApplicationProfile { desktop, steamBigPicture, steamGame };

// "desktop", "steam_big_picture", "steam_game".
std::string_view profileKey(MacApplicationProfile profile);
// "steam_big_picture" for that mode, "steam_game" for "steam_game:<id>",
// "desktop" for any other mode.
MacApplicationProfile applicationProfile(std::string_view launchMode);

enum class MacApplicationFinishBehavior { leaveRunning, closeIfLaunched };

// "leaveRunning", "closeIfLaunched".
std::string_view rawValue(MacApplicationFinishBehavior behavior);

struct MacApplicationSettings {
  static constexpr int kMaxExitTimeout = 60;

  std::optional<std::string> helperPath;              // the application to open
  std::optional<std::string> helperBundleIdentifier;  // its identifier (platform/launcher)
  std::optional<std::string> helperName;              // the name shown for it
  MacApplicationFinishBehavior finishBehavior = MacApplicationFinishBehavior::leaveRunning;
  int exitTimeout = 5;  // seconds, 0…60

  // Writes the profile's five keys: absent texts are removed, the time-out
  // is clamped.
  void save(MacApplicationProfile profile, platform::UserDefaults& defaults) const;
  // Missing keys read as the defaults; an unknown behaviour reads as
  // leaveRunning; a stored time-out is clamped.
  static MacApplicationSettings load(MacApplicationProfile profile, const platform::UserDefaults& defaults);
  // Removes the keys of all three profiles.
  static void reset(platform::UserDefaults& defaults);

  friend bool operator==(const MacApplicationSettings&, const MacApplicationSettings&) = default;
};

}  // namespace zyl::host
