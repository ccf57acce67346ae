/*
 * Runs stop jobs side by side and gathers their outcomes through callbacks. `stop` posts a stop
 * task and a deadline task per new id, then `walk` goes through the list and parks itself in
 * `waiters_` at the first id without a result. The stop's answer and the deadline both end in
 * `finish`, which records the outcome, cancels the timer and resumes the parked walks. Tasks and
 * timers hold the coordinator weakly, so they report nothing once it is gone.
 */
#include "stream-player/quit/quit_coordinator.hpp"

#include <utility>

#include "platform/main_queue.hpp"

namespace zyl::player {

struct QuitCoordinator::Walk {
  std::vector<std::string> ids;
  std::size_t index = 0;
  std::function<void(Results)> done;
};

std::shared_ptr<QuitCoordinator> QuitCoordinator::create() { return std::make_shared<QuitCoordinator>(Passkey{}); }

QuitCoordinator::~QuitCoordinator() {
  // Timers still due find their flag set and do nothing.
  for (const auto& [id, cancelled] : timers_) *cancelled = true;
}

void QuitCoordinator::stop(const std::vector<QuitActivity>& activities, std::function<void(Results)> done) {
  // 1. Remember; 2. a stop job and a deadline for every id not started.
  remember(activities);
  for (const auto& activity : activities) {
    // Tests `jobs_`, not `results_`: an id that is still stopping, or that timed out as unknown,
    // is not stopped a second time by a later call.
    if (!jobs_.contains(activity.id)) startJob(activity);
  }
  // 3–4. The walk waits through `finish` only.
  auto state = std::make_shared<Walk>();
  for (const auto& activity : activities) state->ids.push_back(activity.id);
  state->done = std::move(done);
  walk(weak_from_this(), std::move(state));
}

void QuitCoordinator::walk(const std::weak_ptr<QuitCoordinator>& weak, std::shared_ptr<Walk> state) {
  const auto self = weak.lock();
  if (!self) return;
  while (state->index < state->ids.size()) {
    // Advanced before parking, so the resumed walk goes on with the next id; `finish` records a
    // result before it runs the waiters.
    const auto& id = state->ids[state->index++];
    if (self->results_.contains(id)) continue;
    self->waiters_[id].push_back([weak, state] { walk(weak, state); });
    return;
  }
  // Asked at the end, because an id passed early as unknown may have ended while the walk waited
  // for later ones.
  self->refreshConfirmed();
  Results answer;
  for (const auto& id : state->ids) {
    const auto found = self->results_.find(id);
    answer[id] = found == self->results_.end() ? Outcome::unknown : found->second;
  }
  if (state->done) std::exchange(state->done, nullptr)(std::move(answer));
}

void QuitCoordinator::remember(const std::vector<QuitActivity>& activities) {
  // Keeps the first activity of an id: a later one's `stop`, `deadline` and `confirmed` are
  // ignored.
  for (const auto& activity : activities) targets_.try_emplace(activity.id, activity);
}

void QuitCoordinator::startJob(const QuitActivity& activity) {
  const std::weak_ptr<QuitCoordinator> weak = weak_from_this();
  const auto job = std::make_shared<Job>();
  const auto cancelled = std::make_shared<bool>(false);
  jobs_[activity.id] = job;
  timers_[activity.id] = cancelled;
  // The stop task first, then the deadline task.
  platform::MainQueue::async([weak, job, id = activity.id, stop = activity.stop] {
    const auto answer = [weak, job, id](bool stopped) {
      // Guards against a second answer only. The deadline leaves `answered` false, so a true that
      // comes after it still upgrades the outcome.
      if (std::exchange(job->answered, true)) return;
      if (const auto self = weak.lock()) self->finish(id, stopped ? Outcome::complete : Outcome::unknown);
    };
    if (!stop) return answer(false);
    stop([answer](bool stopped) {
      if (platform::MainQueue::isCurrent()) return answer(stopped);
      platform::MainQueue::async([answer, stopped] { answer(stopped); });
    });
  });
  platform::MainQueue::async([weak, id = activity.id, deadline = activity.deadline, cancelled] {
    // A stop that answered at once has already set the flag, and `deadline` is then not asked.
    if (*cancelled) return;
    const auto self = weak.lock();
    if (!self) return;
    std::optional<platform::Nanoseconds> instant;
    if (deadline) instant = deadline();
    self->armDeadline(id, instant.value_or(platform::bootNow() + kDefaultWait), cancelled);
  });
}

void QuitCoordinator::armDeadline(const std::string& id, platform::Nanoseconds instant,
                                  std::shared_ptr<bool> cancelled) {
  const auto left = instant - platform::bootNow();
  // With a deadline at 4 s, a timer that wakes at 3 s finds 1 s left and arms again; at 4 s
  // nothing is left and the wait ends.
  if (left <= platform::Nanoseconds::zero()) return finish(id, Outcome::unknown);
  // The main queue's timers run on the monotonic clock, which stops in
  // sleep: a timer that fires early against the boot clock waits again.
  const std::weak_ptr<QuitCoordinator> weak = weak_from_this();
  platform::MainQueue::after(left, [weak, id, instant, cancelled] {
    if (*cancelled) return;
    if (const auto self = weak.lock()) self->armDeadline(id, instant, cancelled);
  });
}

void QuitCoordinator::finish(const std::string& id, Outcome outcome) {
  // 1. Never downgrade `complete`.
  const auto found = results_.find(id);
  if (found == results_.end() || found->second == Outcome::unknown) record(id, outcome);
  // 2. The deadline stands down.
  if (const auto timer = timers_.find(id); timer != timers_.end()) {
    *timer->second = true;
    timers_.erase(timer);
  }
  // 3. The waiters, in order.
  const auto waiting = waiters_.find(id);
  if (waiting == waiters_.end()) return;
  // Taken out of the map first: a waiter may walk on to another id or run `done`, which can call
  // `stop` and change `waiters_`.
  auto resumed = std::move(waiting->second);
  waiters_.erase(waiting);
  for (auto& waiter : resumed) waiter();
}

void QuitCoordinator::refreshConfirmed() {
  for (const auto& [id, activity] : targets_) {
    const auto found = results_.find(id);
    if (found == results_.end() || found->second != Outcome::unknown) continue;
    if (activity.confirmed && activity.confirmed()) record(id, Outcome::complete);
  }
}

std::vector<QuitActivity> QuitCoordinator::unresolvedActivities() {
  refreshConfirmed();
  std::vector<QuitActivity> unresolved;
  for (const auto& [id, activity] : targets_) {
    const auto found = results_.find(id);
    if (found == results_.end() || found->second == Outcome::unknown) unresolved.push_back(activity);
  }
  return unresolved;
}

void QuitCoordinator::record(const std::string& id, Outcome outcome) {
  const auto found = results_.find(id);
  if (found != results_.end() && found->second == outcome) return;
  results_[id] = outcome;
  // A copy: an observer may drop its own token.
  auto observers = observers_;
  for (auto& [key, observer] : observers) {
    // Skips an observer whose token was dropped by one called before it in this round.
    if (observers_.contains(key)) observer();
  }
}

QuitCoordinator::Token QuitCoordinator::observe(std::function<void()> observer) {
  const auto key = nextObserver_++;
  observers_[key] = std::move(observer);
  const std::weak_ptr<QuitCoordinator> weak = weak_from_this();
  // The token holds a null pointer and works through its deleter, which runs when the last copy
  // goes. It therefore tests false even while subscribed.
  return std::shared_ptr<void>(nullptr, [weak, key](void*) {
    if (const auto self = weak.lock()) self->observers_.erase(key);
  });
}

}  // namespace zyl::player
