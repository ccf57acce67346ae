#include "stream-ui/screens/rules/launch_mode_rules.hpp"

#include <algorithm>
#include <cmath>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::string launchModeSectionTitle() { return ZYLCopy::text("Launch mode", "Mode peluncuran"); }

ZYLLaunchRowTexts desktopRowTexts() {
  return {ZYLCopy::text("Desktop streaming", "Streaming desktop"),
          ZYLCopy::text("Open the computer desktop", "Buka desktop komputer")};
}

ZYLLaunchRowTexts steamRowTexts(bool supportsSteam) {
  return {ZYLCopy::text("Installed Steam games", "Game Steam terpasang"),
          supportsSteam ? ZYLCopy::text("Browse games reported by this Host", "Jelajahi game yang dilaporkan Host ini")
                        : ZYLCopy::text("Not reported by this Host", "Tidak dilaporkan oleh Host ini")};
}

std::string launchFootnote() {
  return ZYLCopy::text("Starting a session requires confirmation here; pairing alone never starts streaming.",
                       "Memulai sesi memerlukan konfirmasi di sini; pairing saja tidak pernah memulai streaming.");
}

std::string steamLibraryTitle() { return ZYLCopy::text("Installed Steam games", "Game Steam terpasang"); }

ZYLSteamEmptyTexts steamEmptyTexts(const std::string& hostName) {
  return {ZYLCopy::text("No games reported", "Tidak ada game yang dilaporkan"),
          ZYLCopy::text("Refresh " + hostName + " after its Steam library becomes available.",
                        "Cari ulang " + hostName + " setelah Steam Library tersedia.")};
}

int adaptiveColumnCount(const ZYLAdaptiveColumn& column, double width) {
  if (!(width > 0) || !(column.minimum > 0)) return 1;
  const double fitted = std::floor((width + column.spacing) / (column.minimum + column.spacing));
  return std::max(1, static_cast<int>(std::min(fitted, 1000.0)));
}

}  // namespace zyl::ui
