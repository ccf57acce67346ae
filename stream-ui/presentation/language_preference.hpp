#pragma once
// The user's choice of interface language for the client: follow the
// system, or always English, or always Indonesian. The language screen
// stores it as its raw value under "app-language" in the client's user
// defaults; here it is only read, afresh on every call, and never written,
// migrated or removed. Nothing is cached, so a new choice applies to every
// text computed afterwards. Every function may be called from any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "stream-ui/presentation/raw_value_enumeration.hpp"

namespace zyl::ui {

// What a client text is formatted under: a fixed language, or the system's
// language at the moment of the call with `autoUpdating` set, because a
// later call follows a changed system setting.
struct ZYLLocale {
  std::string identifier;
  bool autoUpdating = false;

  friend bool operator==(const ZYLLocale&, const ZYLLocale&) = default;
};

enum class ZYLLanguagePreferenceCase : std::uint8_t { system, english, indonesian };
class ZYLLanguagePreference
    : public ZYLRawValueEnumeration<ZYLLanguagePreference, ZYLLanguagePreferenceCase, std::string_view> {
 public:
  using enum ZYLLanguagePreferenceCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr std::array<std::string_view, 3> kRawValues{"system", "english", "indonesian"};

  static constexpr std::string_view storageKey = "app-language";

  // The stored preference: a text equal to one of the three raw values, else
  // (missing, another type, another spelling) system, reporting nothing.
  static ZYLLanguagePreference current();

  // The language rule: english and indonesian decide; under system an empty
  // list is English, otherwise only the first tag counts and, ASCII-lower-
  // cased, selects Indonesian exactly when it begins with "id" (so the
  // legacy "in-ID" is English).
  static bool usesIndonesian(ZYLLanguagePreference stored, std::span<const std::string> preferredLanguages);
  // The rule for current() and platform::preferredLanguages().
  static bool usesIndonesian();

  // "English" and "Bahasa Indonesia" in both languages; system is
  // "Automatic" or "Otomatis" by the rule at the call.
  std::string displayName() const;

  // english "en", indonesian "id", system the first preferred language's tag
  // at the call ("en" when there is none), auto-updating.
  static ZYLLocale locale(ZYLLanguagePreference preference);
};

}  // namespace zyl::ui
