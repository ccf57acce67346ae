/*
 * Checks the pages that the language and diagnostics screens build by reading titles, notes,
 * symbols and row order out of the page model, not from a drawn view. Both tests steer the wording
 * through a language value kept in test::ClientLanguage, and a page takes its wording at the
 * moment page() runs, so a page kept from before a tap keeps its old text. Taps are made by
 * calling the action held in a row or button. After that the tests read back the stored value, a
 * counter or a freshly built page.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/client_defaults.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/diagnostics_screen.hpp"
#include "stream-ui/settings/rules/language_screen.hpp"
#include "stream-ui/settings/rules/tests/support/page_outline.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using platform::Json;
using test::outline;

// The rows' titles, each marked "✓" when it carries the check mark.
std::vector<std::string> checks(const ZYLSettingsPageModel& page) {
  std::vector<std::string> rows;
  for (const auto* row : test::itemsOf<RowLabel>(test::sectionAt(page, 0))) {
    // These expectations run inside the helper, so every test that lists rows also proves their
    // symbols. Because a trailing symbol can only be the check mark, the "✓" below may stand for
    // whatever trailing value is present.
    EXPECT_EQ(row->symbol, "globe");
    EXPECT_TRUE(!row->trailing || *row->trailing == "checkmark");
    rows.push_back(row->title + (row->trailing ? " ✓" : ""));
  }
  return rows;
}

// Returns the row by value because the page is a local: a pointer from itemsOf points into it and
// would dangle after the return. The row's action can still be called on the copy. Index 0 is the
// automatic choice, 1 English and 2 Indonesian.
RowLabel languageRow(ZYLLanguageSettings& screen, std::size_t index) {
  const auto page = screen.page();
  return *test::itemsOf<RowLabel>(test::sectionAt(page, 0)).at(index);
}

TEST(LanguageSettings, TheCheckMarkFollowsTheStoredChoiceAndATapStoresAtOnce) {
  test::ClientLanguage language;
  // Nothing is stored yet, so the automatic row carries the mark and the wording follows the
  // preferred system language, Indonesian here.
  language.prefer({"id-ID"});
  auto screen = std::make_shared<ZYLLanguageSettings>();
  int redraws = 0;
  screen->changed = [&] { ++redraws; };

  auto page = screen->page();
  EXPECT_EQ(page.title, "Bahasa");
  EXPECT_EQ(ZYLLanguageSettings::selection(), "system");
  EXPECT_EQ(checks(page), (std::vector<std::string>{"Otomatis ✓", "English", "Bahasa Indonesia"}));
  // outline writes a divider as "-", so three rows give five entries, with no divider after the
  // last row.
  EXPECT_EQ(outline(test::sectionAt(page, 0)),
            (std::vector<std::string>{"Otomatis", "-", "English", "-", "Bahasa Indonesia"}));
  EXPECT_EQ(test::itemsOf<RowLabel>(test::sectionAt(page, 0))[0]->note, "Gunakan pengaturan bahasa sistem");
  const auto& note = std::get<Text>(page.blocks.at(1));
  EXPECT_EQ(note.text, "Bahasa yang dipilih disimpan dan langsung diterapkan di seluruh aplikasi.");
  EXPECT_EQ(note.size, 12);
  EXPECT_EQ(note.tone, TextTone::mist);

  // The action stores the choice and calls changed within the same call; there is no apply step to
  // wait for.
  languageRow(*screen, 1).action();
  EXPECT_EQ(language.defaults().string("app-language"), "english");
  EXPECT_EQ(redraws, 1);
  // The next page built, this one included, speaks English.
  page = screen->page();
  EXPECT_EQ(page.title, "Language");
  EXPECT_EQ(checks(page), (std::vector<std::string>{"Automatic", "English ✓", "Bahasa Indonesia"}));
  EXPECT_EQ(test::itemsOf<RowLabel>(test::sectionAt(page, 0))[0]->note, "Use the system language setting");
  EXPECT_EQ(std::get<Text>(page.blocks.at(1)).text,
            "The selected language is saved and applied throughout the app immediately.");

  // Tapping the chosen row again stores the same and changes nothing seen.
  languageRow(*screen, 1).action();
  EXPECT_EQ(language.defaults().string("app-language"), "english");
  // page dates from after the first tap, so its equality with a new page shows that the second tap
  // moved neither the mark nor the titles.
  EXPECT_EQ(checks(screen->page()), checks(page));
  EXPECT_EQ(screen->page().title, "Language");

  languageRow(*screen, 2).action();
  EXPECT_EQ(language.defaults().string("app-language"), "indonesian");
  EXPECT_EQ(screen->page().title, "Bahasa");
}

TEST(LanguageSettings, AnUnknownStoredValueChecksNoRowUntilATapReplacesIt) {
  test::ClientLanguage language;
  language.prefer({"en-US"});
  // A language that has no row, a known word in the wrong letter case, and a value that is not a
  // string. Each of them leaves the wording to the preferred system language, which is English for
  // "en-US".
  for (const auto& stored : {Json("fr"), Json("English"), Json(5)}) {
    language.store(stored);
    auto screen = std::make_shared<ZYLLanguageSettings>();
    const auto page = screen->page();
    EXPECT_EQ(page.title, "Language") << stored.dump();
    // The marks are compared for the two strings only. For the number, the test relies on the
    // title and on what the tap stores.
    if (stored.is_string()) {
      EXPECT_EQ(checks(page), (std::vector<std::string>{"Automatic", "English", "Bahasa Indonesia"})) << stored.dump();
    }
    // Row 0 overwrites the odd value with "system", after which the automatic row is marked again.
    languageRow(*screen, 0).action();
    EXPECT_EQ(language.defaults().string("app-language"), "system");
    EXPECT_EQ(checks(screen->page())[0], "Automatic ✓");
  }
}

TEST(DiagnosticsView, ShowsEveryFindingOfTheRecordAndRunsOncePerTap) {
  test::ClientLanguage language;
  language.store(Json("english"));
  int runs = 0;
  // The strings fill the rows in this order: network, host, metrics, codec, controllers. The
  // second is empty on purpose, to follow an empty finding through to its row.
  const ZYLDiagnosticsView view{{"Wi-Fi 192.168.1.20", "", "60 FPS", "FFmpeg · HEVC", "2 connected"}, [&] { ++runs; }};
  const auto page = view.page();
  EXPECT_EQ(page.title, "Diagnostics");
  // Must stop the test on failure, since blocks are indexed without a bounds check further down.
  ASSERT_EQ(page.blocks.size(), 4u);

  auto rows = [](const Section& section) {
    std::vector<std::string> lines;
    for (const auto* row : test::itemsOf<RowLabel>(section)) {
      EXPECT_FALSE(row->trailing.has_value());
      EXPECT_FALSE(row->asset.has_value());
      lines.push_back(row->title + " | " + row->note.value_or("<none>") + " | " + row->symbol);
    }
    return lines;
  };
  const auto& connection = test::sectionAt(page, 0);
  EXPECT_EQ(connection.title, "Connection");
  EXPECT_EQ(outline(connection), (std::vector<std::string>{"Local network", "-", "Host reachability & speed"}));
  // An empty finding still has its row.
  EXPECT_EQ(rows(connection), (std::vector<std::string>{"Local network | Wi-Fi 192.168.1.20 | network",
                                                        "Host reachability & speed |  | speedometer"}));
  const auto& streaming = test::sectionAt(page, 1);
  EXPECT_EQ(streaming.title, "Streaming");
  EXPECT_EQ(rows(streaming), (std::vector<std::string>{"Session metrics | 60 FPS | chart.xyaxis.line",
                                                       "Hardware & codec | FFmpeg · HEVC | cpu",
                                                       "Controllers | 2 connected | gamecontroller"}));
  // Three rows and the two dividers between them.
  EXPECT_EQ(outline(streaming).size(), 5u);

  const auto& run = std::get<PrimaryButton>(page.blocks[2]);
  EXPECT_EQ(run.title, "Run diagnostics");
  EXPECT_EQ(run.symbol, "play.fill");
  EXPECT_TRUE(run.enabled);
  // Building the page must not run the diagnostics; only the button's action does, once per call.
  EXPECT_EQ(runs, 0);
  run.action();
  run.action();
  EXPECT_EQ(runs, 2);

  const auto& advice = test::sectionAt(page, 3);
  EXPECT_EQ(advice.title, "Advice");
  EXPECT_EQ(rows(advice), (std::vector<std::string>{
                              "Network settings | Use Ethernet or 5/6 GHz Wi-Fi; keep devices on the same local "
                              "network. | lightbulb"}));

  // The same view serves both languages: it holds just the findings and the action, and looks up
  // its titles each time page() is called.
  language.store(Json("indonesian"));
  const auto translated = view.page();
  EXPECT_EQ(translated.title, "Diagnostik");
  EXPECT_EQ(test::sectionAt(translated, 0).title, "Koneksi");
  EXPECT_EQ(outline(test::sectionAt(translated, 0)),
            (std::vector<std::string>{"Jaringan lokal", "-", "Keterjangkauan & kecepatan Host"}));
  EXPECT_EQ(test::sectionAt(translated, 1).title, "Streaming");
  EXPECT_EQ(outline(test::sectionAt(translated, 1)),
            (std::vector<std::string>{"Metrik sesi", "-", "Hardware & codec", "-", "Controller"}));
  EXPECT_EQ(std::get<PrimaryButton>(translated.blocks[2]).title, "Jalankan diagnostik");
  EXPECT_EQ(test::sectionAt(translated, 3).title, "Saran");
  EXPECT_EQ(test::itemsOf<RowLabel>(test::sectionAt(translated, 3))[0]->note,
            "Gunakan Ethernet atau Wi-Fi 5/6 GHz; pastikan perangkat berada di jaringan lokal yang sama.");
}

}  // namespace
}  // namespace zyl::ui
