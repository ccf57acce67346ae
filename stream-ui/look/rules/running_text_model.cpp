#include "stream-ui/look/rules/running_text_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zyl::ui {
namespace {

std::string number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string runningTextKey(const ZYLRunningTextInput& input) {
  return input.text + "-" + number(input.textWidth) + "-" + number(input.stripWidth) + "-" +
         (input.active ? "true" : "false");
}

ZYLRunningTextModel::ZYLRunningTextModel(bool& completed, std::function<void()> changed)
    : state_(std::make_shared<State>(State{&completed, std::move(changed), {}, 0, std::nullopt})),
      task_([weak = std::weak_ptr<State>(state_)](const std::string&) { return run(weak); }) {}

void ZYLRunningTextModel::shown(const ZYLRunningTextInput& input) {
  state_->input = input;
  task_.shown(runningTextKey(input));
}

void ZYLRunningTextModel::update(const ZYLRunningTextInput& input) {
  state_->input = input;
  task_.update(runningTextKey(input));
}

void ZYLRunningTextModel::hidden() { task_.hidden(); }

double ZYLRunningTextModel::offsetAt(platform::Nanoseconds now) const {
  const auto& slide = state_->slide;
  if (!slide || slide->duration <= platform::Nanoseconds::zero()) return state_->offset;
  const double done = std::clamp(static_cast<double>((now - slide->start).count()) /
                                     static_cast<double>(slide->duration.count()),
                                 0.0, 1.0);
  return state_->offset * done;
}

bool ZYLRunningTextModel::slidingAt(platform::Nanoseconds now) const {
  const auto& slide = state_->slide;
  return slide && now < slide->start + slide->duration;
}

platform::MainTask<> ZYLRunningTextModel::run(std::weak_ptr<State> weak) {
  // A run cancelled before it began (its key already replaced) does nothing.
  if (co_await platform::task::stopRequested()) co_return;
  auto state = weak.lock();
  if (!state) co_return;
  // The input as the run starts: the key it was started for.
  const ZYLRunningTextInput input = state->input;
  state->offset = 0;
  state->slide.reset();
  *state->completed = false;
  state->notify();
  const double overflow = std::max(0.0, input.textWidth - input.stripWidth);
  if (!input.active || !(overflow > 0)) {
    *state->completed = true;
    state->notify();
    co_return;
  }
  state.reset();
  try {
    co_await platform::task::sleepFor(kRunningTextPause);
  } catch (const platform::CancellationError&) {
    co_return;
  }
  if (co_await platform::task::stopRequested()) co_return;
  state = weak.lock();
  if (!state) co_return;
  const auto duration = std::chrono::duration_cast<platform::Nanoseconds>(
      std::chrono::duration<double>(overflow / kRunningTextSpeed));
  state->offset = -overflow;
  state->slide = Slide{platform::monotonicNow(), duration};
  state->notify();
  state.reset();
  try {
    co_await platform::task::sleepFor(duration);
  } catch (const platform::CancellationError&) {
    co_return;
  }
  if (co_await platform::task::stopRequested()) co_return;
  state = weak.lock();
  if (!state) co_return;
  *state->completed = true;
  state->notify();
}

}  // namespace zyl::ui
