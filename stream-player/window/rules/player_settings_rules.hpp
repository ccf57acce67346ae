#pragma once
// What the player's settings screen shows, without a toolkit: the labels of
// its pickers and their choices, the seven categories with their sidebar
// symbols, the footer's saved state, the providers of the codec table and
// the diagnostics page's lines. Texts come out in the interface language
// where the screen looks them up.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stream-player/model/player_preferences.hpp"
#include "stream-player/model/review_session_state.hpp"

namespace zyl::player {

class DesktopSessions;

// Picker labels: "auto" (and bitrate 0) read as the catalog's auto text.
std::string resolutionLabel(std::string_view resolution);  // "x" → " × "
std::string fpsLabel(std::int64_t fps);
std::string codecLabel(std::string_view codec);  // "H.264", else upper-cased
std::string bitrateLabel(std::int64_t mbps);      // "<n> Mbps"

template <class T>
struct PickerChoice {
  T value;
  std::string label;
  friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};
std::vector<PickerChoice<std::string>> resolutionChoices();
std::vector<PickerChoice<std::int64_t>> fpsChoices();
std::vector<PickerChoice<std::string>> codecChoices();
std::vector<PickerChoice<std::int64_t>> bitrateChoices();
// Shown as written in every language.
std::vector<PickerChoice<std::string>> scalingChoices();

// One sidebar row per category, in category order.
struct SettingsCategoryRow {
  SettingsCategory category;
  std::string_view symbol;  // the icon map's name
};
std::span<const SettingsCategoryRow> settingsCategoryRows();
// The page title and sidebar row: the raw value in the interface language.
std::string settingsCategoryTitle(SettingsCategory category);
// The category at a sidebar row; general outside the rows.
SettingsCategory settingsCategoryAt(int row);
int settingsCategoryRow(SettingsCategory category);

// The stand-alone screen's footer.
struct SettingsFooterState {
  std::string saved;  // "Tersimpan" or "Belum disimpan", never looked up
  bool applyEnabled = false;
  friend bool operator==(const SettingsFooterState&, const SettingsFooterState&) = default;
};
SettingsFooterState settingsFooterState(const PlayerPreferences& draft, const PlayerPreferences& preferences,
                                        bool blockingIssue);

// The codec table's providers: the first session's media summary, or
// "Belum ada sesi streaming"; whether any session exists.
inline constexpr std::string_view kNoStreamingSession = "Belum ada sesi streaming";
std::string codecSessionSummary(const DesktopSessions& sessions);
bool codecStreaming(const DesktopSessions& sessions);

// The diagnostics card's lines after its heading, before the divider, and
// the lines after the divider, each with whether it is drawn secondary.
struct DiagnosticsLine {
  std::string text;
  bool secondary = false;
  friend bool operator==(const DiagnosticsLine&, const DiagnosticsLine&) = default;
};
struct DiagnosticsPage {
  std::string heading;
  std::vector<DiagnosticsLine> above;
  std::vector<DiagnosticsLine> below;
  friend bool operator==(const DiagnosticsPage&, const DiagnosticsPage&) = default;
};
// `version` is the build's; empty reads "development".
DiagnosticsPage diagnosticsPage(bool review, std::string_view version);

}  // namespace zyl::player
