#pragma once
// The advanced settings window's eight pages: each page's title key and
// symbol by page number, and the order the sidebar lists them in (the
// stream engine page comes right after the network page).
#include <array>
#include <optional>
#include <string_view>

namespace zyl::host {

struct AdvancedSettingsPage {
  std::string_view titleKey;
  std::string_view symbol;
};

inline constexpr int kAdvancedPageCount = 8;

// By page number.
inline constexpr std::array<AdvancedSettingsPage, kAdvancedPageCount> kAdvancedPages = {{
    {"mac_page_audio", "speaker.wave.2.fill"},
    {"mac_page_video", "rectangle.on.rectangle.angled"},
    {"mac_page_input", "gamecontroller.fill"},
    {"mac_page_network", "network"},
    {"mac_page_encoder", "cpu"},
    {"mac_page_applications", "square.grid.2x2.fill"},
    {"mac_page_devices", "tv"},
    {"stream_engine_title", "bolt.horizontal.circle"},
}};

// Sidebar row r shows page kAdvancedSidebarOrder[r].
inline constexpr std::array<int, kAdvancedPageCount> kAdvancedSidebarOrder = {0, 1, 2, 3, 7, 4, 5, 6};

// The page a sidebar row shows; nothing for a row outside the sidebar.
std::optional<int> advancedPageOfRow(int row);
// The sidebar row of a page; nothing for a page outside the table.
std::optional<int> advancedRowOfPage(int page);

}  // namespace zyl::host
