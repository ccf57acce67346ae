#pragma once
// QuitCoordinator: runs the stop steps of a quit's activities and waits for
// each one until it answers or its deadline passes, then reports an outcome
// per activity. One per process; it never forgets: an activity stays in
// `targets`, `jobs` and `results` for good, so a quit that is tried again
// sees what the last attempt left behind. Main queue only; every wait is a
// callback that `finish` runs, never a block or a poll. Deadlines are
// instants of the boot clock (sleep counts), reached through main-queue
// timers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stream-player/quit/quit_activity.hpp"

namespace zyl::player {

class QuitCoordinator : public std::enable_shared_from_this<QuitCoordinator> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  enum class Outcome { complete, unknown };
  using Results = std::map<std::string, Outcome>;
  // How long an activity without a deadline of its own is waited for.
  static constexpr std::chrono::seconds kDefaultWait{15};

  static std::shared_ptr<QuitCoordinator> create();
  explicit QuitCoordinator(Passkey) {}
  QuitCoordinator(const QuitCoordinator&) = delete;
  QuitCoordinator& operator=(const QuitCoordinator&) = delete;
  ~QuitCoordinator();

  // Stops every listed activity not stopped before (ids unique in the
  // list) and answers, once each has an outcome, with the outcome of each
  // listed id; an empty list answers before returning.
  void stop(const std::vector<QuitActivity>& activities, std::function<void(Results)> done);
  // Every remembered activity not known to be complete, after asking the
  // unknown ones' `confirmed` again; in no particular order.
  std::vector<QuitActivity> unresolvedActivities();

  // Told once per change of `results`, on the main queue, while the token
  // lives.
  using Token = std::shared_ptr<void>;
  [[nodiscard]] Token observe(std::function<void()> observer);

  // The recorded outcomes; an id is absent while its activity stops.
  const Results& results() const { return results_; }
  const std::map<std::string, QuitActivity>& targets() const { return targets_; }
  struct Job {
    bool answered = false;  // the stop step has called back
  };
  const std::map<std::string, std::shared_ptr<Job>>& jobs() const { return jobs_; }
  // A deadline timer's cancellation flag; removed when the activity reports.
  const std::map<std::string, std::shared_ptr<bool>>& timers() const { return timers_; }
  const std::map<std::string, std::vector<std::function<void()>>>& waiters() const { return waiters_; }

 private:
  void remember(const std::vector<QuitActivity>& activities);
  void startJob(const QuitActivity& activity);
  void armDeadline(const std::string& id, platform::Nanoseconds instant, std::shared_ptr<bool> cancelled);
  void finish(const std::string& id, Outcome outcome);
  void refreshConfirmed();
  void record(const std::string& id, Outcome outcome);
  // One step of a stop's walk over its list, from `index` on.
  struct Walk;
  static void walk(const std::weak_ptr<QuitCoordinator>& weak, std::shared_ptr<Walk> walk);

  Results results_;
  std::map<std::string, QuitActivity> targets_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  std::map<std::string, std::shared_ptr<bool>> timers_;
  std::map<std::string, std::vector<std::function<void()>>> waiters_;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextObserver_ = 0;
};

}  // namespace zyl::player
