// The session window's video road under Xvfb on Qt's xcb platform: 1920 ×
// 1080 NV12 frames offered at 60 fps from a decoder thread to the session's
// frame mailbox, which publishes them into the presentation that the
// desktop video view observes; offer-to-paint latency (p50, p95, ms) and
// frames coalesced. Beside it the anchor: the same frames posted straight
// to the main queue into a ZYLVideoPresentation.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-player/presentation/desktop_frame_mailbox.hpp"
#include "stream-player/presentation/desktop_presentation.hpp"
#include "stream-player/window/desktop_video_view.hpp"
#include "stream-ui/view/qt_main_queue.hpp"
#include "stream-ui/view/video_surface.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zyl::core::ZYLVideoFrame;

constexpr int kFrames = 240;  // 4 s at 60 fps

// A few distinct pictures, made once: the decoder's output is handed on, not drawn here.
std::vector<zyl::platform::PixelBuffer>& pictures() {
  static std::vector<zyl::platform::PixelBuffer> made = [] {
    std::vector<zyl::platform::PixelBuffer> list;
    for (int index = 0; index < 4; ++index) {
      auto picture = zyl::platform::PixelBuffer::create(zyl::platform::kPixelFormat420v, 1920, 1080);
      for (int row = 0; row < 1080; ++row)
        std::memset(picture.plane(0) + row * picture.stride(0), 40 + index * 40, 1920);
      for (int row = 0; row < 540; ++row) std::memset(picture.plane(1) + row * picture.stride(1), 128, 1920);
      list.push_back(picture);
    }
    return list;
  }();
  return made;
}

struct Application {
  Application() {
    screen = zyl::test::XvfbServer::start("1920x1080x24");
    if (!screen) return;
    setenv("DISPLAY", screen->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
    queue = std::make_unique<zyl::ui::QtMainQueue>();
  }
  int argc = 1;
  char name[16] = "bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<zyl::test::XvfbServer> screen;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<zyl::ui::QtMainQueue> queue;
};

Application& application() {
  static Application instance;
  return instance;
}

// Offer times by frame, and the paint of each distinct frame.
class PaintClock : public QObject {
 public:
  void offered(const ZYLVideoFrame* frame) {
    std::lock_guard lock(mutex_);
    offers_[frame] = Clock::now();
    ++count_;
  }
  void watch(QWidget& widget) {
    widget.installEventFilter(this);
    for (auto* child : widget.findChildren<QWidget*>()) child->installEventFilter(this);
  }
  std::function<const ZYLVideoFrame*()> shown;
  std::vector<double> latencies;  // ms
  int offered() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || !shown) return false;
    const ZYLVideoFrame* frame = shown();
    std::lock_guard lock(mutex_);
    const auto found = offers_.find(frame);
    if (found == offers_.end()) return false;
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - found->second).count());
    offers_.erase(found);
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::map<const ZYLVideoFrame*, Clock::time_point> offers_;
  int count_ = 0;
};

// Offers kFrames frames at 60 fps through `offer` from a thread of its own
// while the Qt loop runs; then reports the paints.
template <class Offer>
void run(benchmark::State& state, PaintClock& clock, Offer offer) {
  std::atomic<bool> done{false};
  std::vector<ZYLVideoFrame::Ptr> kept;  // frames outlive their paint record
  kept.reserve(kFrames);
  std::jthread producer([&] {
    auto next = Clock::now();
    for (int index = 0; index < kFrames; ++index) {
      auto frame = std::make_shared<const ZYLVideoFrame>(pictures()[index % 4], index, false, 1, std::nullopt);
      kept.push_back(frame);
      clock.offered(frame.get());
      offer(frame);
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    done = true;
  });
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const auto settleUntil = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < settleUntil) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  producer.join();

  auto latencies = clock.latencies;
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double share) {
    return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(share * latencies.size()))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["painted"] = static_cast<double>(latencies.size());
  state.counters["coalesced"] = static_cast<double>(clock.offered() - static_cast<int>(latencies.size()));
}

void BM_DesktopVideoViewOfferToPaint(benchmark::State& state) {
  if (!application().app) {
    state.SkipWithError("no Xvfb");
    return;
  }
  for (auto _ : state) {
    auto presentation = std::make_shared<zyl::player::DesktopPresentation>();
    std::weak_ptr<zyl::player::DesktopPresentation> weak = presentation;
    auto mailbox = zyl::player::DesktopFrameMailbox::create([weak](const ZYLVideoFrame::Ptr& frame) {
      if (const auto alive = weak.lock()) alive->frame.publish(frame);
    });
    QWidget window;
    window.resize(1280, 720);
    auto* view = new zyl::player::DesktopVideoView(presentation, &window);
    view->resize(1280, 720);
    window.show();
    // The first frame makes the video; the clock watches what draws it.
    mailbox->offer(std::make_shared<const ZYLVideoFrame>(pictures()[0], 0, false, 1, std::nullopt));
    while (!view->video()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    PaintClock clock;
    clock.shown = [presentation] { return presentation->frame.current().get(); };
    clock.watch(view->video()->view());
    run(state, clock, [&](const ZYLVideoFrame::Ptr& frame) { mailbox->offer(frame); });
    mailbox->close();
  }
}
BENCHMARK(BM_DesktopVideoViewOfferToPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoPresentationOnMainQueueOfferToPaint(benchmark::State& state) {
  if (!application().app) {
    state.SkipWithError("no Xvfb");
    return;
  }
  for (auto _ : state) {
    QWidget window;
    window.resize(1280, 720);
    auto* video = new zyl::ui::ZYLVideoPresentation(
        std::make_shared<const ZYLVideoFrame>(pictures()[0], 0, false, 1, std::nullopt), false, &window);
    video->resize(1280, 720);
    window.show();
    auto current = std::make_shared<std::atomic<const ZYLVideoFrame*>>(nullptr);
    PaintClock clock;
    clock.shown = [current] { return current->load(); };
    clock.watch(video->view());
    QPointer<zyl::ui::ZYLVideoPresentation> target(video);
    run(state, clock, [target, current](const ZYLVideoFrame::Ptr& frame) {
      zyl::platform::MainQueue::async([target, current, frame] {
        if (!target) return;
        current->store(frame.get());
        target->setFrame(frame);
      });
    });
  }
}
BENCHMARK(BM_VideoPresentationOnMainQueueOfferToPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
