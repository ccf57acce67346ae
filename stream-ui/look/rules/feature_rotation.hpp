#pragma once
// The rotation of feature messages, free of any toolkit: a task keyed on
// the index on show. Each cycle reads the number of messages and whether
// motion is reduced once, at its start, and ends there when there are fewer
// than two or motion is reduced; otherwise it waits 10 s, then polls every
// 0.1 s until every completion flag it watches is true, and then (unless it
// was cancelled meanwhile) moves the index on by one, wrapping; that change
// starts the next cycle. Hiding cancels the cycle under way; showing again
// starts one afresh. Main thread only; the waits are on the platform clock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"

namespace zyl::ui {

inline constexpr platform::Nanoseconds kFeatureRotationDwell = std::chrono::seconds(10);
inline constexpr platform::Nanoseconds kFeatureRotationPoll = std::chrono::milliseconds(100);

struct ZYLFeatureRotationSource {
  std::function<std::size_t()> count;  // the messages on offer now
  std::function<bool()> reduceMotion;
  // Flags owned by the caller (each written by a running text); they must
  // outlive the rotation.
  std::vector<const bool*> completions;
  // The count the index wraps at when it moves on; empty: the count read
  // at the cycle's start.
  std::function<std::size_t()> countAtAdvance;
};

class ZYLFeatureRotation {
 public:
  // `advanced` runs after each change of the index, before the next cycle.
  ZYLFeatureRotation(ZYLFeatureRotationSource source, std::function<void()> advanced = nullptr);
  ZYLFeatureRotation(const ZYLFeatureRotation&) = delete;
  ZYLFeatureRotation& operator=(const ZYLFeatureRotation&) = delete;

  std::size_t index() const { return state_->index; }
  void shown() { task_.shown(state_->index); }
  void hidden() { task_.hidden(); }

 private:
  struct State {
    ZYLFeatureRotationSource source;
    std::function<void()> advanced;
    std::size_t index = 0;
    ZYLFeatureRotation* owner = nullptr;
  };
  static platform::MainTask<> cycle(std::weak_ptr<State> weak, std::size_t index);
  void advance(std::size_t index);

  std::shared_ptr<State> state_;
  ZYLKeyedTask<std::size_t> task_;
};

}  // namespace zyl::ui
