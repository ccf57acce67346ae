#pragma once
// The catalog's rows as compiled in from catalog_rows.json by the build's
// generator, which refuses rows that break the rules of text_rules.hpp.
// Only host_language_catalog.cpp reads them.
#include <cstddef>
#include <string_view>

namespace zyl::host::catalog_rows {

struct CatalogRow {
  std::string_view key;
  std::string_view id;
  std::string_view en;
};

extern const CatalogRow kRows[];
extern const std::size_t kRowCount;

}  // namespace zyl::host::catalog_rows
