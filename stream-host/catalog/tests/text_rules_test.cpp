/*
 * Checks the catalog rules row by row, then duplicate keys, then the reading of conversions. The
 * row cases pass a one-row catalog to catalogProblems and compare the complete list of messages,
 * so an extra report fails a case as surely as a missing one.
 */
#include "stream-host/catalog/text_rules.hpp"

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

TEST(CatalogRules, EachBrokenRuleIsReportedForItsRow) {
  // One character over the limit of 503.
  const std::string longText(504, 'a');
  // Exactly at the limit in code points though twice that in bytes, so this row passes just when
  // code points are counted.
  const std::string longUtf8 = [] {
    std::string text;
    for (int i = 0; i < 503; ++i) text += "\xC3\xA9";  // 503 code points, 1,006 bytes
    return text;
  }();
  struct Case {
    CatalogRowText row;
    const char* problem;  // nullptr: the row is fine
  };
  // The three invalid UTF-8 samples are a cut-off sequence, an overlong form and an encoded
  // surrogate. Swapping %.1f and %.2f is a fault because arguments are taken by position; swapping
  // {name} and {count} is fine because the names identify them.
  const Case cases[] = {
      {{"mac_stop", "Stop", "Stop"}, nullptr},
      {{"mac_claimed_limit", " · batas klaim %d×%d", " · claimed limit %d×%d"}, nullptr},
      {{"desktop_update_downloading", "Mengunduh… {percent}%", "Downloading… {percent}%"}, nullptr},
      {{"encoder_label_fec_percentage", "Video FEC (%)", "Video FEC (%)"}, nullptr},
      {{"video_help_ShowCursor_title", "a", "b"}, nullptr},
      {{"mac_long", longUtf8, "x"}, nullptr},
      {{"video_help_ShowCursor_other", "a", "b"}, "key character outside [a-z0-9_]"},
      {{"mac-stop", "a", "b"}, "key character outside [a-z0-9_]"},
      {{"mac", "a", "b"}, "key length outside 4 to 163"},
      {{std::string(164, 'k'), "a", "b"}, "key length outside 4 to 163"},
      {{"mac_empty", "", "x"}, "id empty text"},
      {{"mac_long", "x", longText}, "en text over 503 code points"},
      {{"mac_utf8", "\xE2\x80", "x"}, "id text is not valid UTF-8"},
      {{"mac_utf8", "\xC0\xAF", "x"}, "id text is not valid UTF-8"},
      {{"mac_utf8", "x", "\xED\xA0\x80"}, "en text is not valid UTF-8"},
      {{"mac_conv", "%d dari %d", "%d of %@"}, "conversions differ between id and en"},
      {{"mac_conv", "%.1f / %.2f", "%.2f / %.1f"}, "conversions differ between id and en"},
      {{"mac_names", "{name} {name}", "{name} {count}"}, "placeholders differ between id and en"},
      {{"mac_names", "{name} {count}", "{count} {name}"}, nullptr},
      {{"mac_mixed", "{name} %@", "{name} %@"}, "placeholders and conversions in one row"},
  };
  for (const auto& c : cases) {
    const auto problems = catalogProblems({c.row});
    if (c.problem) {
      EXPECT_EQ(problems, std::vector<std::string>{c.row.key + ": " + c.problem}) << c.row.id;
    } else {
      EXPECT_TRUE(problems.empty()) << c.row.key << ": " << (problems.empty() ? "" : problems.front());
    }
  }
}

TEST(CatalogRules, DuplicateKeysAreReported) {
  // The two mac_stop rows differ in their Indonesian text; the key alone makes them duplicates,
  // and the report comes once, for the later row.
  const auto problems = catalogProblems({{"mac_stop", "Stop", "Stop"}, {"done", "Selesai", "Done"},
                                         {"mac_stop", "Hentikan", "Stop"}});
  EXPECT_EQ(problems, std::vector<std::string>{"mac_stop: duplicate key"});
}

TEST(CatalogRules, ConversionsAreReadAsWritten) {
  // Flags, width and precision stay in the strings, so %.1f and %.2f compare as different.
  EXPECT_EQ(conversionsOf("Loss %.2f%% · %02d · %-5@ · %+ 3i · %u"),
            (std::vector<std::string>{"%.2f", "%%", "%02d", "%-5@", "%+ 3i", "%u"}));
  // A percent sign that starts no conversion is plain text.
  EXPECT_TRUE(conversionsOf("{percent}% (%) 100%x %").empty());
}

}  // namespace
}  // namespace zyl::host
