/*
 * Loads the client's own two files and turns what a refresh read from the helper into the state
 * the updates card shows. The constructor reads the automatic-updates choice and the schedule at
 * once; create then starts the timer and a first refresh, except in review mode. Control comes
 * back through apply, which works out status, latest release, error and progress in state_ and
 * publishes them together at its end. Failures remembered in launchFailed_ and scheduleError_ are
 * laid over the helper's own report there, so they stay visible across refreshes until cleared.
 */
#include "stream-player/update/desktop_updater.hpp"

#include <algorithm>
#include <limits>

#include "stream-player/update/decimal.hpp"
#include "stream-player/update/private_files.hpp"
#include "stream-player/update/release_version.hpp"
#include "stream-player/update/update_message.hpp"

namespace zyl::player {
namespace {

platform::WallTime wallTimeOf(std::uint64_t unixSeconds) {
  // 9,223,372,036,854 seconds, the largest count that still fits in 64 signed bits when multiplied
  // by a million. A greater value from the schedule file is cut to it, so the cast below cannot
  // turn negative.
  constexpr std::uint64_t kLatest = std::numeric_limits<std::int64_t>::max() / 1'000'000;
  const auto seconds = static_cast<std::int64_t>(std::min(unixSeconds, kLatest));
  return platform::WallTime(std::chrono::seconds(seconds));
}

std::string valueOr(const HelperFields& fields, const std::string& key, std::string fallback) {
  const auto found = fields.find(key);
  return found == fields.end() ? std::move(fallback) : found->second;
}

}  // namespace

std::shared_ptr<DesktopUpdater> DesktopUpdater::create(bool review, std::string installedVersion,
                                                       UpdateLocations locations) {
  auto updater = std::make_shared<DesktopUpdater>(Passkey{}, review, std::move(installedVersion), std::move(locations));
  if (!review) {
    // Both calls take a weak pointer, which exists only once make_shared has returned, so they
    // cannot move into the constructor.
    scheduleTick(updater);
    refreshed(updater);
  }
  return updater;
}

DesktopUpdater::DesktopUpdater(Passkey, bool review, std::string installedVersion, UpdateLocations locations)
    : review_(review),
      locations_(std::move(locations)),
      installed_(installedVersion.empty() ? "0.0.0" : std::move(installedVersion)) {
  loadPreferences();
  loadSchedule();
}

void DesktopUpdater::loadPreferences() {
  const SmallFile read = readSmallFile(locations_.preferences, kMaximumHelperFile);
  automatic_ = read.outcome == SmallFile::Outcome::read && read.bytes == "1";
}

void DesktopUpdater::loadSchedule() {
  const SmallFile read = readSmallFile(locations_.schedule(), UpdateCheckSchedule::kMaximumText);
  // A missing file is the normal first start and leaves the default schedule; anything else that
  // cannot be used sets scheduleError_, which apply shows as "metadata".
  if (read.outcome == SmallFile::Outcome::missing) return;
  try {
    if (read.outcome != SmallFile::Outcome::read) throw std::runtime_error("unreadable");
    schedule_ = UpdateCheckSchedule::parse(read.bytes);
  } catch (const std::exception&) {
    scheduleError_ = true;
    return;
  }
  // Zero stands for no successful check: checked_ stays empty and apply shows a "current" report
  // as "idle".
  if (schedule_.checked != 0) checked_ = wallTimeOf(schedule_.checked);
}

std::string DesktopUpdater::messageKey() const { return updateMessageKey(state_.status, state_.error, requested_); }

bool DesktopUpdater::settled() const { return !state_.busy && !helperWork_ && !ticking_ && inFlight_ == 0; }

std::vector<std::string> DesktopUpdater::arguments(const std::string& operation) const {
  return {operation, std::string(kUpdatePlatform), std::string(kUpdateArchitecture), installed_,
          locations_.cache.string()};
}

void DesktopUpdater::fail(const std::string& error) {
  state_.status = "error";
  state_.error = error;
}

// Turns what a refresh read into the published state; later steps override
// earlier ones.
void DesktopUpdater::apply(const HelperView& view) {
  State& state = state_;
  // While a helper runs, its state file may still hold the previous outcome, so the status comes
  // from the operation instead.
  if (state.busy) state.status = operation_ == "check" ? "checking" : "downloading";
  else state.status = valueOr(view.state, "status", "idle");
  if (!state.busy && state.status == "current" && !checked_) state.status = "idle";
  const auto version = view.state.find("version");
  // Also false for a version without three decimal parts: "ready" with "1.4" becomes "idle".
  // Without any version "ready" stands.
  if (!state.busy && state.status == "ready" && version != view.state.end() &&
      !isNewerRelease(installed_, version->second))
    state.status = "idle";
  // A release the running version already is (installed since the check
  // that found it) is nothing to download.
  if (!state.busy && state.status == "available" && version != view.state.end() &&
      !isNewerRelease(installed_, version->second))
    state.status = "current";
  if (version != view.state.end()) state.latest = version->second;
  state.error = valueOr(view.state, "error", "");
  // Each fail overwrites the one before, so "metadata" wins over "helper_missing", and that over
  // "operation_failed".
  if (launchFailed_) fail("operation_failed");
  if (!view.helperExecutable) fail("helper_missing");
  if (scheduleError_) fail("metadata");
  if (state.status == "downloading") {
    const auto bytes = view.feed.find("bytes");
    const auto total = bytes == view.feed.end() ? std::nullopt : decimalValue(bytes->second);
    if (total && *total != 0 && view.partSize) {
      // 128 bits: a size near the 64-bit limit times 100 must not wrap.
      const unsigned __int128 percent = static_cast<unsigned __int128>(*view.partSize) * 100 / *total;
      state.progress = static_cast<int>(std::min<unsigned __int128>(percent, 100));
    }
  }
  publish();
}

void DesktopUpdater::setAutomatic(bool on) {
  if (review_ || on == automatic_) return;
  createPrivateFolder(locations_.preferences.parent_path());
  writeFileAtomically(locations_.preferences, on ? "1" : "0", 0600);
  // Set after the write, so a throw above leaves the old choice in force.
  automatic_ = on;
  if (!on) requested_ = false;
}

}  // namespace zyl::player
