/*
 * Forwards calls to a synthetic source, but parks the thread that reaches the chosen gate. A test
 * starts a capture on a second thread, waits in waitUntilEntered(), does whatever should race with
 * the start, and then calls open(). The gate stays open from then on, so later calls go straight
 * through.
 */
#pragma once
// The synthetic screen source behind one gate: the content listing or a
// stream's start waits there until the test opens it, as a stuck display
// server would. Its streams note whether any two of their calls (start,
// update, stop) ever overlapped. Thread-safe.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/capture/synthetic_screen_source.hpp"

namespace zyl::test {

class GatedScreenSource final : public platform::ScreenSource {
 public:
  enum class Gate { listing, streamStart };

  GatedScreenSource(std::shared_ptr<platform::SyntheticScreenSource> inner, Gate gate)
      : inner_(std::move(inner)), gate_(gate) {}

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns at once if the gate was reached earlier, because `entered_` is not reset; false means
  // 20 seconds passed without a caller.
  bool waitUntilEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_; });
  }
  bool callsOverlapped() const { return overlapped_; }
  // Opens the gate when a test leaves its scope early. The wait in pass() has no timeout, and the
  // future of a std::async call blocks in its destructor, so declare this after the future that
  // runs the start.
  struct OpenOnExit {
    GatedScreenSource& source;
    ~OpenOnExit() { source.open(); }
  };

  bool permitted() override { return inner_->permitted(); }
  platform::ShareableContent shareableContent(bool onScreenWindowsOnly) override {
    if (gate_ == Gate::listing) pass();
    return inner_->shareableContent(onScreenWindowsOnly);
  }
  std::unique_ptr<platform::CaptureStream> makeStream(const platform::CaptureFilter& filter,
                                                      const platform::CaptureConfiguration& configuration) override {
    // The stream keeps a reference to this source, which therefore has to outlive it.
    return std::make_unique<Stream>(*this, inner_->makeStream(filter, configuration));
  }

 private:
  class Stream final : public platform::CaptureStream {
   public:
    Stream(GatedScreenSource& source, std::unique_ptr<platform::CaptureStream> inner)
        : source_(source), inner_(std::move(inner)) {}
    void setScreenHandler(ScreenHandler handler) override { inner_->setScreenHandler(std::move(handler)); }
    void addAudioOutput(platform::CaptureOutputType type, AudioHandler handler) override {
      inner_->addAudioOutput(type, std::move(handler));
    }
    void setStopHandler(StopHandler handler) override { inner_->setStopHandler(std::move(handler)); }
    void start() override {
      // Counted before the gate, so a stop() or update arriving while start() is parked there is
      // noted as an overlap.
      const Call call(*this);
      if (source_.gate_ == Gate::streamStart) source_.pass();
      inner_->start();
    }
    void updateConfiguration(const platform::CaptureConfiguration& configuration) override {
      const Call call(*this);
      inner_->updateConfiguration(configuration);
    }
    void stop() override {
      const Call call(*this);
      inner_->stop();
    }

   private:
    struct Call {
      explicit Call(Stream& stream) : stream_(stream) {
        // The count before the increment is 0 for a lone call and 1 when another call on the same
        // stream is still running. Calls on two different streams do not count as overlapping.
        if (stream_.calls_++ != 0) stream_.source_.overlapped_ = true;
      }
      ~Call() { --stream_.calls_; }
      Stream& stream_;
    };
    GatedScreenSource& source_;
    const std::unique_ptr<platform::CaptureStream> inner_;
    std::atomic<int> calls_ = 0;
  };

  // Arrival is recorded under the mutex before waiting, and the wait tests `open_`, so an open()
  // that came first is not lost.
  void pass() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }

  const std::shared_ptr<platform::SyntheticScreenSource> inner_;
  const Gate gate_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  // Atomic because streams set it without holding `mutex_`.
  std::atomic<bool> overlapped_ = false;
};

}  // namespace zyl::test
