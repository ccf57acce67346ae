// The player's frame mailbox: offer() from 1 and 4 decoder threads while a
// main queue drains, in ns per offer; beside it, the floor every hand-over
// pays at least: one mutex lock and unlock plus one MainQueue::async post.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/main_queue.hpp"
#include "stream-player/presentation/desktop_frame_mailbox.hpp"

namespace {

using zyl::core::ZYLVideoFrame;

// A main queue that another thread drains for the whole run.
class MainDrain {
 public:
  MainDrain()
      : thread_([this](std::stop_token stop) {
          zyl::platform::TestMainQueue queue;
          ready_.store(true);
          while (!stop.stop_requested()) {
            if (queue.runPending() == 0) std::this_thread::yield();
          }
        }) {
    while (!ready_.load()) std::this_thread::yield();
  }

 private:
  std::atomic<bool> ready_{false};
  std::jthread thread_;
};

MainDrain& drain() {
  static MainDrain instance;
  return instance;
}

std::atomic<std::uint64_t> delivered{0};

std::shared_ptr<zyl::player::DesktopFrameMailbox>& mailbox() {
  static auto instance = zyl::player::DesktopFrameMailbox::create(
      [](const ZYLVideoFrame::Ptr&) { delivered.fetch_add(1, std::memory_order_relaxed); });
  return instance;
}

void BM_MailboxOffer(benchmark::State& state) {
  drain();
  auto& box = mailbox();
  const auto frame = std::make_shared<const ZYLVideoFrame>(zyl::platform::PixelBuffer(), 0, false, 0, std::nullopt);
  for (auto _ : state) box->offer(frame);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) state.counters["delivered"] = static_cast<double>(delivered.load());
}
BENCHMARK(BM_MailboxOffer)->Threads(1)->Threads(4)->UseRealTime();

std::mutex anchorLock;

void BM_LockAndPostAnchor(benchmark::State& state) {
  drain();
  for (auto _ : state) {
    {
      std::lock_guard guard(anchorLock);
      benchmark::ClobberMemory();
    }
    zyl::platform::MainQueue::async([] {});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockAndPostAnchor)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
