/*
 * Builds the language rows from the stored preference and writes a tapped one back. A tap runs the
 * row's action, which calls select(); that stores the text and then calls changed if it is set.
 * Row and divider ids do not depend on the language, so a page rebuilt after a switch has the same
 * structure and only its contents differ.
 */
#include "stream-ui/settings/rules/language_screen.hpp"

#include "platform/json.hpp"
#include "stream-ui/presentation/client_defaults.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/language_preference.hpp"

namespace zyl::ui {

using namespace settings;

std::string ZYLLanguageSettings::selection() {
  return clientDefaults().string(ZYLLanguagePreference::storageKey).value_or("system");
}

void ZYLLanguageSettings::select(std::string_view raw) {
  clientDefaults().set(ZYLLanguagePreference::storageKey, platform::Json(std::string(raw)));
  if (changed) {
    // The copy keeps the callable alive while it runs, even if the call replaces or clears
    // changed. Storing comes first, so a page built inside the call already reads the new choice.
    const auto redraw = changed;
    redraw();
  }
}

ZYLSettingsPageModel ZYLLanguageSettings::page() {
  struct Choice {
    std::string_view raw;
    std::string title;
    std::optional<std::string> note;
  };
  const Choice choices[] = {
      {"system", ZYLLanguagePreference::usesIndonesian() ? "Otomatis" : "Automatic",
       ZYLCopy::text("Use the system language setting", "Gunakan pengaturan bahasa sistem")},
      {"english", "English", std::nullopt},
      {"indonesian", "Bahasa Indonesia", std::nullopt},
  };
  const std::string stored = selection();
  // Empty when no shared_ptr owns this object; taps then do nothing.
  const std::weak_ptr<ZYLLanguageSettings> weak = weak_from_this();
  Section section{"languages", std::nullopt, {}};
  for (const auto& choice : choices) {
    RowLabel row{"language/" + std::string(choice.raw), choice.title, choice.note, "globe"};
    if (stored == choice.raw) row.trailing = "checkmark";
    row.action = [weak, raw = std::string(choice.raw)] {
      if (auto screen = weak.lock()) screen->select(raw);
    };
    section.items.push_back(std::move(row));
    // Tests for the last choice, so three rows get two dividers; a new last row needs this test
    // changed.
    if (choice.raw != "indonesian") section.items.push_back(Divider{"divider/" + std::string(choice.raw)});
  }
  return {ZYLCopy::indonesian() ? "Bahasa" : "Language",
          {std::move(section),
           Text{"note",
                ZYLCopy::text("The selected language is saved and applied throughout the app immediately.",
                              "Bahasa yang dipilih disimpan dan langsung diterapkan di seluruh aplikasi."),
                12, ZYLFontWeight::regular, TextTone::mist}}};
}

}  // namespace zyl::ui
