#include "stream-ui/settings/rules/display_settings.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

struct Switch {
  std::string_view id;
  std::string_view english;
  std::string_view indonesian;
  bool Draft::*field;
};

// Top to bottom; the first row is picture in picture.
constexpr std::array<Switch, 7> kSwitches{{
    {"pictureInPicture", "Picture in Picture", "Picture in Picture", &Draft::pictureInPicture},
    {"reduceRefreshRate", "Reduce display refresh rate", "Kurangi refresh rate tampilan", &Draft::reduceRefreshRate},
    {"hideWarnings", "Hide connection warnings", "Sembunyikan peringatan koneksi", &Draft::hideWarnings},
    {"showLatency", "Show latency message", "Tampilkan pesan latensi", &Draft::showLatency},
    {"fullRange", "Full-range video", "Video full-range", &Draft::fullRange},
    {"stretchVideo", "Stretch video to fill", "Bentangkan video hingga penuh", &Draft::stretchVideo},
    {"performanceOverlay", "Performance statistics", "Statistik performa", &Draft::performanceOverlay},
}};

}  // namespace

ZYLSettingsPageModel ZYLDisplaySettings::page() const {
  Section section{"display", std::nullopt, {}};
  for (const auto& row : kSwitches) {
    if (!section.items.empty()) section.items.emplace_back(Divider{});
    Toggle toggle{std::string(row.id), ZYLCopy::text(row.english, row.indonesian), std::nullopt, true,
                  fieldBinding(draft, row.field)};
    // Without the capability a stored choice stays and cannot change here;
    // the note says why, even when the reason is empty.
    if (row.field == &Draft::pictureInPicture && !capabilities.supportsPictureInPicture) {
      toggle.note = ZYLCopy::unavailableReason(capabilities.unavailableReason);
      toggle.enabled = false;
    }
    section.items.emplace_back(std::move(toggle));
  }
  return {ZYLCopy::text("Display", "Tampilan"), {std::move(section)}};
}

}  // namespace zyl::ui
