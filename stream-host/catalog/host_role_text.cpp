#include "stream-host/catalog/host_role_text.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_language_catalog.hpp"
#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// Text → the pair of the row it belongs to. A text of several rows keeps the
// row whose key sorts first (bytewise), and within a row the Indonesian text
// is entered before the English one.
const TextTable& translatedCopy() {
  static std::once_flag once;
  static TextTable index;
  std::call_once(once, [] {
    const auto& catalog = hostLanguageCatalog();
    std::vector<std::pair<std::string_view, TextPair>> rows(catalog.begin(), catalog.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index.reserve(rows.size() * 2);
    for (const auto& [key, pair] : rows) {
      index.emplace(pair.id, pair);
      index.emplace(pair.en, pair);
    }
  });
  return index;
}

}  // namespace

bool ZYLHostRoleText::usesIndonesian() { return HostLocalization::usesIndonesian(); }

std::string ZYLHostRoleText::language() { return std::string(rawValue(HostLocalization::preference())); }

bool ZYLHostRoleText::setLanguage(std::string_view value, const std::function<void()>& relabel) {
  const auto chosen = hostLanguagePreference(value);
  if (!chosen) return false;
  const auto previous = HostLocalization::preference();
  HostLocalization::select(*chosen);
  if (!platform::UserDefaults::standard().synchronize()) {
    HostLocalization::select(previous);
    return false;
  }
  if (relabel) relabel();
  return true;
}

std::string ZYLHostRoleText::localizedCopy(std::string_view keyOrText) {
  const auto& catalog = hostLanguageCatalog();
  auto found = catalog.find(keyOrText);
  if (found == catalog.end()) {
    const auto& index = translatedCopy();
    found = index.find(keyOrText);
    if (found == index.end()) return std::string(keyOrText);
  }
  return std::string(usesIndonesian() ? found->second.id : found->second.en);
}

}  // namespace zyl::host
