/*
 * Decides whether client texts are Indonesian or English and which locale they are formatted
 * under. An explicit stored choice settles both; only the system choice consults the platform's
 * language list. The usesIndonesian() overload with arguments is the pure rule, and the one
 * without feeds it live values.
 */
#include "stream-ui/presentation/language_preference.hpp"

#include "platform/preferred_languages.hpp"
#include "stream-ui/presentation/client_defaults.hpp"

namespace zyl::ui {
namespace {

// "id" and "ID-id" match, "in-ID" and "i" do not. The size test comes first because it guards both
// index reads.
bool beginsWithIdIgnoringAsciiCase(std::string_view tag) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return tag.size() >= 2 && lower(tag[0]) == 'i' && lower(tag[1]) == 'd';
}

}  // namespace

ZYLLanguagePreference ZYLLanguagePreference::current() {
  const auto stored = clientDefaults().string(storageKey);
  if (!stored) return system;
  return fromRaw(*stored).value_or(system);
}

bool ZYLLanguagePreference::usesIndonesian(ZYLLanguagePreference stored,
                                           std::span<const std::string> preferredLanguages) {
  switch (stored.value()) {
    case english: return false;
    case indonesian: return true;
    case system: break;
  }
  return !preferredLanguages.empty() && beginsWithIdIgnoringAsciiCase(preferredLanguages.front());
}

bool ZYLLanguagePreference::usesIndonesian() {
  const ZYLLanguagePreference stored = current();
  // An explicit choice ignores the list, so an empty one is passed and the platform is not asked.
  if (stored != system) return usesIndonesian(stored, {});
  return usesIndonesian(stored, platform::preferredLanguages());
}

std::string ZYLLanguagePreference::displayName() const {
  switch (value()) {
    case english: return "English";
    case indonesian: return "Bahasa Indonesia";
    case system: break;
  }
  return usesIndonesian() ? "Otomatis" : "Automatic";
}

ZYLLocale ZYLLanguagePreference::locale(ZYLLanguagePreference preference) {
  switch (preference.value()) {
    case english: return {"en", false};
    case indonesian: return {"id", false};
    case system: break;
  }
  const auto tags = platform::preferredLanguages();
  // The tag is passed on whatever its language: with "fr-FR" first, the locale is "fr-FR" although
  // usesIndonesian() gives false and the texts are English.
  return {tags.empty() ? std::string("en") : tags.front(), true};
}

}  // namespace zyl::ui
