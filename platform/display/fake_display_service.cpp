/*
 * Keeps a display configuration in memory and answers queries from it, so no X server is involved.
 * Two locks divide the state: lock_ guards the displays, modes and recorded switches, while the
 * watcher list has a lock of its own. Replacing the displays or switching a mode notifies nobody;
 * watchers run when changed() is called, on the calling thread.
 */
#include "platform/display/fake_display_service.hpp"

#include <algorithm>
#include <map>

namespace zyl::platform {

// Held through a shared_ptr, with FakeWatch keeping a weak reference, so a watch may outlive the
// service: its removal then finds nothing to lock and does nothing.
struct FakeDisplayService::Watchers {
  std::mutex lock;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  // Grows with each watch and is not wound back on removal, so a late removal cannot erase another
  // watcher's entry.
  std::uint64_t next = 0;
};

namespace {

class FakeWatch final : public DisplayWatch {
 public:
  explicit FakeWatch(std::function<void()> remove) : remove_(std::move(remove)) {}
  ~FakeWatch() override { remove_(); }

 private:
  std::function<void()> remove_;
};

}  // namespace

FakeDisplayService::FakeDisplayService(std::vector<DisplayDescription> displays)
    : displays_(std::move(displays)), watchers_(std::make_shared<Watchers>()) {}

FakeDisplayService::~FakeDisplayService() = default;

// The mode takes the display's own id: active(7, ...) has current mode 7. That mode is not entered
// in modes_, so modes(7) still returns nothing until setModes is called.
DisplayDescription FakeDisplayService::active(std::uint32_t id, double x, double y, std::uint32_t width,
                                              std::uint32_t height, double refreshRate) {
  DisplayDescription display;
  display.id = id;
  display.name = "fake-" + std::to_string(id);
  display.active = true;
  display.bounds = {x, y, static_cast<double>(width), static_cast<double>(height)};
  display.pixelsWide = width;
  display.pixelsHigh = height;
  display.mode = DisplayMode{id, width, height, refreshRate};
  return display;
}

void FakeDisplayService::set(std::vector<DisplayDescription> displays, std::optional<std::uint32_t> main) {
  std::lock_guard guard(lock_);
  displays_ = std::move(displays);
  main_ = main;
}

void FakeDisplayService::changed() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard guard(watchers_->lock);
    // Copied so that the callbacks run with no lock held; one that calls displays() or watch()
    // would otherwise risk a deadlock.
    for (const auto& [id, callback] : watchers_->callbacks) callbacks.push_back(callback);
  }
  for (const auto& callback : callbacks) callback();
}

void FakeDisplayService::refuseWatching() {
  std::lock_guard guard(lock_);
  refuseWatching_ = true;
}

std::vector<DisplayDescription> FakeDisplayService::displays() {
  std::lock_guard guard(lock_);
  return displays_;
}

std::optional<DisplayDescription> FakeDisplayService::display(std::uint32_t id) {
  std::lock_guard guard(lock_);
  for (const auto& display : displays_) {
    if (display.id == id) return display;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FakeDisplayService::mainDisplay() {
  std::lock_guard guard(lock_);
  // The id given to set() wins as it stands, without a check that such a display exists or is
  // active.
  if (main_) return main_;
  for (const auto& display : displays_) {
    if (display.active) return display.id;
  }
  return std::nullopt;
}

void FakeDisplayService::setModes(std::uint32_t display, std::vector<DisplayMode> modes) {
  std::lock_guard guard(lock_);
  modes_[display] = std::move(modes);
}

void FakeDisplayService::answerModeSwitches(int status) {
  std::lock_guard guard(lock_);
  switchStatus_ = status;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> FakeDisplayService::modeSwitches() {
  std::lock_guard guard(lock_);
  return switches_;
}

std::optional<std::vector<DisplayMode>> FakeDisplayService::modes(std::uint32_t display) {
  std::lock_guard guard(lock_);
  const auto found = modes_.find(display);
  if (found == modes_.end()) return std::nullopt;
  return found->second;
}

int FakeDisplayService::setMode(std::uint32_t display, std::uint32_t mode) {
  std::lock_guard guard(lock_);
  // Recorded before any check, so that refused requests show up in modeSwitches() as well.
  switches_.emplace_back(display, mode);
  if (switchStatus_ != kModeSwitched) return switchStatus_;
  const auto offered = modes_.find(display);
  if (offered == modes_.end()) return kModeSwitchFailed;
  const auto chosen = std::find_if(offered->second.begin(), offered->second.end(),
                                   [mode](const DisplayMode& candidate) { return candidate.id == mode; });
  const auto target = std::find_if(displays_.begin(), displays_.end(),
                                   [display](const DisplayDescription& candidate) { return candidate.id == display; });
  if (chosen == offered->second.end() || target == displays_.end() || !target->active) return kModeSwitchFailed;
  // The position stays: a 1920×1080 display at x = -1920 switched to 1280×720 still starts at
  // -1920 and now ends at -640.
  target->mode = *chosen;
  target->pixelsWide = chosen->width;
  target->pixelsHigh = chosen->height;
  target->bounds.width = chosen->width;
  target->bounds.height = chosen->height;
  return kModeSwitched;
}

std::unique_ptr<DisplayWatch> FakeDisplayService::watch(std::function<void()> changed) {
  {
    std::lock_guard guard(lock_);
    if (refuseWatching_) return nullptr;
  }
  std::uint64_t id = 0;
  {
    std::lock_guard guard(watchers_->lock);
    id = watchers_->next++;
    watchers_->callbacks.emplace(id, std::move(changed));
  }
  // A weak reference, since the watch must not keep the list alive after the service is gone.
  const std::weak_ptr<Watchers> weak = watchers_;
  return std::make_unique<FakeWatch>([weak, id] {
    if (const auto watchers = weak.lock()) {
      std::lock_guard guard(watchers->lock);
      watchers->callbacks.erase(id);
    }
  });
}

}  // namespace zyl::platform
