#pragma once
// The one table of interface texts: key → (Indonesian, English). Built from
// the compiled-in rows on the first lookup, exactly once even when several
// threads look up first; read-only and shared by every thread afterwards.
#include <cstddef>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zyl::host {

struct TextPair {
  std::string_view id;  // Indonesian
  std::string_view en;  // English
};

using TextTable = std::unordered_map<std::string_view, TextPair>;

// A table built once on first use. The process has one (hostLanguageCatalog);
// tests make their own to watch the build.
class HostLanguageCatalog {
 public:
  const TextTable& table();
  // How many times this object has built its table: 0 or 1.
  std::size_t builds() const { return builds_; }

 private:
  std::once_flag once_;
  TextTable table_;
  std::size_t builds_ = 0;
};

const TextTable& hostLanguageCatalog();

}  // namespace zyl::host
