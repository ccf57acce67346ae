#include "stream-player/window/rules/player_settings_rules.hpp"

#include <array>
#include <cctype>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {
namespace {

std::string copy(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }
std::string autoText() { return copy("mac_player_streaming_auto"); }

constexpr std::array kRows{
    SettingsCategoryRow{SettingsCategory::general, "gearshape"},
    SettingsCategoryRow{SettingsCategory::video, "display"},
    SettingsCategoryRow{SettingsCategory::input, "keyboard"},
    SettingsCategoryRow{SettingsCategory::shortcuts, "command"},
    SettingsCategoryRow{SettingsCategory::access, "checkmark.shield"},
    SettingsCategoryRow{SettingsCategory::network, "network"},
    SettingsCategoryRow{SettingsCategory::diagnostics, "waveform.path.ecg"},
};

template <class T, class Label>
std::vector<PickerChoice<T>> choices(std::initializer_list<T> values, Label label) {
  std::vector<PickerChoice<T>> out;
  for (const T& value : values) out.push_back({value, label(value)});
  return out;
}

}  // namespace

std::string resolutionLabel(std::string_view resolution) {
  if (resolution == "auto") return autoText();
  std::string label;
  for (const char c : resolution) {
    if (c == 'x') {
      label += " \u00d7 ";
    } else {
      label += c;
    }
  }
  return label;
}

std::string fpsLabel(std::int64_t fps) { return std::to_string(fps); }

std::string codecLabel(std::string_view codec) {
  if (codec == "auto") return autoText();
  if (codec == "h264") return "H.264";
  std::string label(codec);
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label;
}

std::string bitrateLabel(std::int64_t mbps) {
  if (mbps == 0) return autoText();
  return std::to_string(mbps) + " Mbps";
}

std::vector<PickerChoice<std::string>> resolutionChoices() {
  return choices<std::string>({"auto", "1280x720", "1920x1080", "2560x1440", "3840x2160"},
                              [](const std::string& v) { return resolutionLabel(v); });
}

std::vector<PickerChoice<std::int64_t>> fpsChoices() {
  return choices<std::int64_t>({30, 60, 120}, fpsLabel);
}

std::vector<PickerChoice<std::string>> codecChoices() {
  return choices<std::string>({"auto", "h264", "hevc", "av1"}, [](const std::string& v) { return codecLabel(v); });
}

std::vector<PickerChoice<std::int64_t>> bitrateChoices() {
  return choices<std::int64_t>({0, 3, 5, 10, 15, 20, 30, 40, 60, 80, 100}, bitrateLabel);
}

std::vector<PickerChoice<std::string>> scalingChoices() {
  return choices<std::string>({"Fit", "100%", "Stretch"}, [](const std::string& v) { return v; });
}

std::span<const SettingsCategoryRow> settingsCategoryRows() { return kRows; }

std::string settingsCategoryTitle(SettingsCategory category) { return copy(rawValue(category)); }

SettingsCategory settingsCategoryAt(int row) {
  if (row < 0 || row >= static_cast<int>(kRows.size())) return SettingsCategory::general;
  return kRows[static_cast<std::size_t>(row)].category;
}

int settingsCategoryRow(SettingsCategory category) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].category == category) return static_cast<int>(i);
  }
  return 0;
}

SettingsFooterState settingsFooterState(const PlayerPreferences& draft, const PlayerPreferences& preferences,
                                        bool blockingIssue) {
  const bool saved = draft == preferences;
  return {saved ? "Tersimpan" : "Belum disimpan", !saved && !blockingIssue};
}

std::string codecSessionSummary(const DesktopSessions& sessions) {
  const auto ids = sessions.ids();
  if (ids.empty()) return std::string(kNoStreamingSession);
  const auto record = sessions.context(ids.front());
  if (!record || !record->presentation) return std::string(kNoStreamingSession);
  return *record->presentation->mediaSummary.current();
}

bool codecStreaming(const DesktopSessions& sessions) { return sessions.count() > 0; }

DiagnosticsPage diagnosticsPage(bool review, std::string_view version) {
  DiagnosticsPage page;
  page.heading = "ZYL Stream Player untuk Linux";
  if (review) {
    page.above = {{"UI review \u00b7 F2 \u2192 Linux", false},
                  {copy("Build pratinjau lokal. Status capability dan sesi adalah data contoh, bukan hasil pengujian Host "
                        "atau perangkat."),
                   true}};
  } else {
    page.above = {{"Versi " + (version.empty() ? std::string("development") : std::string(version)), false},
                  {copy("Jaringan, identitas, kemampuan dan izin sesi diperiksa secara terpisah."), true}};
  }
  page.below = {{"Outfit \u00b7 Lucide \u00b7 Aset platform ZYL Android", false}};
  if (review) page.below.push_back({"Tidak ada perubahan pada aplikasi Host, driver, izin sistem, trust atau TLS.", false});
  return page;
}

}  // namespace zyl::player
