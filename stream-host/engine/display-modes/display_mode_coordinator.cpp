/*
 * Carries a stream's wish for a display mode through to the DisplayService and back again. apply
 * reads the current mode and the mode list, turns them into plain descriptors for
 * MacDisplayModeSelection, and stores an AppliedState only once the service has accepted the
 * switch. finish takes that state out under the lock and decides from it whether to switch back;
 * apply calls it too, before a new switch. diagnosticSummary makes the same choice but changes
 * nothing.
 */
#include "stream-host/engine/display-modes/display_mode_coordinator.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "stream-host/engine/display-modes/display_mode_selection.hpp"

namespace zyl::host {
namespace {

MacDisplayModeDescriptor describe(const platform::DisplayMode& mode) {
  // RandR mode ids are X resource ids: 29 bits, so they fit.
  return {static_cast<std::int32_t>(mode.id), mode.width, mode.height, mode.refreshRate, mode.usableForDesktop};
}

std::vector<MacDisplayModeDescriptor> describe(const std::vector<platform::DisplayMode>& modes) {
  std::vector<MacDisplayModeDescriptor> result;
  result.reserve(modes.size());
  for (const auto& mode : modes) result.push_back(describe(mode));
  return result;
}

// The current mode contributes only its refresh rate, which is the target unless the policy
// matches the stream's fps.
std::optional<MacDisplayModeDescriptor> choice(const StreamProfile& profile,
                                               const std::vector<platform::DisplayMode>& modes,
                                               const platform::DisplayMode& current) {
  return MacDisplayModeSelection::choose(describe(modes), profile.width, profile.height, profile.fps,
                                         profile.displayRefreshPolicy, current.refreshRate);
}

// Two decimals whatever the process's locale; "variable" for no rate.
std::string rate(double refreshRate) {
  // Zero marks a mode without a rate rather than a measured value, so an exact comparison is
  // enough.
  if (refreshRate == 0) return "variable";
  char text[64];
  // to_chars writes no terminating null, so the string is built from the range it filled: 120
  // becomes "120.00".
  const auto written = std::to_chars(text, text + sizeof text, refreshRate, std::chars_format::fixed, 2);
  return std::string(text, written.ptr);
}

std::string size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "×" + std::to_string(height);
}

// Both conditions must hold: a window or application source leaves the mode alone even with
// matchStream.
bool switchesDisplay(const StreamProfile& profile) {
  return profile.displayConfiguration == StreamDisplayConfiguration::matchStream &&
         (profile.source.mode == StreamSourceMode::display || profile.source.mode == StreamSourceMode::region);
}

}  // namespace

platform::DomainError displayError(std::string text) { return {kDisplayModeErrorDomain, 1, std::move(text)}; }

std::string refusedDisplayModeText(int status) {
  return "Linux menolak perubahan mode display (" + std::to_string(status) + ")";
}

DisplayModeCoordinator::DisplayModeCoordinator(std::shared_ptr<platform::DisplayService> displays)
    : displays_(std::move(displays)) {}

std::optional<platform::DisplayMode> DisplayModeCoordinator::currentMode(std::uint32_t displayID) const {
  const auto display = displays_->display(displayID);
  // Nothing is returned in two cases: the display is unknown, or it is known but has no current
  // mode.
  if (!display) return std::nullopt;
  return display->mode;
}

void DisplayModeCoordinator::apply(const StreamProfile& profile) {
  if (!switchesDisplay(profile)) {
    // Forced, so the earlier profile's own restore flag does not count here.
    finish(true);
    return;
  }
  const std::uint32_t displayID = profile.source.displayID;
  const auto current = currentMode(displayID);
  const auto modes = displays_->modes(displayID);
  // Nothing has been changed yet, so a throw here or for lack of a suitable mode leaves an earlier
  // switch and its state in place.
  if (!current || !modes) throw platform::DomainFailure(displayError(kDisplayModeUnreadable));
  const auto chosen = choice(profile, *modes, *current);
  // The choice is a descriptor, so the platform mode is looked up again by id. No choice also
  // becomes modes->end(), which lets one check below cover both cases.
  const auto listed = chosen ? std::find_if(modes->begin(), modes->end(),
                                            [&](const platform::DisplayMode& mode) {
                                              return describe(mode).id == chosen->id;
                                            })
                             : modes->end();
  if (listed == modes->end()) throw platform::DomainFailure(displayError(kNoSafeDisplayMode));
  // Returning before finish keeps the earlier AppliedState, including its original mode and
  // restore flag, even when this profile's flag differs.
  if (current->id == listed->id) return;

  // finish locks lock_ itself and std::mutex is not recursive, so this call must stay outside the
  // guard below.
  finish(true);
  // The mode to put back is the one current once an earlier switch is
  // undone: remembering the earlier stream's mode instead would leave the
  // display in it after this stream.
  const platform::DisplayMode original = currentMode(displayID).value_or(*current);
  const int status = displays_->setMode(displayID, listed->id);
  // On a refusal the earlier switch is already undone and its state gone, so a later finish has
  // nothing to put back.
  if (status != platform::DisplayService::kModeSwitched) {
    throw platform::DomainFailure(displayError(refusedDisplayModeText(status)));
  }
  std::lock_guard guard(lock_);
  appliedState_ = AppliedState{displayID, original, describe(*listed).id, profile.restoreDisplayAfterStreaming};
}

void DisplayModeCoordinator::finish(bool forceRestore) {
  std::optional<AppliedState> state;
  {
    std::lock_guard guard(lock_);
    // Swapping empties the member, so of two concurrent calls only one gets the state and acts on
    // it.
    state.swap(appliedState_);
  }
  // The state is gone by now even when nothing is restored, so finish(false) followed by
  // finish(true) does not restore either.
  if (!state || !(forceRestore || state->restoreAfterStreaming)) return;
  const auto current = currentMode(state->displayID);
  if (!current || describe(*current).id != state->appliedModeID) return;
  // Restoring never fails visibly: a refusal leaves the display as it is.
  displays_->setMode(state->displayID, state->originalMode.id);
}

std::string DisplayModeCoordinator::diagnosticSummary(const std::optional<StreamProfile>& profile,
                                                      std::uint32_t displayID) const {
  const std::uint32_t display = profile ? profile->source.displayID : displayID;
  const auto current = currentMode(display);
  const auto modes = displays_->modes(display);
  if (!current || !modes) return "Display modes unavailable";

  std::string list;
  std::size_t usable = 0;
  for (const auto& mode : *modes) {
    if (!mode.usableForDesktop) continue;
    // Counting goes on past the eight modes that are printed: nine usable modes out of ten give
    // "9/10" and eight entries.
    if (++usable > 8) continue;
    if (!list.empty()) list += ", ";
    list += size(mode.width, mode.height) + "@" + rate(mode.refreshRate);
  }
  std::string line = "Current " + size(current->width, current->height) + " @ " + rate(current->refreshRate) +
                     " Hz; " + std::to_string(usable) + "/" + std::to_string(modes->size()) + " desktop-safe modes; ";
  if (profile && profile->displayConfiguration == StreamDisplayConfiguration::matchStream) {
    // The source mode is not checked here, so a window source with matchStream also gets a choice
    // in the summary.
    const auto chosen = choice(*profile, *modes, *current);
    line += chosen ? "selected " + size(chosen->width, chosen->height) + " @ " + rate(chosen->refreshRate) + " Hz; "
                   : std::string("unavailable: no safe same-aspect mode meets the refresh requirement; ");
  }
  return line + list;
}

}  // namespace zyl::host
