#include "platform/display/fake_display_service.hpp"

#include <map>

namespace zyl::platform {

struct FakeDisplayService::Watchers {
  std::mutex lock;
  std::map<std::uint64_t, std::function<void()>> callbacks;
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
  if (main_) return main_;
  for (const auto& display : displays_) {
    if (display.active) return display.id;
  }
  return std::nullopt;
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
  const std::weak_ptr<Watchers> weak = watchers_;
  return std::make_unique<FakeWatch>([weak, id] {
    if (const auto watchers = weak.lock()) {
      std::lock_guard guard(watchers->lock);
      watchers->callbacks.erase(id);
    }
  });
}

}  // namespace zyl::platform
