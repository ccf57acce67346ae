#pragma once
// A view's task keyed on a value: it starts when the view is first shown
// and again whenever the key changes (the running task is cancelled first),
// and it is cancelled when the view hides or goes away. Main thread only;
// the task itself runs on the main queue as a platform::MainTask.
#include <functional>
#include <optional>
#include <utility>

#include "platform/main_task.hpp"

namespace zyl::ui {

template <class Key>
class ZYLKeyedTask {
 public:
  using Body = std::function<platform::MainTask<>(const Key&)>;

  explicit ZYLKeyedTask(Body body) : body_(std::move(body)) {}
  ~ZYLKeyedTask() { running_.cancel(); }
  ZYLKeyedTask(const ZYLKeyedTask&) = delete;
  ZYLKeyedTask& operator=(const ZYLKeyedTask&) = delete;

  // The view appears with `key`: a task starts unless one runs for it.
  void shown(const Key& key) {
    if (visible_ && key_ == key) return;
    visible_ = true;
    restart(key);
  }
  // The key the view is built with now; a change restarts the task while
  // the view is shown and is only remembered while it is hidden.
  void update(const Key& key) {
    if (key_ == key) return;
    if (visible_) {
      restart(key);
    } else {
      key_ = key;
    }
  }
  void hidden() {
    visible_ = false;
    running_.cancel();
  }
  // Shows again with the last key given.
  void shown() {
    if (key_) shown(*key_);
  }

  bool visible() const { return visible_; }

 private:
  void restart(const Key& key) {
    running_.cancel();
    key_ = key;
    running_ = body_(key);
  }

  Body body_;
  std::optional<Key> key_;
  bool visible_ = false;
  platform::MainTask<> running_;
};

}  // namespace zyl::ui
