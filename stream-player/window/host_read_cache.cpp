#include "stream-player/window/host_read_cache.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"

namespace zyl::player {

HostReadCache::HostReadCache(Reads reads) : reads_(std::move(reads)) {
  worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

HostReadCache::~HostReadCache() {
  worker_.request_stop();
  changed_.notify_all();
}

void HostReadCache::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    int inputs = 0;
    try {
      inputs = reads_.inputs();
    } catch (...) {
      inputs = 0;
    }
    std::optional<platform::Json> source;
    try {
      source = reads_.source();
    } catch (...) {
      source.reset();
    }
    std::unique_lock hold(lock_);
    inputs_ = inputs;
    source_ = std::move(source);
    ++completed_;
    changed_.notify_all();
    changed_.wait_for(hold, stop, kRefreshInterval, [this] { return due_; });
    due_ = false;
  }
}

void HostReadCache::refreshNow() {
  {
    const std::lock_guard hold(lock_);
    due_ = true;
  }
  changed_.notify_all();
}

std::uint64_t HostReadCache::reads() const {
  const std::lock_guard hold(lock_);
  return completed_;
}

bool HostReadCache::waitForReads(std::uint64_t count, std::chrono::milliseconds longest) const {
  std::unique_lock hold(lock_);
  return changed_.wait_for(hold, longest, [&] { return completed_ > count; });
}

int HostReadCache::inputs() const {
  const std::lock_guard hold(lock_);
  return inputs_;
}

platform::Json HostReadCache::source() const {
  const std::lock_guard hold(lock_);
  if (!source_) throw smart::ZYLSmartError("desktop_not_ready", false, 0);
  return *source_;
}

}  // namespace zyl::player
