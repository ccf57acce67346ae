#pragma once
// What the unified workspace decides without a toolkit: the two windows'
// sizes and names, the role shown at start, the content each window shows,
// the login item's status text, where a presented window lands, and the
// host destinations a discovery pass yields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-core/discovery/discovery_client.hpp"
#include "stream-host/window/rules/host_destination.hpp"

namespace zyl::player {

inline constexpr std::string_view kHostRole = "Host";
inline constexpr std::string_view kPlayerRole = "Player";
inline constexpr std::string_view kGeneralSection = "Umum";
inline constexpr std::string_view kLastRoleKey = "unifiedLastRole";

struct ShellWindowShape {
  int width;
  int height;
  int minimumWidth;
  int minimumHeight;
  bool resizable;
  std::string_view title;  // looked up in the interface language
  std::string_view identifier;
  std::string_view autosave;
};

inline constexpr ShellWindowShape kMainWindow{1152, 648, 1152, 648, false, "ZYL Stream", "manager", "ZYLStream.main"};
inline constexpr ShellWindowShape kSettingsWindow{1040, 720,  760,  628,  true,
                                                 "Pengaturan ZYL Stream", "settings", "ZYLStream.settings"};
// The host's view in the main window, the settings window's footer.
inline constexpr int kHostViewHeight = 508;
inline constexpr int kSettingsFooterHeight = 72;

// The role the main window opens in: review always "Host"; a stored
// "Player" stays, anything else (none, unknown) is "Host".
std::string initialRole(const std::optional<std::string>& stored, bool review);

enum class MainContent { host, player };
enum class SettingsContent { host, player, general };
// "Host" shows the host's view; every other word the player's list.
MainContent mainContent(std::string_view role);
// "Host" and "Player" their sections; every other word the general page.
SettingsContent settingsContent(std::string_view section);

// The host's internet access overlay: over the main window only, while
// asked for, and only with a host internet client.
bool showsInternetOverlay(bool settings, bool dialog, bool hostClient);

// What the login item reads as.
enum class LoginItemReading { enabled, notRegistered, unavailable };
// "Aktif", "Tidak terdaftar", "Tidak tersedia"; in review from the draft.
std::string startupStatusText(LoginItemReading reading);
std::string reviewStartupStatusText(bool startup);

struct ShellRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ShellRect&, const ShellRect&) = default;
};
// A presented window's frame: no wider or higher than the screen's free
// area, its origin kept, then moved only as far as needed to lie on that
// area. Without a screen the frame stays.
ShellRect presentedFrame(ShellRect frame, const std::optional<ShellRect>& available);

// The receivers of a discovery pass that speak the local access protocol,
// as host destinations (their control port as the port).
std::vector<host::ZYLHostDestination> localAccessDestinations(const core::ZYLDiscoverySnapshot& snapshot);

}  // namespace zyl::player
