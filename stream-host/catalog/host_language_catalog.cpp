/*
 * Fills the text table from the compiled-in rows on first use and returns that same table on later
 * calls.
 */
#include "stream-host/catalog/host_language_catalog.hpp"

#include "stream-host/catalog/catalog_rows.hpp"

namespace zyl::host {

const TextTable& HostLanguageCatalog::table() {
  std::call_once(once_, [this] {
    table_.reserve(catalog_rows::kRowCount);
    for (std::size_t index = 0; index < catalog_rows::kRowCount; ++index) {
      const auto& row = catalog_rows::kRows[index];
      // Only views are stored, pointing at constant row data that lasts as long as the process.
      table_.emplace(row.key, TextPair{row.id, row.en});
    }
    ++builds_;
  });
  return table_;
}

const TextTable& hostLanguageCatalog() {
  static HostLanguageCatalog catalog;
  return catalog.table();
}

}  // namespace zyl::host
