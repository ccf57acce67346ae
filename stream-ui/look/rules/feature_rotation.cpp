#include "stream-ui/look/rules/feature_rotation.hpp"

#include <algorithm>

namespace zyl::ui {

ZYLFeatureRotation::ZYLFeatureRotation(ZYLFeatureRotationSource source, std::function<void()> advanced)
    : state_(std::make_shared<State>(State{std::move(source), std::move(advanced), 0, this})),
      task_([weak = std::weak_ptr<State>(state_)](const std::size_t& index) { return cycle(weak, index); }) {}

void ZYLFeatureRotation::advance(std::size_t index) {
  state_->index = index;
  task_.update(index);
  if (state_->advanced) state_->advanced();
}

platform::MainTask<> ZYLFeatureRotation::cycle(std::weak_ptr<State> weak, std::size_t index) {
  if (co_await platform::task::stopRequested()) co_return;
  std::size_t count = 0;
  {
    const auto state = weak.lock();
    if (!state) co_return;
    count = state->source.count ? state->source.count() : 0;
    const bool reduced = state->source.reduceMotion && state->source.reduceMotion();
    if (count < 2 || reduced) co_return;
  }
  // A wait cut short by cancellation is no error: the check after it ends the cycle.
  try {
    co_await platform::task::sleepFor(kFeatureRotationDwell);
  } catch (const platform::CancellationError&) {
  }
  for (;;) {
    if (co_await platform::task::stopRequested()) co_return;
    {
      const auto state = weak.lock();
      if (!state) co_return;
      const auto& flags = state->source.completions;
      if (std::all_of(flags.begin(), flags.end(), [](const bool* flag) { return *flag; })) break;
    }
    try {
      co_await platform::task::sleepFor(kFeatureRotationPoll);
    } catch (const platform::CancellationError&) {
    }
  }
  const auto state = weak.lock();
  if (!state) co_return;
  const std::size_t wrap = state->source.countAtAdvance ? state->source.countAtAdvance() : count;
  // The owner is alive while its state is.
  state->owner->advance(wrap == 0 ? 0 : (index + 1) % wrap);
}

}  // namespace zyl::ui
