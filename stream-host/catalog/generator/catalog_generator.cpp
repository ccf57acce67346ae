// Checks the catalog's rows and writes them as a C++ array.
//   zyl_catalog_generator <rows.json> <output.cpp>
// Exits 1, writing nothing, when a row breaks a rule of the catalog.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "stream-host/catalog/text_rules.hpp"

namespace {

using zyl::host::CatalogRowText;

std::vector<CatalogRowText> readRows(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) throw std::runtime_error("cannot read " + file.string());
  const auto document = nlohmann::json::parse(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
  if (!document.is_array()) throw std::runtime_error("the rows are not a JSON array");
  std::vector<CatalogRowText> rows;
  rows.reserve(document.size());
  for (const auto& row : document) {
    if (!row.is_array() || row.size() != 3 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string()) {
      throw std::runtime_error("a row is not [key, id, en]: " + row.dump());
    }
    rows.push_back({row[0].get<std::string>(), row[1].get<std::string>(), row[2].get<std::string>()});
  }
  return rows;
}

// A C++ string literal of the bytes: printable ASCII as is, the rest as
// three-digit octal escapes, which never run into the next character.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

void writeSource(const std::vector<CatalogRowText>& rows, const std::filesystem::path& output) {
  const auto temporary = std::filesystem::path(output.string() + ".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "// Generated from catalog_rows.json by zyl_catalog_generator; edit the JSON.\n"
           "#include \"stream-host/catalog/catalog_rows.hpp\"\n\n"
           "namespace zyl::host::catalog_rows {\n\n"
           // constinit: as constant data the array compiles in a second; left to
           // the optimiser as start-up code it took minutes.
           "constinit const CatalogRow kRows[] = {\n";
    for (const auto& row : rows) {
      out << "    {" << literal(row.key) << ", " << literal(row.id) << ", " << literal(row.en) << "},\n";
    }
    out << "};\n\nconstinit const std::size_t kRowCount = sizeof kRows / sizeof kRows[0];\n\n}  // namespace zyl::host::catalog_rows\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zyl_catalog_generator <rows.json> <output.cpp>\n";
    return 2;
  }
  try {
    const auto rows = readRows(argv[1]);
    const auto problems = zyl::host::catalogProblems(rows);
    if (!problems.empty()) {
      for (const auto& problem : problems) std::cerr << argv[1] << ": " << problem << "\n";
      return 1;
    }
    writeSource(rows, argv[2]);
  } catch (const std::exception& error) {
    std::cerr << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
