#pragma once
// A value that changes over time, shared as immutable snapshots: readers
// take the latest one at any moment, observers are told on a queue of their
// choosing. A burst of changes reaches an observer as at most one call per
// change still unseen, always with the latest snapshot, never an older one
// after a newer.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace zyl::platform {

template <class T>
class Published {
 public:
  using Snapshot = std::shared_ptr<const T>;
  using Observer = std::function<void(const Snapshot&)>;
  // Runs a task later on the observer's queue (MainQueue::async, for one).
  using Post = std::function<void(std::function<void()>)>;

  // Ends its observation when destroyed; a call already running finishes.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&&) noexcept = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
      if (auto watcher = std::exchange(watcher_, nullptr)) {
        std::lock_guard lock(watcher->state->mutex);
        watcher->active = false;
      }
    }

   private:
    friend class Published;
    struct Watcher;
    explicit Subscription(std::shared_ptr<Watcher> watcher) : watcher_(std::move(watcher)) {}
    std::shared_ptr<Watcher> watcher_;
  };

  explicit Published(Snapshot initial) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  Snapshot current() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  void publish(Snapshot value) {
    std::vector<std::shared_ptr<typename Subscription::Watcher>> due;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      ++state_->version;
      for (auto it = state_->watchers.begin(); it != state_->watchers.end();) {
        auto watcher = it->lock();
        if (!watcher || !watcher->active) {
          it = state_->watchers.erase(it);
          continue;
        }
        if (!watcher->scheduled) {
          watcher->scheduled = true;
          due.push_back(std::move(watcher));
        }
        ++it;
      }
    }
    for (auto& watcher : due) schedule(watcher);
  }

  // `observer` hears of every later change; nothing is told at once.
  [[nodiscard]] Subscription observe(Post post, Observer observer) {
    auto watcher = std::make_shared<typename Subscription::Watcher>();
    watcher->state = state_;
    watcher->post = std::move(post);
    watcher->observer = std::move(observer);
    std::lock_guard lock(state_->mutex);
    watcher->delivered = state_->version;
    state_->watchers.push_back(watcher);
    return Subscription(std::move(watcher));
  }

 private:
  struct State {
    std::mutex mutex;
    Snapshot value;
    std::uint64_t version = 0;
    std::vector<std::weak_ptr<typename Subscription::Watcher>> watchers;
  };

  static void schedule(const std::shared_ptr<typename Subscription::Watcher>& watcher) {
    watcher->post([watcher] {
      Snapshot value;
      {
        std::lock_guard lock(watcher->state->mutex);
        watcher->scheduled = false;
        // A task posted before an earlier one delivered the same change.
        if (!watcher->active || watcher->state->version == watcher->delivered) return;
        watcher->delivered = watcher->state->version;
        value = watcher->state->value;
      }
      watcher->observer(value);
    });
  }

  const std::shared_ptr<State> state_;
};

template <class T>
struct Published<T>::Subscription::Watcher {
  std::shared_ptr<typename Published<T>::State> state;
  Post post;
  Observer observer;
  bool active = true;        // under state->mutex
  bool scheduled = false;    // under state->mutex
  std::uint64_t delivered = 0;  // under state->mutex
};

}  // namespace zyl::platform
