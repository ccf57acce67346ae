/*
 * Pins the exact texts, row order, symbols and addresses of the product links, the about page, the
 * legal documents and the general rows. Pages are plain values, so the tests need no view: they
 * flatten a section with outline, where "-" is a divider and ">" marks a row that navigates, and
 * call the actions by hand. Lambdas passed in as factories and openers record what they were
 * given. Texts are fixed when a page is built, so a test stores the language first and builds
 * again after changing it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/settings/rules/about_screens.hpp"
#include "stream-ui/settings/rules/general_settings_rows.hpp"
#include "stream-ui/settings/rules/product_links.hpp"
#include "stream-ui/settings/rules/tests/support/page_outline.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using platform::Json;
using test::outline;

// Shared by the tests below. The website has neither a port nor a trailing slash, so the expected
// addresses can be read as this string plus a path.
const ZYLProductLinks kLinks{"https://zyl.example", "help@zyl.example", "Made by the ZYL team"};

TEST(ProductLinks, OnlyTheWebsiteAndAddressesUnderItAreItsOwn) {
  struct Case {
    const char* url;
    bool own;
  };
  for (const Case& c : {Case{"https://zyl.example", true}, Case{"https://zyl.example/", true},
                        Case{"https://zyl.example/privacy/", true}, Case{"http://zyl.example/privacy/", false},
                        Case{"https://zyl.example.attacker.test/", false}, Case{"https://zyl.examples/", false},
                        Case{"https://zyl.example@attacker.test/", false}, Case{"https://zyl.example:8443/", false},
                        Case{"https://zyl.example/a b", false}, Case{"https://zyl.example/\nx", false},
                        Case{"https://zyl.example\\@attacker.test", false}, Case{"", false},
                        Case{"file:///etc/passwd", false}}) {
    EXPECT_EQ(kLinks.isWebsiteAddress(c.url), c.own) << c.url;
  }
  EXPECT_EQ(kLinks.websiteHost(), "zyl.example");
  // The host loses its port as well as its scheme: the cut falls at the colon before 8443.
  EXPECT_EQ((ZYLProductLinks{"https://docs.zyl.example:8443", "", ""}.websiteHost()), "docs.zyl.example");
  EXPECT_EQ(kLinks.documentAddress("terms"), "https://zyl.example/terms/");
  // The build's own values are the configured ones, checked at configure.
  EXPECT_TRUE(ZYLProductLinks::configured().website.starts_with("https://"));
  // documentAddress adds its own slash after the website, so a trailing one here would give a
  // double slash in the document addresses.
  EXPECT_FALSE(ZYLProductLinks::configured().website.ends_with("/"));
}

TEST(AboutView, TheHeaderTheWebsiteAndTheLegalRows) {
  test::ClientLanguage language;
  language.store(Json("english"));
  std::vector<ZYLAboutHeader> headers;
  std::vector<std::string> documents;
  std::vector<std::string> opened;
  const auto open = [&](const std::string& url) { opened.push_back(url); };
  auto page = ZYLAboutView{"2.3.1"}.page(
      kLinks,
      [&](const ZYLAboutHeader& header) {
        // Runs while the page is being built, not when a view is shown, which is why the headers
        // can be counted straight after page() returns.
        headers.push_back(header);
        return ZYLViewFactory{};
      },
      [&](const ZYLLegalInfo& document) {
        // Title, path and symbol are joined into one string, so a single comparison covers the
        // three fields and the order of the documents.
        documents.push_back(document.title + " | " + document.path + " | " + document.symbol);
        return ZYLViewFactory{};
      },
      open);
  EXPECT_EQ(page.title, "About & Legal");
  // An ASSERT rather than an EXPECT, because the lines below index into the blocks and would read
  // past the end of a shorter list.
  ASSERT_EQ(page.blocks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Custom>(page.blocks[0]));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].versionLine, "Version 2.3.1");
  EXPECT_EQ(headers[0].makerLine, "Made by the ZYL team");
  const auto& links = test::sectionAt(page, 1);
  EXPECT_EQ(outline(links), (std::vector<std::string>{"Website", "-", "Privacy>", "-", "Terms>", "-",
                                                      "Third-party notices>"}));
  // The website is a label with an action, not a navigation row, so its outline has no ">" and it
  // is fetched by another type.
  const auto& website = *test::itemsOf<RowLabel>(links)[0];
  EXPECT_EQ(website.note, "zyl.example");
  EXPECT_EQ(website.symbol, "safari");
  EXPECT_EQ(website.trailing, "arrow.up.right");
  website.action();
  // The row shows the bare host but opens the full origin, with no slash added.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://zyl.example"}));
  EXPECT_EQ(documents, (std::vector<std::string>{"Privacy | privacy | hand.raised", "Terms | terms | doc.text",
                                                 "Third-party notices | third-party-software | doc.text"}));
  for (const auto* row : test::itemsOf<NavigationRow>(links)) EXPECT_FALSE(row->note.has_value());

  // An empty version leaves the word and the space; no maker's line, no line.
  EXPECT_EQ(ZYLAboutView{""}.header(kLinks).versionLine, "Version ");
  // The empty maker's line becomes an absent value rather than an empty string, so a view can tell
  // that there is nothing to draw.
  EXPECT_FALSE(ZYLAboutView{""}.header({"https://zyl.example", "", ""}).makerLine.has_value());

  language.store(Json("indonesian"));
  // The recorders only append, so the English entries have to go before the second page is built;
  // otherwise headers[0] would still be the English header.
  headers.clear();
  documents.clear();
  page = ZYLAboutView{"2.3.1"}.page(
      kLinks,
      [&](const ZYLAboutHeader& header) {
        headers.push_back(header);
        return ZYLViewFactory{};
      },
      [&](const ZYLLegalInfo& document) {
        documents.push_back(document.title + " | " + document.path + " | " + document.symbol);
        return ZYLViewFactory{};
      },
      open);
  EXPECT_EQ(page.title, "Tentang & Legal");
  EXPECT_EQ(headers[0].versionLine, "Versi 2.3.1");
  // The maker's line comes from the links unchanged and is not translated.
  EXPECT_EQ(headers[0].makerLine, "Made by the ZYL team");
  EXPECT_EQ(outline(test::sectionAt(page, 1))[0], "Website");
  // Titles change with the language, while paths and symbols stay the same, so a document keeps
  // its address in both languages.
  EXPECT_EQ(documents,
            (std::vector<std::string>{"Privasi | privacy | hand.raised", "Ketentuan | terms | doc.text",
                                      "Pemberitahuan pihak ketiga | third-party-software | doc.text"}));
}

TEST(LegalInfo, TheHeadingByLanguageAndTheDocumentsAddress) {
  struct Case {
    const char* language;
    std::vector<std::string> headings;
  };
  // Both languages expect the same three addresses; only the headings and the button title differ.
  for (const Case& c : {Case{"english", {"Current Privacy", "Current Terms", "Current Third-party notices"}},
                        Case{"indonesian", {"Privasi terbaru", "Ketentuan terbaru", "Pemberitahuan pihak ketiga terbaru"}}}) {
    test::ClientLanguage language;
    language.store(Json(c.language));
    std::vector<std::string> opened;
    std::vector<std::string> headings;
    // Asked for inside the loop, after the language is stored, so that titles and summaries come
    // in that language.
    for (const auto& document : ZYLLegalInfo::documents()) {
      const auto page = document.page(kLinks, [&](const std::string& url) { opened.push_back(url); });
      EXPECT_EQ(page.title, document.title);
      ASSERT_EQ(page.blocks.size(), 2u);
      // std::get throws when the block holds another type, so a changed page layout fails here
      // instead of being compared wrongly.
      const auto& empty = std::get<EmptyState>(page.blocks[0]);
      EXPECT_EQ(empty.symbol, "doc.text");
      EXPECT_EQ(empty.message, document.summary);
      headings.push_back(empty.title);
      const auto& button = std::get<PrimaryButton>(page.blocks[1]);
      // The cast to std::string makes this compare the characters; two const char pointers would
      // compare their addresses.
      EXPECT_EQ(button.title, std::string(c.language) == "english" ? "Open current document" : "Buka dokumen terbaru");
      EXPECT_EQ(button.symbol, "arrow.up.right");
      // Pressing the button is what fills opened, one address for each document, in the order of
      // documents().
      button.action();
    }
    EXPECT_EQ(headings, c.headings);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://zyl.example/privacy/", "https://zyl.example/terms/",
                                                "https://zyl.example/third-party-software/"}));
  }
}

TEST(GeneralSettingsRows, TheLanguageNoteFollowsTheStoredPreference) {
  struct Case {
    std::optional<Json> stored;
    std::vector<std::string> preferred;
    const char* note;
  };
  // A stored "english" or "indonesian" wins over the preferred languages: "english" with "id-ID"
  // gives "English". With nothing stored, or with "fr", which is not a choice here, the note is
  // the word for automatic, in Indonesian when the preferred language is "id" or "id-ID" and in
  // English otherwise, also for an empty list.
  const Case cases[] = {
      {std::nullopt, {"id-ID"}, "Otomatis"},         {std::nullopt, {}, "Automatic"},
      {std::nullopt, {"en-GB"}, "Automatic"},        {Json("english"), {"id-ID"}, "English"},
      {Json("indonesian"), {"en-US"}, "Bahasa Indonesia"}, {Json("fr"), {"id"}, "Otomatis"},
  };
  for (const auto& c : cases) {
    test::ClientLanguage language;
    language.store(c.stored);
    language.prefer(c.preferred);
    EXPECT_EQ(generalLanguageNote(), c.note);
    // The same note is checked again through the row that shows it. The language row is expected
    // first among the navigation rows, hence index 0.
    const Section group{"", std::nullopt, generalLanguageAndDiagnostics(test::PresentationFixture(), {})};
    EXPECT_EQ(test::itemsOf<NavigationRow>(group)[0]->note, c.note);
  }
}

TEST(GeneralSettingsRows, TheSectionOrdersItsRowsWithADividerBetweenEveryTwo) {
  test::ClientLanguage language;
  language.store(Json("english"));
  ZYLDashboardPresentation presentation = test::PresentationFixture();
  presentation.deviceName = "Living room";
  presentation.networkLabel = "192.168.1.20";
  // Left empty to show that the about note keeps its "v" with nothing after it; the full form is
  // checked further down.
  presentation.version = "";
  const auto section = generalSection(presentation, {});
  EXPECT_EQ(section.title, "General");
  // Five rows take four dividers, with none at either end.
  EXPECT_EQ(outline(section), (std::vector<std::string>{"This device>", "-", "Language>", "-", "Diagnostics>", "-",
                                                        "Help>", "-", "About>"}));
  std::vector<std::string> rows;
  for (const auto* row : test::itemsOf<NavigationRow>(section)) {
    rows.push_back(row->title + " | " + row->note.value_or("<none>") + " | " + row->symbol);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"This device | Living room | iphone", "Language | English | globe",
                                            "Diagnostics | 192.168.1.20 | waveform.path.ecg",
                                            "Help | <none> | questionmark.circle", "About | ZYL Stream v | info.circle"}));
  EXPECT_EQ(generalAboutNote("1.4.0"), "ZYL Stream v1.4.0");
  // The groups the settings root places on their own.
  EXPECT_EQ(outline(Section{"", std::nullopt, generalDeviceRow(presentation, {})}),
            (std::vector<std::string>{"This device>"}));
  // The group has a divider inside but none at its ends, so whoever joins groups adds the ones
  // between them. The unnamed Section is there because outline takes a section, not a list of
  // items.
  EXPECT_EQ(outline(Section{"", std::nullopt, generalHelpAndAbout(presentation, {})}),
            (std::vector<std::string>{"Help>", "-", "About>"}));

  language.store(Json("indonesian"));
  // Built anew from the same presentation: the earlier section keeps its English texts.
  const auto translated = generalSection(presentation, {});
  EXPECT_EQ(translated.title, "Umum");
  EXPECT_EQ(outline(translated), (std::vector<std::string>{"Perangkat ini>", "-", "Bahasa>", "-", "Diagnostik>", "-",
                                                           "Bantuan>", "-", "Tentang>"}));
}

}  // namespace
}  // namespace zyl::ui
