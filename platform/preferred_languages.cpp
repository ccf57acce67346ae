/*
 * Reads the locale variables in order of precedence, splits each at its colons and keeps the
 * pieces that languageTag accepts.
 */
#include "platform/preferred_languages.hpp"

#include <cstdlib>

namespace zyl::platform {

std::optional<std::string> languageTag(std::string_view posixName) {
  const auto end = posixName.find_first_of(".@");
  std::string tag(posixName.substr(0, end));
  if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::vector<std::string> preferredLanguages() {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value) continue;
    std::vector<std::string> tags;
    std::string_view rest(value);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      if (auto tag = languageTag(rest.substr(0, colon))) tags.push_back(std::move(*tag));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // A variable that is set but yields no tag, such as an empty LANGUAGE or "C", falls through to
    // the next one.
    if (!tags.empty()) return tags;
  }
  return {};
}

}  // namespace zyl::platform
