/*
 * Compares the compiled-in catalog with the JSON rows behind it, spot-checks exact texts, and has
 * several threads race for the first build.
 */
#include "stream-host/catalog/host_language_catalog.hpp"

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zyl::host {
namespace {

// The rows as the repository holds them, read without the generator.
nlohmann::json sourceRows() {
  std::ifstream file(ZYL_CATALOG_ROWS_JSON);
  return nlohmann::json::parse(file);
}

TEST(HostLanguageCatalog, EveryRowIsCompiledInAndNothingElse) {
  const auto rows = sourceRows();
  const auto& catalog = hostLanguageCatalog();
  // The fixed count must change whenever rows are added or removed. Equal sizes together with the
  // loop below rule out extra entries, and a repeated key would leave the map smaller than the
  // list.
  EXPECT_EQ(rows.size(), 2085u);
  EXPECT_EQ(catalog.size(), 2085u);
  for (const auto& row : rows) {
    const auto found = catalog.find(row[0].get<std::string>());
    // Stops before the end iterator would be dereferenced.
    ASSERT_NE(found, catalog.end()) << row[0];
    EXPECT_EQ(found->second.id, row[1].get<std::string>()) << row[0];
    EXPECT_EQ(found->second.en, row[2].get<std::string>()) << row[0];
  }
  // Near misses of real-looking keys and the empty key show that lookups match whole keys exactly.
  for (const char* foreign : {"mac_stop_", "Mac_stop", "", "mac_benchmark", "host_message_53", "android_129"}) {
    EXPECT_EQ(catalog.count(foreign), 0u) << foreign;
  }
}

TEST(HostLanguageCatalog, RowsKeepTheirExactTexts) {
  const auto& catalog = hostLanguageCatalog();
  const auto& report = catalog.at("mac_stability_report");
  // The doubled backslash means the table holds a backslash and an n; turning them into a line
  // feed is left to the lookup functions.
  EXPECT_NE(report.id.find("Loss maksimum: %.2f%%\\nDecoder"), std::string_view::npos);
  EXPECT_NE(report.en.find("Maximum loss: %.2f%%\\nMaximum"), std::string_view::npos);
  EXPECT_EQ(catalog.at("desktop_update_downloading").en, "Downloading update… {percent}%");
  EXPECT_EQ(catalog.at("mac_permission_unused").id, "○ Tidak digunakan");
  EXPECT_EQ(catalog.at("video_help_ShowCursor_title").en, "video_help_ShowCursor_title");
  EXPECT_EQ(catalog.at("android_61").id, "tidak tersedia");
}

TEST(HostLanguageCatalog, ConcurrentFirstLookupsShareOneBuild) {
  // A separate object, because earlier cases may already have built the process-wide table.
  HostLanguageCatalog catalog;
  std::vector<const TextTable*> seen(8);
  {
    // The threads join at the end of this block, so the build count and the results are read only
    // after all have finished.
    std::vector<std::jthread> threads;
    for (std::size_t index = 0; index < seen.size(); ++index) {
      threads.emplace_back([&, index] {
        // Each thread writes its own element of a vector sized beforehand, so no lock is needed.
        seen[index] = &catalog.table();
        EXPECT_EQ(seen[index]->at("done").en, "Done");
      });
    }
  }
  EXPECT_EQ(catalog.builds(), 1u);
  for (const auto* table : seen) EXPECT_EQ(table, seen.front());
  EXPECT_EQ(catalog.table().size(), 2085u);
}

}  // namespace
}  // namespace zyl::host
