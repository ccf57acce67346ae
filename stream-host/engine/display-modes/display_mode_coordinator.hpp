#pragma once
// Switches the captured display to the mode that best carries a stream and
// remembers the mode it replaced, so that its owner can put it back when
// streaming ends. It never restores by itself.
//
// Holds only the applied state; apply, finish and diagnosticSummary may be
// called from any thread. Its lock guards the applied state alone: display
// calls are made outside it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/display/display_service.hpp"
#include "platform/domain_error.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

inline constexpr const char* kDisplayModeErrorDomain = "ZYLDisplayMode";
inline constexpr const char* kDisplayModeUnreadable = "Mode display sumber tidak dapat dibaca";
inline constexpr const char* kNoSafeDisplayMode = "Tidak ada mode display aman dengan rasio dan refresh yang diminta";

// Domain "ZYLDisplayMode", code 1, `text`.
platform::DomainError displayError(std::string text);
// "Linux menolak perubahan mode display (<status>)".
std::string refusedDisplayModeText(int status);

class DisplayModeCoordinator {
 public:
  explicit DisplayModeCoordinator(
      std::shared_ptr<platform::DisplayService> displays = platform::systemDisplayService());
  DisplayModeCoordinator(const DisplayModeCoordinator&) = delete;
  DisplayModeCoordinator& operator=(const DisplayModeCoordinator&) = delete;

  // With matchStream and a display or region source, drives the source's
  // display with the chosen mode: nothing happens when it is current
  // already; otherwise an earlier switch is put back first, and the mode
  // then current is remembered. Any other profile puts back an earlier
  // switch. Throws platform::DomainFailure (displayError) when the modes
  // cannot be read, none suits, or the server refuses the switch (nothing
  // is remembered then).
  void apply(const StreamProfile& profile);
  // Forgets the applied state; when forced or when its profile asked for
  // it, puts back the replaced mode, but only while the applied mode is
  // still current (a mode the user chose meanwhile stays). Never fails.
  void finish(bool forceRestore);
  // One line on the display's modes (the profile's source display, else
  // `displayID`) and, for a matchStream profile, the mode apply would
  // choose; "Display modes unavailable" when they cannot be read.
  std::string diagnosticSummary(const std::optional<StreamProfile>& profile, std::uint32_t displayID) const;

 private:
  struct AppliedState {
    std::uint32_t displayID = 0;
    platform::DisplayMode originalMode;
    std::int32_t appliedModeID = 0;
    bool restoreAfterStreaming = false;
  };

  std::optional<platform::DisplayMode> currentMode(std::uint32_t displayID) const;

  const std::shared_ptr<platform::DisplayService> displays_;
  std::mutex lock_;
  std::optional<AppliedState> appliedState_;
};

}  // namespace zyl::host
