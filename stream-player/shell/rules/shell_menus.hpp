#pragma once
// The shell's menus without a toolkit: the menu bar of the main and the
// settings window, the status item's menu as the running state gives it,
// and the settings window's toolbar. The menus' titles are fixed Indonesian
// texts; only the texts said so pass through `localize` (the interface
// language's lookup), which tests replace.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "stream-host/window/rules/host_activity.hpp"

namespace zyl::player {

using Localize = std::function<std::string(std::string_view)>;

// What a menu item does, by the workspace's action of that name; the edit
// items are the focused widget's own.
enum class ShellAction {
  none,
  about,
  settings,
  quit,
  undo,
  cut,
  copy,
  paste,
  selectAll,
  openMain,
  reviewSession,
  openHost,
  stopHost,
  openSession,
  diagnostics,
  startupSettings,
  // Starts the phone and tablet client as a process of its own.
  openMobileClient,
  // Starts the same client in its television form, likewise.
  openTVClient,
};

// An item's represented object: nothing, a computer id or a host activity.
using MenuPayload = std::variant<std::monostate, std::string, host::ZYLHostActivity>;

struct ShellMenuItem {
  std::string title;
  ShellAction action = ShellAction::none;
  std::string key;  // a lower-case character used with Control; empty: none
  bool separator = false;
  bool checked = false;
  bool enabled = true;
  MenuPayload payload;
  std::vector<ShellMenuItem> submenu;
  friend bool operator==(const ShellMenuItem&, const ShellMenuItem&) = default;
};

struct ShellMenu {
  std::string title;
  std::vector<ShellMenuItem> items;
  bool windows = false;  // the menu that lists the open windows
};

// "ZYL Stream", "Edit", "Jendela" and, in review, "Pratinjau".
std::vector<ShellMenu> MainMenuModel(bool review);

// The status item's menu. `sessions` are the player's open session ids,
// `names` their computers' names (an id without one shows the id). While
// quitting only the about and quit items are enabled.
std::vector<ShellMenuItem> StatusMenuModel(bool quitting, std::string_view startupStatus,
                                           const std::optional<host::ZYLHostActivity>& hostActivity,
                                           const std::set<std::string>& sessions,
                                           const std::map<std::string, std::string>& names, const Localize& localize);

// The settings sections in segment order.
inline constexpr std::string_view kSettingsSections[] = {"Umum", "Host", "Player"};
// The section's segment; 0 for a word outside the list.
int settingsSegment(std::string_view section);

inline constexpr std::string_view kBrandItem = "brand";
inline constexpr std::string_view kNavigationItem = "navigation";
inline constexpr std::string_view kFlexibleSpaceItem = "flexible-space";
inline constexpr std::string_view kMainItem = "main";
inline constexpr std::string_view kToolsItem = "tools";
inline constexpr std::string_view kToolbarIdentifier = "ZYL.Settings";
inline constexpr int kBrandSize = 24;

// What the settings toolbar shows for a section, a quit state and an
// interface language. The item texts are read once, when the items are
// built; the window title, the segments and the tools menu on every refresh.
struct SettingsToolbarModel {
  struct Tool {
    std::string title;
    ShellAction action;
    friend bool operator==(const Tool&, const Tool&) = default;
  };

  SettingsToolbarModel(std::string_view section, bool stopping, const Localize& localize);

  std::vector<std::string_view> items;  // identifiers in toolbar order
  // Build-time texts.
  std::string brandLabel;
  std::string brandAccessibleLabel;
  std::string navigationLabel;
  std::string navigationAccessibleLabel;
  std::string mainLabel;
  std::string mainTooltip;
  std::string mainSymbol;
  std::string toolsLabel;
  std::string toolsTooltip;
  std::string toolsSymbol;
  // Refresh-time state.
  std::string windowTitle;
  std::vector<std::string> segments;
  int selectedSegment = 0;
  bool enabled = true;  // every item, the switcher among them
  std::vector<Tool> tools;
};

}  // namespace zyl::player
