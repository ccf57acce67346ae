#pragma once
// Interface texts in the current language and the user's language choice.
//
// Tr and HostLocalization::format look a key up in the catalog and show the
// Indonesian or the English text; an unknown key is shown as it stands. The
// choice ("auto", "id", "en") is read once, on the first lookup that needs
// it, from the review override or the standard user defaults; "auto" follows
// the first of the user's preferred languages. Afterwards only select()
// changes it. Lookups may run on any thread (the choice and the resulting
// flag are atomics); select() runs on the main thread. A lookup racing with
// select() may still see the previous language.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/text_format.hpp"

namespace zyl::host {

enum class HostLanguagePreference : std::uint8_t { automatic, indonesian, english };

// "auto", "id", "en": what is stored and what the host role reports.
std::string_view rawValue(HostLanguagePreference preference);
// The preference of an exact raw value.
std::optional<HostLanguagePreference> hostLanguagePreference(std::string_view raw);

// The preference at start-up: with the argument "--ui-review", a valid
// ZYL_HOST_LANGUAGE wins; otherwise the standard user defaults. Computed
// anew on each call.
HostLanguagePreference storedHostLanguagePreference();
// The `language` key of `defaults`: "id", "en", else automatic.
HostLanguagePreference storedHostLanguagePreference(const platform::UserDefaults& defaults);
// True when the first preferred language (lower-cased) is "id", "in" or
// starts with "id-" or "in-"; an empty list means English.
bool automaticUsesIndonesian(std::span<const std::string> preferredLanguages);

inline constexpr std::string_view kHostLanguageDidChange = "ZYLHostLanguageDidChange";
inline constexpr std::string_view kLanguageDefaultsKey = "language";

class HostLocalization {
 public:
  static HostLanguagePreference preference();
  static bool usesIndonesian();
  // Sets the preference, writes it under `language` in the standard user
  // defaults, recomputes the language (automatic reads the preferred
  // languages again) and posts kHostLanguageDidChange.
  static void select(HostLanguagePreference preference);

  // The key's text with backslash-n as line feeds, formatted under id_ID or
  // en_US; an unknown key is itself the format.
  static std::string format(std::string_view key, std::span<const FormatArgument> arguments);
  static std::string format(std::string_view key, std::initializer_list<FormatArgument> arguments) {
    return format(key, std::span<const FormatArgument>(arguments.begin(), arguments.size()));
  }
  // The locale that format() uses now.
  static NumberLocale numberLocale();
};

// The key's text in the current language with every backslash-n turned into
// a line feed; the key itself when the catalog has no such row.
std::string Tr(std::string_view key);

}  // namespace zyl::host
