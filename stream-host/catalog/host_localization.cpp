/*
 * Finds interface texts in the current language and manages the user's language choice. One
 * process-wide state holds the preference and the Indonesian-or-English flag worked out from it,
 * each filled on first need. Lookups consult only the flag; select() replaces both values, stores
 * the choice and then announces it.
 */
#include "stream-host/catalog/host_localization.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/notification_center.hpp"
#include "platform/preferred_languages.hpp"
#include "platform/process_arguments.hpp"
#include "stream-host/catalog/host_language_catalog.hpp"

namespace zyl::host {
namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z change, so the result does not depend on the C locale and bytes of other
    // characters pass through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool usesIndonesianFor(HostLanguagePreference preference) {
  switch (preference) {
    case HostLanguagePreference::indonesian: return true;
    case HostLanguagePreference::english: return false;
    case HostLanguagePreference::automatic: break;
  }
  return automaticUsesIndonesian(platform::preferredLanguages());
}

// Two once flags are needed because filling the language flag calls initialisedPreference() from
// inside its own call_once. Sharing one flag would make that nested call wait for itself.
struct LanguageState {
  std::once_flag preferenceOnce;
  std::atomic<HostLanguagePreference> preference{HostLanguagePreference::automatic};
  std::once_flag flagOnce;
  std::atomic<bool> usesIndonesian{false};
};

LanguageState& state() {
  static LanguageState instance;
  return instance;
}

HostLanguagePreference initialisedPreference() {
  auto& shared = state();
  std::call_once(shared.preferenceOnce, [&] { shared.preference = storedHostLanguagePreference(); });
  return shared.preference;
}

bool initialisedFlag() {
  auto& shared = state();
  std::call_once(shared.flagOnce, [&] { shared.usesIndonesian = usesIndonesianFor(initialisedPreference()); });
  return shared.usesIndonesian;
}

std::string withLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The two characters become one line feed, and the extra increment skips the n. A backslash at
    // the very end is copied as it is, since the length check keeps the read inside the text.
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
      out.push_back('\n');
      ++at;
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

}  // namespace

std::string_view rawValue(HostLanguagePreference preference) {
  switch (preference) {
    case HostLanguagePreference::indonesian: return "id";
    case HostLanguagePreference::english: return "en";
    case HostLanguagePreference::automatic: break;
  }
  return "auto";
}

// The match is exact and case-sensitive: "ID" or an empty string gives no preference.
std::optional<HostLanguagePreference> hostLanguagePreference(std::string_view raw) {
  if (raw == "auto") return HostLanguagePreference::automatic;
  if (raw == "id") return HostLanguagePreference::indonesian;
  if (raw == "en") return HostLanguagePreference::english;
  return std::nullopt;
}

HostLanguagePreference storedHostLanguagePreference() {
  if (platform::processArgumentsContain("--ui-review")) {
    if (const char* review = std::getenv("ZYL_HOST_LANGUAGE")) {
      // An unrecognised value is ignored and the stored choice decides.
      if (const auto preference = hostLanguagePreference(review)) return *preference;
    }
  }
  return storedHostLanguagePreference(platform::UserDefaults::standard());
}

HostLanguagePreference storedHostLanguagePreference(const platform::UserDefaults& defaults) {
  const auto stored = defaults.string(kLanguageDefaultsKey);
  return stored ? hostLanguagePreference(*stored).value_or(HostLanguagePreference::automatic)
                : HostLanguagePreference::automatic;
}

bool automaticUsesIndonesian(std::span<const std::string> preferredLanguages) {
  const std::string first = preferredLanguages.empty() ? "en" : lowerAscii(preferredLanguages.front());
  // With "id-ID" first the result is true; with "en-US" first it is false, even if "id-ID" comes
  // second. The hyphen keeps longer codes that merely begin with these letters from matching.
  return first == "id" || first == "in" || first.starts_with("in-") || first.starts_with("id-");
}

HostLanguagePreference HostLocalization::preference() { return initialisedPreference(); }

bool HostLocalization::usesIndonesian() { return initialisedFlag(); }

void HostLocalization::select(HostLanguagePreference preference) {
  auto& shared = state();
  // Uses up the one-time read before the assignment; otherwise a later first lookup would replace
  // the new choice with the stored one.
  initialisedPreference();
  shared.preference = preference;
  platform::UserDefaults::standard().set(kLanguageDefaultsKey, std::string(rawValue(preference)));
  // Does the same for the flag, so a late first computation cannot overwrite the value set next.
  initialisedFlag();
  shared.usesIndonesian = usesIndonesianFor(preference);
  // Posted last, so observers that look up texts in response already get the new language.
  platform::NotificationCenter::defaultCenter().post(std::string(kHostLanguageDidChange));
}

NumberLocale HostLocalization::numberLocale() {
  return usesIndonesian() ? NumberLocale::indonesian : NumberLocale::english;
}

std::string HostLocalization::format(std::string_view key, std::span<const FormatArgument> arguments) {
  const auto& catalog = hostLanguageCatalog();
  const auto found = catalog.find(key);
  // Read once, so the text and the number locale agree even if select() runs in between.
  const bool indonesian = usesIndonesian();
  const auto locale = indonesian ? NumberLocale::indonesian : NumberLocale::english;
  if (found == catalog.end()) return formatText(key, arguments, locale);
  // Line feeds are converted before formatting, so this step does not touch a backslash-n inside
  // an argument.
  return formatText(withLineFeeds(indonesian ? found->second.id : found->second.en), arguments, locale);
}

std::string Tr(std::string_view key) {
  const auto& catalog = hostLanguageCatalog();
  const auto found = catalog.find(key);
  // An unknown key returns before the language is needed, without a first read of the preference.
  if (found == catalog.end()) return std::string(key);
  return withLineFeeds(HostLocalization::usesIndonesian() ? found->second.id : found->second.en);
}

}  // namespace zyl::host

