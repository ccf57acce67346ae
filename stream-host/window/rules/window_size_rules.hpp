#pragma once
// The smallest sizes the host's windows may be resized to.
namespace zyl::host {

enum class HostWindowKind { main, advancedSettings, other };

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

inline constexpr WindowSize kMainWindowContentSize{1000, 760};
inline constexpr WindowSize kMainWindowMinimum{760, 560};
inline constexpr WindowSize kAdvancedWindowSize{1152, 648};
inline constexpr WindowSize kDiagnosticsWindowSize{760, 700};
inline constexpr WindowSize kDiagnosticsWindowMinimum{640, 520};
inline constexpr int kAdvancedSidebarWidth = 184;

// 1152 × 508 for the main window (the dashboard's canvas), else 760 × 560.
WindowSize resizeMinimum(HostWindowKind kind);
// The proposed size with each side raised to the window's minimum.
WindowSize resizeAnswer(HostWindowKind kind, WindowSize proposed);

}  // namespace zyl::host
