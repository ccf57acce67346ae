#pragma once
// What the launch mode sheet and the Steam library page show, free of any
// toolkit: the rows' texts, the Steam row's note and whether it opens, the
// library's empty state and how many adaptive columns fit a width. Texts
// come in the interface language at the call.
#include <string>

namespace zyl::ui {

struct ZYLLaunchRowTexts {
  std::string title;
  std::string note;
};

std::string launchModeSectionTitle();
ZYLLaunchRowTexts desktopRowTexts();
// The note follows the host's `supportsSteam`.
ZYLLaunchRowTexts steamRowTexts(bool supportsSteam);
// The row opens the library only for a host that reports Steam; otherwise
// it is drawn at half opacity.
inline bool steamRowEnabled(bool supportsSteam) { return supportsSteam; }
inline double steamRowOpacity(bool supportsSteam) { return supportsSteam ? 1.0 : 0.5; }
std::string launchFootnote();

std::string steamLibraryTitle();
struct ZYLSteamEmptyTexts {
  std::string title;
  std::string message;
};
// The message names the host: "Refresh <name> after …" / "Cari ulang <name> …".
ZYLSteamEmptyTexts steamEmptyTexts(const std::string& hostName);

// One adaptive grid column: as many columns of at least `minimum` wide,
// `spacing` apart, as fit `width` (one at the least), sharing it evenly.
struct ZYLAdaptiveColumn {
  double minimum = 145;
  double spacing = 12;
};
int adaptiveColumnCount(const ZYLAdaptiveColumn& column, double width);

}  // namespace zyl::ui
