/*
 * Turns plain state into menu and toolbar descriptions; no action runs here, an entry just names
 * its ShellAction and may carry a payload for whoever handles it. Both menu builders assemble
 * their entries from the same two small helpers, and the status menu gets one last pass that
 * disables entries while quitting. The toolbar model finds its selected segment through
 * settingsSegment and takes part of its texts from the passed lookup. Nothing is kept between
 * calls, so a changed state means building the model again.
 */
#include "stream-player/shell/rules/shell_menus.hpp"

#include <algorithm>
#include <iterator>

namespace zyl::player {
namespace {

// The other fields keep their defaults (enabled, unchecked, no payload, no submenu); callers fill
// them in on the returned value.
ShellMenuItem item(std::string title, ShellAction action, std::string key = {}) {
  ShellMenuItem made;
  made.title = std::move(title);
  made.action = action;
  made.key = std::move(key);
  return made;
}

ShellMenuItem separator() {
  ShellMenuItem made;
  made.separator = true;
  return made;
}

}  // namespace

std::vector<ShellMenu> MainMenuModel(bool review) {
  std::vector<ShellMenu> menus;
  menus.push_back({"ZYL Stream",
                   {item("Tentang ZYL Stream…", ShellAction::about), item("Pengaturan…", ShellAction::settings, ","),
                    separator(), item("Keluar dari ZYL Stream…", ShellAction::quit, "q")},
                   false});
  menus.push_back({"Edit",
                   {item("Urungkan", ShellAction::undo, "z"), item("Potong", ShellAction::cut, "x"),
                    item("Salin", ShellAction::copy, "c"), item("Tempel", ShellAction::paste, "v"),
                    item("Pilih semua", ShellAction::selectAll, "a")},
                   false});
  menus.push_back({"Jendela",
                   {item("Buka ZYL Stream", ShellAction::openMain, "0"),
                    item("Pengaturan ZYL Stream", ShellAction::settings),
                    item("Buka Klien Seluler", ShellAction::openMobileClient),
                    item("Buka Klien TV", ShellAction::openTVClient)},
                   true});
  if (review) menus.push_back({"Pratinjau", {item("Buka sesi contoh", ShellAction::reviewSession)}, false});
  return menus;
}

std::vector<ShellMenuItem> StatusMenuModel(bool quitting, std::string_view startupStatus,
                                           const std::optional<host::ZYLHostActivity>& hostActivity,
                                           const std::set<std::string>& sessions,
                                           const std::map<std::string, std::string>& names, const Localize& localize) {
  std::vector<ShellMenuItem> menu;
  menu.push_back(item("Buka ZYL Stream", ShellAction::openMain));

  auto host = item(localize("Host"), ShellAction::none);
  host.submenu.push_back(item("Buka Host", ShellAction::openHost));
  host.submenu.push_back(item("Mulai berbagi…", ShellAction::openHost));
  // The stop entry exists only while there is an activity, and it carries a copy of it, so the
  // handler need not look up which one was meant.
  if (hostActivity) {
    auto stop = item("Hentikan berbagi… · " + hostActivity->title, ShellAction::stopHost);
    stop.payload = *hostActivity;
    host.submenu.push_back(std::move(stop));
  }
  menu.push_back(std::move(host));

  // A std::set is already in ascending order of the ids.
  auto player = item("Sesi Player (" + std::to_string(sessions.size()) + ")", ShellAction::none);
  for (const auto& id : sessions) {
    const auto name = names.find(id);
    // With sessions {a, b} and names {a: Lab} the title counts 2 and the entries read "Lab" and
    // "b".
    auto open = item(name == names.end() ? id : name->second, ShellAction::openSession);
    // The payload stays the id even when a name is shown, as two ids may map to the same name.
    open.payload = id;
    player.submenu.push_back(std::move(open));
  }
  menu.push_back(std::move(player));

  menu.push_back(separator());
  menu.push_back(item("Pengaturan…", ShellAction::settings));
  menu.push_back(item("Diagnostik…", ShellAction::diagnostics));
  auto login = item("Mulai saat login", ShellAction::startupSettings);
  login.checked = startupStatus == "Aktif";
  menu.push_back(std::move(login));
  menu.push_back(item("Tentang ZYL Stream…", ShellAction::about));
  menu.push_back(separator());
  menu.push_back(item("Keluar dari ZYL Stream…", ShellAction::quit));

  // Has to come after the last push_back: an entry added later would stay enabled.
  if (quitting) {
    // The actions do nothing then; the menu says so. About and quit still answer.
    auto fence = [](auto& self, std::vector<ShellMenuItem>& items) -> void {
      for (auto& entry : items) {
        if (entry.separator) continue;
        entry.enabled = entry.action == ShellAction::about || entry.action == ShellAction::quit;
        // A lambda can't name itself, hence the self parameter; the recursion reaches the Host and
        // session submenus too.
        self(self, entry.submenu);
      }
    };
    fence(fence, menu);
  }
  return menu;
}

int settingsSegment(std::string_view section) {
  // The match is exact: "Host" gives 1, while "host" gives 0, the same as "Umum".
  const auto* found = std::find(std::begin(kSettingsSections), std::end(kSettingsSections), section);
  return found == std::end(kSettingsSections) ? 0 : static_cast<int>(found - std::begin(kSettingsSections));
}

// Members initialise in the order the struct declares them, so toolsLabel must stay declared
// before toolsTooltip, which copies it.
SettingsToolbarModel::SettingsToolbarModel(std::string_view section, bool stopping, const Localize& localize)
    : items{kBrandItem, kNavigationItem, kFlexibleSpaceItem, kMainItem, kToolsItem},
      brandLabel("ZYL Stream"),
      brandAccessibleLabel("ZYL Stream"),
      navigationLabel(localize("Pengaturan")),
      navigationAccessibleLabel("Bagian pengaturan"),
      mainLabel(localize("Jendela utama")),
      mainTooltip("Jendela utama · Ctrl+0"),
      mainSymbol("macwindow"),
      toolsLabel(localize("Alat")),
      toolsTooltip(toolsLabel),
      toolsSymbol("ellipsis"),
      windowTitle(localize("Pengaturan ZYL Stream")),
      selectedSegment(settingsSegment(section)),
      enabled(!stopping),
      tools{{localize("Diagnostik"), ShellAction::diagnostics},
            {localize("Tentang ZYL Stream"), ShellAction::about},
            {localize("Keluar"), ShellAction::quit}} {
  // Same array and order as settingsSegment searches, so selectedSegment indexes the matching
  // text.
  for (const auto name : kSettingsSections) segments.push_back(localize(name));
}

}  // namespace zyl::player
