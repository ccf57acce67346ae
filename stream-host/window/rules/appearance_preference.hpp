#pragma once
// The user's appearance choice: follow the system, always light, always
// dark. Stored as its raw value under "appearance" in the user defaults.
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_defaults.hpp"

namespace zyl::host {

// Case order is the order of the appearance menu's entries.
enum class HostAppearancePreference { system, light, dark };

inline constexpr std::string_view kAppearanceDefaultsKey = "appearance";

std::string_view rawValue(HostAppearancePreference preference);
// Only the exact raw values "system", "light" and "dark".
std::optional<HostAppearancePreference> hostAppearancePreference(std::string_view raw);
// The menu entry's case; none outside 0…2.
std::optional<HostAppearancePreference> hostAppearancePreference(int index);
// The catalog text of the case in the interface language.
std::string title(HostAppearancePreference preference);

// "dark" and "light" give their case; anything else, or nothing, system.
HostAppearancePreference storedAppearancePreference(const platform::UserDefaults& defaults);
HostAppearancePreference storedAppearancePreference();

// Whether a window draws dark: the choice, or for system the desktop's
// colour-scheme preference (1 dark, 2 light, 0 or none: no preference),
// else the lightness (0–255) of the palette's window colour.
bool drawsDark(HostAppearancePreference preference, std::optional<std::uint32_t> desktopColorScheme,
               int paletteWindowLightness);

}  // namespace zyl::host
