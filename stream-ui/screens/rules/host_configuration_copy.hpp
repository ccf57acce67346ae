#pragma once
// The host settings sheet's working copy: taken once from the published
// configuration when the sheet opens and dropped with the sheet; nothing
// published later reaches it. The benchmark's completion holds it weakly,
// so a result that comes after the sheet closed changes nothing, and it
// writes only the copy's response mode, on the main queue, whichever thread
// delivers it. Main thread only, apart from the completion.
#include <functional>
#include <memory>

#include "stream-ui/presentation/host_configuration.hpp"

namespace zyl::ui {

class ZYLHostConfigurationCopy {
 public:
  explicit ZYLHostConfigurationCopy(ZYLHostConfiguration published);

  const ZYLHostConfiguration& current() const { return state_->copy; }
  // A user's edit; resolution and rate pass through as they are.
  void set(const ZYLHostConfiguration& next);

  // Told after a benchmark result changed the copy, so the view draws again.
  void setChanged(std::function<void()> changed) { state_->changed = std::move(changed); }

  // What runBenchmark is given.
  std::function<void(ZYLFramePacing)> benchmarkCompletion() const;

 private:
  struct State {
    ZYLHostConfiguration copy;
    std::function<void()> changed;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zyl::ui
