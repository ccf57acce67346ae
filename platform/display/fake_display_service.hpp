#pragma once
// A DisplayService whose displays the test sets; watchers are called on the
// test's thread when it says the configuration changed. A display offers
// the modes the test gives it, and setMode makes the offered mode its
// current one (size and bounds follow). Thread-safe.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/display/display_service.hpp"

namespace zyl::platform {

class FakeDisplayService final : public DisplayService {
 public:
  explicit FakeDisplayService(std::vector<DisplayDescription> displays = {});
  ~FakeDisplayService() override;

  // An active display of that size at (x, y), 0 mm, rotation 0, with a mode
  // of the given refresh rate.
  static DisplayDescription active(std::uint32_t id, double x, double y, std::uint32_t width, std::uint32_t height,
                                   double refreshRate = 60);

  void set(std::vector<DisplayDescription> displays, std::optional<std::uint32_t> main = std::nullopt);
  // Calls every watcher, as a completed reconfiguration would.
  void changed();
  // Makes watch() return nothing, as when changes cannot be watched.
  void refuseWatching();
  // The modes `display` offers, in this order; without a call, none can be
  // read for it.
  void setModes(std::uint32_t display, std::vector<DisplayMode> modes);
  // Every later setMode answers `status` (kModeSwitched: switch again).
  void answerModeSwitches(int status);
  // Each setMode asked for, (display, mode), refused ones included.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> modeSwitches();

  std::vector<DisplayDescription> displays() override;
  std::optional<DisplayDescription> display(std::uint32_t id) override;
  std::optional<std::uint32_t> mainDisplay() override;
  std::unique_ptr<DisplayWatch> watch(std::function<void()> changed) override;
  std::optional<std::vector<DisplayMode>> modes(std::uint32_t display) override;
  int setMode(std::uint32_t display, std::uint32_t mode) override;

 private:
  struct Watchers;
  std::mutex lock_;
  std::vector<DisplayDescription> displays_;
  std::optional<std::uint32_t> main_;
  bool refuseWatching_ = false;
  std::map<std::uint32_t, std::vector<DisplayMode>> modes_;
  int switchStatus_ = kModeSwitched;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> switches_;
  std::shared_ptr<Watchers> watchers_;
};

}  // namespace zyl::platform
