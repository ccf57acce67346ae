#include "stream-ui/screens/rules/host_configuration_copy.hpp"

#include "platform/main_queue.hpp"

namespace zyl::ui {

ZYLHostConfigurationCopy::ZYLHostConfigurationCopy(ZYLHostConfiguration published)
    : state_(std::make_shared<State>(State{published, {}})) {}

void ZYLHostConfigurationCopy::set(const ZYLHostConfiguration& next) {
  ZYLHostConfiguration edited = state_->copy;
  edited.codec = next.codec;
  edited.audio = next.audio;
  edited.response = next.response;
  state_->copy = edited;
}

std::function<void(ZYLFramePacing)> ZYLHostConfigurationCopy::benchmarkCompletion() const {
  return [weak = std::weak_ptr<State>(state_)](ZYLFramePacing pacing) {
    platform::MainQueue::async([weak, pacing] {
      const auto state = weak.lock();
      if (!state) return;
      state->copy.response = pacing;
      // A copy: the redraw may replace the callback.
      if (const auto changed = state->changed) changed();
    });
  };
}

}  // namespace zyl::ui
