// The client's work that leaves the main queue: the poll, the reads of the
// helper's files, the schedule's saves, and the helper's start and end.
// Each task holds the client weakly and locks it again after every await.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "stream-player/update/desktop_updater.hpp"
#include "stream-player/update/private_files.hpp"

namespace zyl::player {
namespace {

bool isExecutableFile(const std::filesystem::path& file) {
  struct stat info{};
  return !file.empty() && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& file) {
  struct stat info{};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

void DesktopUpdater::scheduleTick(std::weak_ptr<DesktopUpdater> weak) {
  platform::MainQueue::after(kPollInterval, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    // A poll still waiting for the disk is not doubled.
    if (!self->ticking_) {
      self->ticking_ = true;
      runTick(weak);
    }
    scheduleTick(weak);
  });
}

platform::MainTask<> DesktopUpdater::runTick(std::weak_ptr<DesktopUpdater> weak) {
  co_await refreshed(weak);
  const auto self = weak.lock();
  if (!self) co_return;
  self->ticking_ = false;
  if (!self->automatic_ || self->state_.busy || self->helperWork_ || self->scheduleError_) co_return;
  if (self->state_.status == "available") {
    self->start("download");
    co_return;
  }
  if (self->schedule_.due(self->automatic_, self->state_.busy, UpdateCheckSchedule::unixNow())) self->check();
}

platform::MainTask<> DesktopUpdater::refreshed(std::weak_ptr<DesktopUpdater> weak) {
  std::uint64_t generation = 0;
  std::function<HelperView()> read;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    generation = ++self->readsStarted_;
    ++self->inFlight_;
    const bool busy = self->state_.busy;
    const bool busyDownloading = busy && self->operation_ != "check";
    read = [locations = self->locations_, busy, busyDownloading] {
      HelperView view;
      view.state = readHelperFields(locations.cache / "state.tsv");
      const auto status = view.state.find("status");
      const bool downloading = busy ? busyDownloading : status != view.state.end() && status->second == "downloading";
      if (downloading) {
        view.feed = readHelperFields(locations.cache / "feed.tsv");
        view.partSize = regularFileSize(locations.cache / "package.part");
      }
      view.helperExecutable = isExecutableFile(locations.helper);
      return view;
    };
  }
  const HelperView view = co_await platform::task::offMain(read);
  const auto self = weak.lock();
  if (!self) co_return;
  --self->inFlight_;
  if (generation <= self->readApplied_) co_return;  // a newer read is already shown
  self->readApplied_ = generation;
  self->apply(view);
}

platform::MainTask<> DesktopUpdater::saved(std::weak_ptr<DesktopUpdater> weak) {
  std::function<bool()> write;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    ++self->inFlight_;
    write = [file = self->locations_.schedule(), text = self->schedule_.encoded()] {
      try {
        createPrivateFolder(file.parent_path());
        writeFileAtomically(file, text, 0600);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
  }
  const bool written = co_await platform::task::offMain(write);
  const auto self = weak.lock();
  if (!self) co_return;
  --self->inFlight_;
  self->scheduleError_ = !written;
}

void DesktopUpdater::check() {
  if (review_ || state_.busy || helperWork_) return;
  helperWork_ = true;
  // Counts as a failure until the helper's end records a success.
  schedule_.attempted = UpdateCheckSchedule::unixNow();
  schedule_.failures = std::min<std::uint64_t>(schedule_.failures + 1, 3);
  checked_ = platform::wallNow();
  runCheck(weak_from_this());
}

platform::MainTask<> DesktopUpdater::runCheck(std::weak_ptr<DesktopUpdater> weak) {
  co_await saved(weak);
  co_await launched(weak, "check");
}

void DesktopUpdater::start(const std::string& operation) {
  if (review_ || state_.busy || helperWork_) return;
  helperWork_ = true;
  launched(weak_from_this(), operation);
}

platform::MainTask<> DesktopUpdater::launched(std::weak_ptr<DesktopUpdater> weak, std::string operation) {
  struct Outcome {
    Launch launch = Launch::missing;
    std::optional<platform::ChildProcess> child;
  };
  std::function<Outcome()> spawn;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    ++self->inFlight_;
    spawn = [helper = self->locations_.helper, arguments = self->arguments(operation)] {
      Outcome outcome;
      if (!isExecutableFile(helper)) return outcome;
      try {
        outcome.child.emplace(platform::ChildProcess::launch(helper, arguments));
        outcome.launch = Launch::started;
      } catch (const std::exception&) {
        outcome.launch = Launch::failed;
      }
      return outcome;
    };
  }
  Outcome outcome = co_await platform::task::offMain(spawn);
  const auto self = weak.lock();
  if (!self) co_return;  // the child, if any, is reaped unwatched
  --self->inFlight_;
  if (outcome.launch == Launch::missing) {
    self->helperWork_ = false;
    self->fail("helper_missing");
    self->publish();
    co_return;
  }
  self->launchFailed_ = false;
  self->operation_ = operation;
  self->state_.status = operation == "check" ? "checking" : "downloading";
  if (outcome.launch == Launch::failed) {
    self->helperWork_ = false;
    self->launchFailed_ = true;
    self->fail("operation_failed");
    self->publish();
    co_return;
  }
  // Watched only now, so the end cannot reach the main queue before the start.
  self->process_ = std::move(outcome.child);
  self->state_.busy = true;
  self->process_->onTermination([weak](int status) { runTermination(weak, status); });
  self->publish();
}

platform::MainTask<> DesktopUpdater::runTermination(std::weak_ptr<DesktopUpdater> weak, int exitStatus) {
  {
    const auto self = weak.lock();
    if (!self) co_return;
    self->state_.busy = false;
    self->process_.reset();
    self->publish();
  }
  co_await refreshed(weak);
  {
    const auto self = weak.lock();
    if (!self) co_return;
    // The helper reports its own failures in its state file.
    if (exitStatus != 0 && self->state_.status != "error") {
      self->launchFailed_ = true;
      self->fail("operation_failed");
    }
    if (self->operation_ != "check") {
      self->helperWork_ = false;
      self->publish();
      co_return;
    }
    if (exitStatus == 0 && (self->state_.status == "current" || self->state_.status == "available")) {
      self->schedule_.checked = UpdateCheckSchedule::unixNow();
      self->schedule_.failures = 0;
      self->checked_ = platform::wallNow();
    }
    self->publish();
  }
  co_await saved(weak);
  co_await refreshed(weak);
  if (const auto self = weak.lock()) self->helperWork_ = false;
}

}  // namespace zyl::player
