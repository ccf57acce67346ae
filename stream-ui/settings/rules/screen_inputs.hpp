#pragma once
// The current inputs of the screens one owner built: the owner applies each
// new value it receives, and every page that subscribed builds itself again
// from it, so a pushed page never shows a stale record. Main thread only.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zyl::ui {

template <typename T>
class ZYLScreenInputs {
 public:
  // Held by the subscriber; dropping it ends the subscription.
  using Subscription = std::shared_ptr<std::function<void()>>;

  explicit ZYLScreenInputs(T value) : value_(std::move(value)) {}

  const T& current() const { return value_; }

  // Replaces the value, then tells every live subscriber, oldest first. A
  // redraw may subscribe or unsubscribe others: it runs over a copy.
  void apply(T value) {
    value_ = std::move(value);
    std::vector<std::weak_ptr<std::function<void()>>> live;
    for (auto& weak : observers_) {
      if (!weak.expired()) live.push_back(weak);
    }
    observers_ = live;
    for (auto& weak : live) {
      if (auto redraw = weak.lock()) (*redraw)();
    }
  }

  [[nodiscard]] Subscription observe(std::function<void()> redraw) {
    auto subscription = std::make_shared<std::function<void()>>(std::move(redraw));
    observers_.push_back(subscription);
    return subscription;
  }

 private:
  T value_;
  std::vector<std::weak_ptr<std::function<void()>>> observers_;
};

}  // namespace zyl::ui
