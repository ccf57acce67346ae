/*
 * These tests check the receiver's own settings page and the help pages by building page
 * descriptions and reading their sections, rows and toggles back as data. The device fixture
 * collects the code cards a page asks for and the calls its switch makes, so a test can flip the
 * switch, build the page again and compare. Texts follow the language in force when a page is
 * built, so a test stores the language first. The help tests check which topic list is chosen,
 * that both lists match index by index, and what a built page holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/settings/rules/help_screens.hpp"
#include "stream-ui/settings/rules/product_links.hpp"
#include "stream-ui/settings/rules/tests/support/page_outline.hpp"
#include "stream-ui/settings/rules/this_device_screen.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using platform::Json;
using test::outline;

class ThisDevice : public ::testing::Test {
 protected:
  // The stored language outranks the preferred ones, so the English texts compared below do not
  // depend on the machine's settings.
  void SetUp() override { language_.store(Json("english")); }

  // Starts from the shared fixture record and replaces only the fields this page's tests compare.
  ZYLDashboardPresentation presentation(bool requiresCode, std::string code = "K7QM") {
    ZYLDashboardPresentation record = test::PresentationFixture();
    record.deviceName = "Living room";
    record.networkLabel = "192.168.1.20";
    record.requiresConnectionCode = requiresCode;
    record.connectionCode = std::move(code);
    return record;
  }
  // The page, recording the cards it asks for.
  ZYLSettingsPageModel page(ZYLThisDeviceSettings& screen, const ZYLDashboardPresentation& shown) {
    // An empty view factory is enough, since only the description is read. A card is recorded
    // while the page is being built, so cards.back() belongs to the newest page that shows one.
    return screen.page(shown, [this](const ZYLCodeCard& card) {
      cards.push_back(card);
      return ZYLViewFactory{};
    });
  }
  // The reference points into `page`, so the caller must keep that page in a variable while using
  // the toggle. A page without a toggle in its first block throws here.
  static const Toggle& toggleOf(const ZYLSettingsPageModel& page) {
    return *test::itemsOf<Toggle>(test::sectionAt(page, 0)).at(0);
  }

  // Both lists grow through a test and are not cleared between pages: one card for each page built
  // with a card, one bool for each call from the switch.
  std::vector<ZYLCodeCard> cards;
  std::vector<bool> calls;
  test::ClientLanguage language_;
};

TEST_F(ThisDevice, TheSwitchShowsAndHidesTheCardAndCallsOncePerFlip) {
  const auto shown = presentation(false);
  auto screen = std::make_shared<ZYLThisDeviceSettings>(shown, [this](bool on) { calls.push_back(on); });
  auto first = page(*screen, shown);
  EXPECT_EQ(first.title, "This device");
  ASSERT_EQ(first.blocks.size(), 1u);
  EXPECT_EQ(outline(test::sectionAt(first, 0)), (std::vector<std::string>{"Living room", "-", "[Require connection code]"}));
  const auto& row = *test::itemsOf<RowLabel>(test::sectionAt(first, 0))[0];
  EXPECT_EQ(row.note, "192.168.1.20");
  EXPECT_EQ(row.symbol, "iphone");
  EXPECT_FALSE(row.trailing.has_value());
  const auto& toggle = toggleOf(first);
  EXPECT_EQ(toggle.note, "New senders must enter the code shown on this device");
  EXPECT_TRUE(toggle.enabled);
  EXPECT_FALSE(toggle.value.get());

  // The record passed to page() keeps its requirement off throughout, so the card that appears
  // next comes from the state the screen holds. The block count goes 1, 2, 1 as the switch goes
  // off, on, off.
  toggle.value.set(true);
  EXPECT_EQ(calls, (std::vector<bool>{true}));
  const auto on = page(*screen, shown);
  ASSERT_EQ(on.blocks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Custom>(on.blocks[1]));
  // The first page had no card and so asked for none; only the second page adds an entry.
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].heading, "DEVICE CODE");
  EXPECT_EQ(cards[0].code, "K7QM");
  EXPECT_EQ(cards[0].footnote, "The code is supplied by the receiver service and is never fabricated by the UI.");

  toggleOf(on).value.set(false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(page(*screen, shown).blocks.size(), 1u);
}

TEST_F(ThisDevice, MadeWithTheCodeRequiredItShowsTheCardAndCallsNothing) {
  auto screen = std::make_shared<ZYLThisDeviceSettings>(presentation(true), [this](bool on) { calls.push_back(on); });
  EXPECT_TRUE(screen->requiresCode());
  // A later record with the requirement off does not reach the switch;
  // its name, network and code do reach the page.
  for (const std::string code : {"AB", "", "ABCDE"}) {
    // Codes of two, zero and five characters reach the card unchanged, and an empty code does not
    // remove it.
    auto later = presentation(false, code);
    later.deviceName = "Kitchen";
    const auto shown = page(*screen, later);
    EXPECT_TRUE(toggleOf(shown).value.get());
    EXPECT_EQ(test::itemsOf<RowLabel>(test::sectionAt(shown, 0))[0]->title, "Kitchen");
    ASSERT_EQ(shown.blocks.size(), 2u);
    EXPECT_EQ(cards.back().code, code);
  }
  // The callback reports flips only: neither the starting value nor building pages counts as one.
  EXPECT_TRUE(calls.empty());

  // A new code is a new card; the same code keeps the one drawn.
  const auto a = std::get<Custom>(page(*screen, presentation(true, "AB")).blocks[1]).id;
  // The id follows the code and not the number of pages built: AB and CD differ, and a third page
  // with AB gets the first id again.
  const auto b = std::get<Custom>(page(*screen, presentation(true, "CD")).blocks[1]).id;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, std::get<Custom>(page(*screen, presentation(true, "AB")).blocks[1]).id);

  // The same screen is used after the language change, so its texts must be looked up again on
  // each page() call.
  language_.store(Json("indonesian"));
  const auto translated = page(*screen, presentation(true));
  EXPECT_EQ(translated.title, "Perangkat ini");
  EXPECT_EQ(cards.back().heading, "KODE PERANGKAT");
  EXPECT_EQ(cards.back().footnote, "Kode diberikan oleh layanan receiver dan tidak pernah dibuat-buat oleh UI.");
  EXPECT_EQ(toggleOf(translated).title, "Wajibkan kode koneksi");
  EXPECT_EQ(toggleOf(translated).note, "Pengirim baru harus memasukkan kode yang tampil pada perangkat ini");
}

TEST(HelpTopics, TheLanguageRuleChoosesTheList) {
  struct Case {
    std::optional<Json> stored;
    std::vector<std::string> preferred;
    bool indonesian;
  };
  // A stored language wins over the preferred list. With "system" or nothing stored, the first
  // preferred entry decides alone: {"en-US", "id-ID"} gives English. Letter case and region do not
  // matter for "ID" and "id-ID", while "ms" and an empty list fall back to English.
  const Case cases[] = {
      {std::nullopt, {"id-ID"}, true},         {std::nullopt, {"ID"}, true},
      {std::nullopt, {"en-US", "id-ID"}, false}, {std::nullopt, {"ms"}, false},
      {std::nullopt, {}, false},               {Json("indonesian"), {"en-US"}, true},
      {Json("english"), {"id-ID"}, false},     {Json("system"), {"id"}, true},
  };
  for (const auto& c : cases) {
    test::ClientLanguage language;
    language.store(c.stored);
    language.prefer(c.preferred);
    const auto& expected = c.indonesian ? ZYLHelpTopic::indonesian() : ZYLHelpTopic::english();
    // Comparing addresses proves that topics() hands out one of the two lists itself and not a
    // copy with equal texts.
    EXPECT_EQ(&ZYLHelpView::topics(), &expected) << (c.preferred.empty() ? "none" : c.preferred[0]);
    const auto page = ZYLHelpView::page({});
    EXPECT_EQ(page.title, c.indonesian ? "Bantuan" : "Help");
    EXPECT_EQ(test::itemsOf<NavigationRow>(test::sectionAt(page, 0))[0]->title, expected[0].title);
  }
}

TEST(HelpTopics, BothListsShareSymbolsAndOrderWithThreeParagraphsEach) {
  const auto& english = ZYLHelpTopic::english();
  const auto& indonesian = ZYLHelpTopic::indonesian();
  // The sizes are asserted before the loop because one index reads both lists and the symbols; a
  // shorter list would be read past its end.
  ASSERT_EQ(english.size(), 7u);
  ASSERT_EQ(indonesian.size(), 7u);
  const std::vector<std::string> symbols{"sparkles",       "network.slash", "play.rectangle", "gamecontroller",
                                         "rectangle.on.rectangle", "hand.raised", "envelope"};
  for (std::size_t index = 0; index < english.size(); ++index) {
    EXPECT_EQ(english[index].symbol, symbols[index]);
    EXPECT_EQ(indonesian[index].symbol, symbols[index]);
    EXPECT_NE(english[index].title, indonesian[index].title);
    for (const auto* list : {&english, &indonesian}) {
      const auto& topic = (*list)[index];
      // This stops the test on a wrong count, which also protects the fixed paragraph indexes 0
      // and 2 used after the loop.
      ASSERT_EQ(topic.paragraphs.size(), 3u) << topic.title;
      for (const auto& paragraph : topic.paragraphs) EXPECT_FALSE(paragraph.empty()) << topic.title;
      EXPECT_FALSE(topic.summary.empty());
      // Texts naming a platform name this system's own.
      for (const auto& paragraph : topic.paragraphs) EXPECT_EQ(paragraph.find("Apple"), std::string::npos) << paragraph;
    }
  }
  // The expected line is built from the configured address, so the test holds for any
  // configuration, and both languages must carry the same untranslated line.
  const std::string contact = "Email: " + ZYLProductLinks::configured().supportEmail;
  EXPECT_EQ(english[6].title, "Contact support");
  EXPECT_EQ(english[6].paragraphs[0], contact);
  EXPECT_EQ(indonesian[6].title, "Hubungi dukungan");
  EXPECT_EQ(indonesian[6].paragraphs[0], contact);
  // A search from the back limited to position 0 can match only at the start, so a result of 0
  // means the paragraph has this prefix.
  EXPECT_EQ(english[0].paragraphs[0].rfind("Keep the Linux Player", 0), 0u);
  EXPECT_EQ(indonesian[4].paragraphs[2], "Hentikan berbagi sebelum membuka informasi sensitif. Klien TV hanya berfungsi "
                                         "sebagai Player.");
}

TEST(HelpTopics, TheListShowsSevenRowsAndSixDividersAndAnArticleKeepsItsTopic) {
  test::ClientLanguage language;
  language.store(Json("english"));
  std::vector<std::string> asked;
  const auto page = ZYLHelpView::page([&](const ZYLHelpTopic& topic) {
    asked.push_back(topic.title);
    return ZYLViewFactory{};
  });
  const auto& section = test::sectionAt(page, 0);
  EXPECT_FALSE(section.title.has_value());
  const auto lines = outline(section);
  // Seven rows with a divider between neighbours make 7 + 6 = 13 lines, which puts the dividers at
  // the odd indexes 1 to 11.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines.front(), "Getting started>");
  for (std::size_t index = 1; index < lines.size(); index += 2) EXPECT_EQ(lines[index], "-");
  const auto rows = test::itemsOf<NavigationRow>(section);
  EXPECT_EQ(rows[1]->note, "Check local-network access, host status, and pairing.");
  EXPECT_EQ(rows[1]->symbol, "network.slash");
  // No row was opened, so the seven calls come from building the page, one for each topic.
  EXPECT_EQ(asked.size(), 7u);

  // The article is made from an English topic before the language changes. Its title and card must
  // stay English, because it shows the topic it was given and does not look it up again.
  const ZYLHelpArticle article{ZYLHelpTopic::english()[2]};
  language.store(Json("indonesian"));
  std::vector<std::string> carded;
  const auto shown = article.page([&](const ZYLHelpTopic& topic) {
    carded.push_back(topic.paragraphs[0]);
    return ZYLViewFactory{};
  });
  EXPECT_EQ(shown.title, "Picture and sound");
  EXPECT_EQ(carded, (std::vector<std::string>{ZYLHelpTopic::english()[2].paragraphs[0]}));
}

}  // namespace
}  // namespace zyl::ui
