#pragma once
// The update client: keeps the application up to date through the update
// helper program, one operation at a time ("check", "download", and at quit
// "apply"). It never touches the network; it learns every outcome from the
// helper's files in the cache folder, read once a second, and from the
// helper's exit status. It keeps two files of its own: the automatic-updates
// choice and the schedule of automatic checks.
//
// Main queue only. The client polls on a 1 s main-queue timer that holds it
// weakly, so its release ends the polling. The main thread never waits on
// the disk for the poll: the helper's files are read, the schedule written
// and the helper started off the main queue, and the results applied back
// on it; a read older than one already applied is dropped. setAutomatic
// writes its one byte at once, because its caller needs the error.
// In review mode the client stays inert: no timer, no reads, no helper.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/clock.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "stream-player/update/helper_fields.hpp"
#include "stream-player/update/update_check_schedule.hpp"
#include "stream-player/update/update_locations.hpp"

namespace zyl::player {

class DesktopUpdater : public std::enable_shared_from_this<DesktopUpdater> {
  struct Passkey {};

 public:
  // What the updates card shows.
  struct State {
    std::string status = "idle";  // idle, checking, current, available, downloading, ready, error
    std::string latest;           // newest release the helper reported
    int progress = 0;             // download progress, 0 to 100
    std::string error;            // error word of the last failure, empty when none
    bool busy = false;            // a helper started by start() runs

    friend bool operator==(const State&, const State&) = default;
  };

  static constexpr platform::Nanoseconds kPollInterval = std::chrono::seconds(1);

  // `installedVersion` is the running build's ("0.0.0" when empty). Reads
  // the automatic-updates choice and the schedule at once (the shell copies
  // the choice into its settings draft while it is built), then, outside
  // review mode, starts the timer and one refresh.
  static std::shared_ptr<DesktopUpdater> create(bool review, std::string installedVersion, UpdateLocations locations);
  DesktopUpdater(Passkey, bool review, std::string installedVersion, UpdateLocations locations);
  DesktopUpdater(const DesktopUpdater&) = delete;
  DesktopUpdater& operator=(const DesktopUpdater&) = delete;

  const platform::Published<State>& state() const { return published_; }
  // The catalog key for the card ("desktop_update_…").
  std::string messageKey() const;
  const std::string& installed() const { return installed_; }

  bool automatic() const { return automatic_; }
  // The user asked to install the ready update at the next quit.
  bool requested() const { return requested_; }
  void setRequested(bool requested) { requested_ = requested; }
  // Cleared by the quit gate while a quit comes from logout, restart or shut-down.
  bool installationAllowed() const { return installationAllowed_; }
  void setInstallationAllowed(bool allowed) { installationAllowed_ = allowed; }

  // Records a check attempt, saves the schedule, then starts "check".
  void check();
  // Starts the helper for "check" or "download" unless one runs.
  void start(const std::string& operation);
  // Writes "1" or "0" to the preference file; throws std::system_error and
  // keeps the choice when it cannot. Turning off drops an install request.
  void setAutomatic(bool on);
  // At the end of the quit: hands a ready (or, with automatic updates, a
  // downloading) update to a copy of the helper that waits for this process
  // to end. Never blocks on the helper; a failure shows "operation_failed".
  void installOnExit(bool activitiesStopped);

  // No helper runs and no read, write or launch of the client is under way.
  bool settled() const;

 private:
  // What one refresh read off the main queue.
  struct HelperView {
    HelperFields state;
    HelperFields feed;                      // read only while a download may run
    std::optional<std::uint64_t> partSize;  // of "package.part", when it could be read
    bool helperExecutable = false;
  };
  enum class Launch { started, missing, failed };

  static platform::MainTask<> runTick(std::weak_ptr<DesktopUpdater> weak);
  static platform::MainTask<> refreshed(std::weak_ptr<DesktopUpdater> weak);
  static platform::MainTask<> saved(std::weak_ptr<DesktopUpdater> weak);
  static platform::MainTask<> runCheck(std::weak_ptr<DesktopUpdater> weak);
  static platform::MainTask<> launched(std::weak_ptr<DesktopUpdater> weak, std::string operation);
  static platform::MainTask<> runTermination(std::weak_ptr<DesktopUpdater> weak, int exitStatus);
  static void scheduleTick(std::weak_ptr<DesktopUpdater> weak);

  void loadPreferences();
  void loadSchedule();
  void apply(const HelperView& view);
  void fail(const std::string& error);
  std::vector<std::string> arguments(const std::string& operation) const;
  void publish() {
    if (*published_.current() != state_) published_.publish(std::make_shared<const State>(state_));
  }

  // Fields in the order of the client's description; the published ones
  // are in state_.
  State state_;
  platform::Published<State> published_{std::make_shared<const State>()};
  bool automatic_ = false;
  bool requested_ = false;
  bool installationAllowed_ = true;
  std::optional<platform::WallTime> checked_;  // none: the distant past
  UpdateCheckSchedule schedule_;
  bool scheduleError_ = false;
  bool launchFailed_ = false;
  std::string operation_;
  std::optional<platform::ChildProcess> process_;
  const bool review_;
  const UpdateLocations locations_;
  const std::string installed_;

  // From start() or check() until the end of that helper run is recorded:
  // nothing else may start, so two saves of the schedule never overlap.
  bool helperWork_ = false;
  bool ticking_ = false;
  std::size_t inFlight_ = 0;  // reads, writes and launches off the main queue
  std::uint64_t readsStarted_ = 0;
  std::uint64_t readApplied_ = 0;  // the newest read applied so far
};

}  // namespace zyl::player
