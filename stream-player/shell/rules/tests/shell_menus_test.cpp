/*
 * Checks the menu and toolbar models by value: each test builds a model from plain arguments and
 * compares titles, actions, keys and flags with literal tables. Main menus go through rows and
 * expectRows, which flatten the items first, while the status menu is checked by index because its
 * submenus, payloads and check marks matter too. The status menu and the toolbar are given marked
 * as their text lookup, so angle brackets in an expected literal mean that the text went through
 * it. The tests share no state.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stream-player/shell/rules/shell_menus.hpp"

namespace zyl::player {
namespace {

// Marks every looked-up text, so a test sees which texts pass the lookup.
std::string marked(std::string_view text) { return "<" + std::string(text) + ">"; }

// Holds just what expectRows compares. A separator is written as a row titled "-", so a table can
// list it in its place between the other items.
struct Row {
  std::string title;
  ShellAction action;
  std::string key;
};

// A separator's own title is replaced, but its action and key are still copied, so its expected
// row must name ShellAction::none and an empty key.
std::vector<Row> rows(const ShellMenu& menu) {
  std::vector<Row> made;
  for (const auto& item : menu.items) made.push_back({item.separator ? "-" : item.title, item.action, item.key});
  return made;
}

void expectRows(const ShellMenu& menu, const std::vector<Row>& wanted) {
  const auto got = rows(menu);
  // Stops before the loop could index past the end of the shorter list. ASSERT leaves only this
  // helper, so the calling test goes on to its next menu.
  ASSERT_EQ(got.size(), wanted.size()) << menu.title;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].title, wanted[i].title) << menu.title << " " << i;
    EXPECT_EQ(got[i].action, wanted[i].action) << menu.title << " " << got[i].title;
    EXPECT_EQ(got[i].key, wanted[i].key) << menu.title << " " << got[i].title;
  }
}

TEST(ShellMenus, TheMainMenuIsTheTableAndReviewAddsItsOwnMenu) {
  for (const bool review : {false, true}) {
    const auto menus = MainMenuModel(review);
    // Asserted rather than expected, because the fixed indexes below, up to menus[3] when the flag
    // is true, would otherwise read past the end.
    ASSERT_EQ(menus.size(), review ? 4u : 3u);
    EXPECT_EQ(menus[0].title, "ZYL Stream");
    expectRows(menus[0], {{"Tentang ZYL Stream…", ShellAction::about, ""},
                          {"Pengaturan…", ShellAction::settings, ","},
                          {"-", ShellAction::none, ""},
                          {"Keluar dari ZYL Stream…", ShellAction::quit, "q"}});
    EXPECT_EQ(menus[1].title, "Edit");
    expectRows(menus[1], {{"Urungkan", ShellAction::undo, "z"},
                          {"Potong", ShellAction::cut, "x"},
                          {"Salin", ShellAction::copy, "c"},
                          {"Tempel", ShellAction::paste, "v"},
                          {"Pilih semua", ShellAction::selectAll, "a"}});
    EXPECT_EQ(menus[2].title, "Jendela");
    EXPECT_TRUE(menus[2].windows);
    EXPECT_FALSE(menus[0].windows || menus[1].windows);
    // Settings is offered here a second time with no key. The "," shortcut stays with the entry in
    // the first menu, so one shortcut never names two items.
    expectRows(menus[2], {{"Buka ZYL Stream", ShellAction::openMain, "0"},
                          {"Pengaturan ZYL Stream", ShellAction::settings, ""},
                          {"Buka Klien Seluler", ShellAction::openMobileClient, ""},
                          {"Buka Klien TV", ShellAction::openTVClient, ""}});
    if (review) {
      EXPECT_EQ(menus[3].title, "Pratinjau");
      expectRows(menus[3], {{"Buka sesi contoh", ShellAction::reviewSession, ""}});
    }
  }
}

TEST(ShellMenus, TheStatusMenuMirrorsTheRunningState) {
  const host::ZYLHostActivity sharing{"6F1C", "Studio TV"};
  // One status menu input with the parts of the result that depend on it. The ten top-level rows
  // stay the same in number and order whatever the case.
  const struct {
    std::optional<host::ZYLHostActivity> activity;
    std::set<std::string> sessions;
    std::string startup;
    std::string count;
    std::vector<std::string> sessionTitles;  // in menu order
    bool checked;
  } cases[] = {
      {std::nullopt, {}, "Aktif", "Sesi Player (0)", {}, true},
      {sharing, {"b-id", "a-id"}, "Perlu persetujuan", "Sesi Player (2)", {"Zebra", "Aardvark"}, false},
      {std::nullopt, {"c-id"}, "Tidak terdaftar", "Sesi Player (1)", {"c-id"}, false},
  };
  // Names sort opposite to ids; "c-id" has no known computer.
  const std::map<std::string, std::string> names{{"a-id", "Zebra"}, {"b-id", "Aardvark"}};
  for (const auto& c : cases) {
    const auto menu = StatusMenuModel(false, c.startup, c.activity, c.sessions, names, marked);
    ASSERT_EQ(menu.size(), 10u);
    // Only "<Host>" carries the brackets: the other titles must appear exactly as written, without
    // passing the lookup.
    const std::vector<std::string> titles{"Buka ZYL Stream", "<Host>", c.count, "-", "Pengaturan…", "Diagnostik…",
                                          "Mulai saat login", "Tentang ZYL Stream…", "-", "Keluar dari ZYL Stream…"};
    const std::vector<ShellAction> actions{ShellAction::openMain,    ShellAction::none,         ShellAction::none,
                                           ShellAction::none,        ShellAction::settings,     ShellAction::diagnostics,
                                           ShellAction::startupSettings, ShellAction::about,    ShellAction::none,
                                           ShellAction::quit};
    for (std::size_t i = 0; i < menu.size(); ++i) {
      EXPECT_EQ(menu[i].separator ? "-" : menu[i].title, titles[i]) << i;
      EXPECT_EQ(menu[i].action, actions[i]) << titles[i];
      // Unlike the main menu, no entry here has a shortcut. The loop covers separators as well, so
      // they too must be keyless and enabled.
      EXPECT_TRUE(menu[i].key.empty()) << titles[i];
      EXPECT_TRUE(menu[i].enabled) << titles[i];
    }
    // Index 6 is "Mulai saat login". Of the three startup texts tried, only "Aktif" sets the check
    // mark.
    EXPECT_EQ(menu[6].checked, c.checked) << c.startup;

    const auto& host = menu[1].submenu;
    // The stop row exists only while there is an activity, so host[2] may be read only under the
    // same condition.
    ASSERT_EQ(host.size(), c.activity ? 3u : 2u);
    EXPECT_EQ(host[0].title, "Buka Host");
    EXPECT_EQ(host[1].title, "Mulai berbagi…");
    EXPECT_EQ(host[0].action, ShellAction::openHost);
    EXPECT_EQ(host[1].action, ShellAction::openHost);
    if (c.activity) {
      EXPECT_EQ(host[2].title, "Hentikan berbagi… · Studio TV");
      EXPECT_EQ(host[2].action, ShellAction::stopHost);
      // The payload is the whole activity, id and name, not just the title's text.
      EXPECT_EQ(host[2].payload, MenuPayload(sharing));
    }

    const auto& sessions = menu[2].submenu;
    ASSERT_EQ(sessions.size(), c.sessionTitles.size());
    // std::set iterates in ascending order, so {"b-id", "a-id"} gives a-id, b-id. The titles must
    // then read Zebra, Aardvark; a menu sorted by name would fail here. "c-id" is missing from
    // names and shows its id as title.
    std::vector<std::string> ids(c.sessions.begin(), c.sessions.end());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      EXPECT_EQ(sessions[i].title, c.sessionTitles[i]);
      EXPECT_EQ(sessions[i].action, ShellAction::openSession);
      EXPECT_EQ(sessions[i].payload, MenuPayload(ids[i])) << "ascending ids";
    }
  }
}

TEST(ShellMenus, WhileQuittingOnlyAboutAndQuitAnswer) {
  const auto menu = StatusMenuModel(true, "Aktif", host::ZYLHostActivity{"id", "TV"}, {"a"}, {}, marked);
  for (const auto& item : menu) {
    if (item.separator) continue;
    const bool answers = item.action == ShellAction::about || item.action == ShellAction::quit;
    EXPECT_EQ(item.enabled, answers) << item.title;
    // A disabled parent does not prove its children disabled, so the host rows and the session row
    // are checked one by one.
    for (const auto& inner : item.submenu) EXPECT_FALSE(inner.enabled) << inner.title;
  }
  // Two fixed rows plus the stop row for the given activity: quitting disables entries but does
  // not drop them.
  EXPECT_EQ(menu[1].submenu.size(), 3u) << "still lists what runs";
}

TEST(ShellMenus, TheToolbarLooksUpOnlyItsLookedUpTexts) {
  const SettingsToolbarModel model("Host", false, marked);
  EXPECT_EQ(model.items, (std::vector<std::string_view>{"brand", "navigation", "flexible-space", "main", "tools"}));
  EXPECT_EQ(model.windowTitle, "<Pengaturan ZYL Stream>");
  EXPECT_EQ(model.brandLabel, "ZYL Stream");
  EXPECT_EQ(model.brandAccessibleLabel, "ZYL Stream");
  EXPECT_EQ(model.navigationLabel, "<Pengaturan>");
  // This label and mainTooltip must come out without brackets although the visible labels beside
  // them are looked up; toolsTooltip is looked up like its label.
  EXPECT_EQ(model.navigationAccessibleLabel, "Bagian pengaturan");
  EXPECT_EQ(model.mainLabel, "<Jendela utama>");
  EXPECT_EQ(model.mainTooltip, "Jendela utama \u00b7 Ctrl+0");
  EXPECT_EQ(model.toolsLabel, "<Alat>");
  EXPECT_EQ(model.toolsTooltip, "<Alat>");
  EXPECT_EQ(model.segments, (std::vector<std::string>{"<Umum>", "<Host>", "<Player>"}));
  EXPECT_EQ(model.tools, (std::vector<SettingsToolbarModel::Tool>{{"<Diagnostik>", ShellAction::diagnostics},
                                                                   {"<Tentang ZYL Stream>", ShellAction::about},
                                                                   {"<Keluar>", ShellAction::quit}}));
  EXPECT_TRUE(model.enabled);
}

TEST(ShellMenus, TheSwitcherShowsTheSectionAndStoppingDisablesAll) {
  // "x" and the lower-case "host" both give segment 0, so the match is case-sensitive and an
  // unknown section falls back to the first segment.
  const struct {
    const char* section;
    bool stopping;
    int segment;
  } cases[] = {{"Umum", false, 0}, {"Host", false, 1}, {"Player", true, 2}, {"x", false, 0}, {"host", true, 0}};
  for (const auto& c : cases) {
    const SettingsToolbarModel model(c.section, c.stopping, marked);
    EXPECT_EQ(model.selectedSegment, c.segment) << c.section;
    EXPECT_EQ(model.enabled, !c.stopping) << c.section;
  }
}

}  // namespace
}  // namespace zyl::player
