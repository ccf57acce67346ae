// The manager header's sessions menu, the footer's product line and the
// network panel's texts, cards and colour, from plain inputs in both
// interface languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/rules/manager_chrome_presentation.hpp"

namespace zyl::player {
namespace {

using host::HostLanguagePreference;

// The language is shared state behind HostLocalization, so TearDown goes back to Indonesian.
// Without it, a test that ends in English would change the texts seen by the next one.
class ManagerChromeTable : public ::testing::Test {
 protected:
  void TearDown() override { host::HostLocalization::select(HostLanguagePreference::indonesian); }
  // Takes effect for the lookups that follow, so a table can change language from row to row
  // inside one test.
  static void speak(bool english) {
    host::HostLocalization::select(english ? HostLanguagePreference::english : HostLanguagePreference::indonesian);
  }
};

PlayerComputer computer(std::string id, std::string name) {
  PlayerComputer value;
  value.id = std::move(id);
  value.name = std::move(name);
  return value;
}

TEST_F(ManagerChromeTable, TheSessionsLabelCountsOpenWindowsAndTheHostAndListsThemInComputerOrder) {
  // The order b, a, c is neither sorted by id nor by name, while the session map below iterates a
  // before b. Items that come out as Beta, Alpha therefore prove that the computer list sets the
  // order.
  const std::vector<PlayerComputer> computers{computer("b", "Beta"), computer("a", "Alpha"), computer("c", "Gamma")};
  const std::map<std::string, ReviewSession> none;
  const std::map<std::string, ReviewSession> two{{"a", {}}, {"b", {}}};
  // A session whose computer is gone: counted, no item.
  const std::map<std::string, ReviewSession> orphan{{"gone", {}}, {"c", {}}};
  // The label counts map entries plus one for the host: two sessions and the host give "3
  // Session", with no plural form in English. The host gets no item, so the row with the host
  // alone says "1 Session" and still carries the placeholder. The orphan map counts 2 but lists
  // just Gamma.
  const struct {
    bool english;
    // A pointer, so that several rows share one of the maps above without copying it.
    const std::map<std::string, ReviewSession>* sessions;
    bool host;
    std::string label;
    std::vector<SessionsMenuItem> items;
    bool placeholder;
  } cases[] = {
      {true, &none, false, "0 Session", {}, true},
      {false, &none, false, "0 Sesi", {}, true},
      {true, &none, true, "1 Session", {}, true},
      {false, &two, false, "2 Sesi", {{"b", "Beta"}, {"a", "Alpha"}}, false},
      {true, &two, true, "3 Session", {{"b", "Beta"}, {"a", "Alpha"}}, false},
      {true, &orphan, false, "2 Session", {{"c", "Gamma"}}, false},
  };
  for (const auto& c : cases) {
    speak(c.english);
    const auto menu = sessionsMenu(computers, *c.sessions, c.host);
    EXPECT_EQ(menu.label, c.label);
    EXPECT_EQ(menu.items, c.items) << c.label;
    EXPECT_EQ(menu.placeholder.has_value(), c.placeholder) << c.label;
    // No catalog row: the same text in both languages.
    if (c.placeholder) {
      EXPECT_EQ(*menu.placeholder, "Tidak ada sesi aktif");
    }
  }
}

TEST_F(ManagerChromeTable, TheFooterLineEndsAtTheSeparatorWithoutAVersion) {
  // The escape is the middle dot. Without a version the dot and its trailing space stay, so the
  // line is the same prefix in both cases.
  EXPECT_EQ(footerTitle(std::string("1.4.2")), "ZYL Stream \u00B7 1.4.2");
  EXPECT_EQ(footerTitle(std::nullopt), "ZYL Stream \u00B7 ");
}

// Leaves the internet and review fields at their defaults, which the tests below rely on as local
// mode outside review.
NetworkPanelInputs local(int online, bool searching) {
  NetworkPanelInputs inputs;
  inputs.onlineComputers = online;
  inputs.searching = searching;
  return inputs;
}

TEST_F(ManagerChromeTable, LocalModeStatusFollowsTheScanThenTheOnlineComputers) {
  // Text and colour are decided separately. A running scan wins the text even when computers are
  // online, while connected asks whether the online count is above zero: 2 online while searching
  // shows "Finding computers" in green, 0 online while searching shows the same text in the
  // secondary colour.
  const struct {
    bool english;
    int online;
    bool searching;
    std::string status;
    bool connected;
  } cases[] = {
      {true, 2, true, "Finding computers\u2026", true},
      {false, 2, true, "Mencari komputer\u2026", true},
      {true, 0, true, "Finding computers\u2026", false},
      {true, 1, false, "Network detected", true},
      {false, 1, false, "Network detected", true},
      {true, 0, false, "No computers detected", false},
      {false, 0, false, "Belum ada komputer terdeteksi", false},
  };
  for (const auto& c : cases) {
    speak(c.english);
    const auto shown = networkPanel(local(c.online, c.searching));
    EXPECT_EQ(shown.title, "Local Network");
    EXPECT_EQ(shown.status, c.status);
    EXPECT_EQ(shown.connected, c.connected) << c.status;
    EXPECT_EQ(shown.statusColor, c.connected ? PlayerToken::ok : PlayerToken::secondary) << c.status;
    // The extra parentheses keep the preprocessor from splitting the braced card at its commas.
    // The count is plain decimal, so zero computers show "0" and not an empty card.
    EXPECT_EQ(shown.first, (NetworkCard{"network-pc", std::to_string(c.online), "PCs found"}));
    EXPECT_EQ(shown.second.icon, "network-lan");
    EXPECT_EQ(shown.second.caption, "Via LAN");
  }
}

TEST_F(ManagerChromeTable, OnlyAnActiveContextThatIsNotEndingCountsAsConnectedOutsideReview) {
  speak(true);
  // The four context flags are given by position: the first must be true and the other three
  // false. One such context among several is enough. In review the contexts are ignored and the
  // session count decides, so a good context with 0 review sessions is still "Not connected".
  const struct {
    bool review;
    std::size_t reviewSessions;
    std::vector<DesktopContextState> contexts;
    std::string second;
  } cases[] = {
      {false, 0, {}, "Not connected"},
      {false, 0, {{true, false, false, false}}, "Connected"},
      {false, 0, {{true, false, false, true}}, "Not connected"},
      {false, 0, {{true, true, false, false}}, "Not connected"},
      {false, 0, {{true, false, true, false}}, "Not connected"},
      {false, 0, {{false, false, false, false}, {true, false, false, false}}, "Connected"},
      {true, 1, {}, "Connected"},
      {true, 0, {{true, false, false, false}}, "Not connected"},
  };
  for (const auto& c : cases) {
    // No online computers and no scan, so the second card's value can come from nothing but the
    // review and context fields.
    auto inputs = local(0, false);
    inputs.review = c.review;
    inputs.reviewSessions = c.reviewSessions;
    inputs.contexts = c.contexts;
    EXPECT_EQ(networkPanel(inputs).second.value, c.second);
  }
  // The table above runs in English; these two lookups cover the Indonesian text of each answer.
  speak(false);
  auto review = local(0, false);
  review.review = true;
  review.reviewSessions = 1;
  EXPECT_EQ(networkPanel(review).second.value, "Terhubung");
  EXPECT_EQ(networkPanel(local(0, false)).second.value, "Belum terhubung");
}

TEST_F(ManagerChromeTable, InternetModeIsGreenOnlyWhileCheckedLessThan45SecondsAgoAndCountsHostsOnly) {
  // Age is uptime minus checked, with uptime fixed at 1000 below. 955.5 gives 44.5 s and is fresh,
  // 955 gives 45 s and is not, so the limit itself is excluded. A missing check time is never
  // fresh, and a status other than connected is not green even at age 0.
  const struct {
    InternetStatus status;
    std::optional<double> checked;
    bool connected;
  } cases[] = {
      {InternetStatus::connected, 1000, true},
      {InternetStatus::connected, 955.5, true},
      {InternetStatus::connected, 955, false},  // exactly 45 s
      {InternetStatus::connected, std::nullopt, false},
      {InternetStatus::connecting, 1000, false},
  };
  for (const bool english : {true, false}) {
    speak(english);
    for (const auto& c : cases) {
      NetworkPanelInputs inputs;
      inputs.internet = true;
      inputs.status = c.status;
      inputs.checked = c.checked;
      inputs.uptime = 1000;
      // Expected count is 2: "host" and "both" match, "player" does not, and the comparison is
      // case-sensitive, so "Host" and the empty kind are left out.
      inputs.deviceKinds = {"host", "player", "both", "Host", ""};
      // Stays "connected" even for the row whose status is connecting, which shows that the text
      // comes from this key and the colour from status and age.
      inputs.statusKey = "connected";
      inputs.detailKey = "no_such_key";
      const auto shown = networkPanel(inputs);
      EXPECT_EQ(shown.title, "Internet");
      EXPECT_EQ(shown.connected, c.connected);
      EXPECT_EQ(shown.statusColor, c.connected ? PlayerToken::ok : PlayerToken::secondary);
      // The text follows the status key whether or not it is fresh.
      EXPECT_EQ(shown.status, internetText("connected"));
      EXPECT_EQ(shown.detail, "no_such_key");  // unknown keys show the key
      EXPECT_EQ(shown.first, (NetworkCard{"network-pc", "2", internetText("trusted")}));
      EXPECT_EQ(shown.second, (NetworkCard{"network-lan", internetText("transport"), internetText("via")}));
    }
  }
  // The loop compares the panel with internetText itself, so it would pass with any wording. These
  // two fixed strings tie the lookup to real text, one for each language.
  speak(false);
  EXPECT_EQ(internetText("transport"), "Jalur Internet belum siap");
  speak(true);
  EXPECT_EQ(internetText("trusted"), "Trusted devices");
}

}  // namespace
}  // namespace zyl::player
