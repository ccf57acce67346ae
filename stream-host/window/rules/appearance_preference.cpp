/*
 * Converts the appearance choice to and from its stored text and menu index, gives its label, and
 * decides whether a window draws dark. The storedAppearancePreference() overloads end in the text
 * parser and replace an absent or unknown text with system, so their callers have no missing case
 * to handle.
 */
#include "stream-host/window/rules/appearance_preference.hpp"

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

std::string_view rawValue(HostAppearancePreference preference) {
  switch (preference) {
    case HostAppearancePreference::system: return "system";
    case HostAppearancePreference::light: return "light";
    case HostAppearancePreference::dark: return "dark";
  }
  // Reached only by a value outside the three cases, such as one made by a cast; it counts as
  // system.
  return "system";
}

std::optional<HostAppearancePreference> hostAppearancePreference(std::string_view raw) {
  if (raw == "system") return HostAppearancePreference::system;
  if (raw == "light") return HostAppearancePreference::light;
  if (raw == "dark") return HostAppearancePreference::dark;
  return std::nullopt;
}

std::optional<HostAppearancePreference> hostAppearancePreference(int index) {
  // The range is checked before the cast because the cast alone would accept 7. The bound 2 is the
  // index of dark and has to grow with the enum.
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<HostAppearancePreference>(index);
}

std::string title(HostAppearancePreference preference) {
  switch (preference) {
    case HostAppearancePreference::system: return Tr("mac_appearance_system");
    case HostAppearancePreference::light: return Tr("mac_appearance_light");
    case HostAppearancePreference::dark: return Tr("mac_appearance_dark");
  }
  return Tr("mac_appearance_system");
}

HostAppearancePreference storedAppearancePreference(const platform::UserDefaults& defaults) {
  const auto raw = defaults.string(kAppearanceDefaultsKey);
  if (!raw) return HostAppearancePreference::system;
  return hostAppearancePreference(*raw).value_or(HostAppearancePreference::system);
}

HostAppearancePreference storedAppearancePreference() {
  return storedAppearancePreference(platform::UserDefaults::standard());
}

bool drawsDark(HostAppearancePreference preference, std::optional<std::uint32_t> desktopColorScheme,
               int paletteWindowLightness) {
  switch (preference) {
    case HostAppearancePreference::light: return false;
    case HostAppearancePreference::dark: return true;
    case HostAppearancePreference::system: break;
  }
  // Other numbers, such as 0 or 3, and an absent preference go on to the palette, where 127 draws
  // dark and 128 light.
  if (desktopColorScheme == 1u) return true;
  if (desktopColorScheme == 2u) return false;
  return paletteWindowLightness < 128;
}

}  // namespace zyl::host
