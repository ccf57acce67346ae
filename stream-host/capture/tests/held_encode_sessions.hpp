#pragma once
// Encode sessions that take as long as the test wants: every frame stays in
// the session until the test finishes it, which answers it with a tiny
// access unit (or fails it), or until its session ends, which answers it as
// invalidated. They note the most frames ever held at once.
// Thread-safe; answers run on the thread that finishes the frame.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec-preparation/tests/support/accepting_encode_session.hpp"
#include "codec-preparation/video_encode_session.hpp"

namespace zyl::test {

class HeldEncodeSessions : public std::enable_shared_from_this<HeldEncodeSessions> {
 public:
  codec::EncodeSessionFactory factory() {
    return [self = shared_from_this()](const codec::EncodeSessionSettings&) -> std::unique_ptr<codec::VideoEncodeSession> {
      return std::make_unique<Session>(self);
    };
  }

  std::size_t held() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  std::size_t mostHeld() const {
    std::lock_guard lock(mutex_);
    return mostHeld_;
  }
  std::size_t submitted() const {
    std::lock_guard lock(mutex_);
    return submitted_;
  }
  // The presentation time of the oldest frame held; none when none is.
  std::optional<platform::MediaTime> oldest() const {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return std::nullopt;
    return frames_.front().presentation;
  }

  // Answers the oldest frame held: encoded, or failed. False when none is held.
  bool finishOldest(bool encoded = true) {
    Frame frame;
    {
      std::lock_guard lock(mutex_);
      if (frames_.empty()) return false;
      frame = std::move(frames_.front());
      frames_.pop_front();
    }
    if (!encoded) {
      frame.done(codec::kEncodeFrameDropped, nullptr);
      return true;
    }
    codec::EncodedSample sample;
    sample.data = {0, 0, 0, 2, 0x41, 0x9a};  // one non-IDR slice behind its length
    sample.presentationTime = frame.presentation;
    sample.notSync = true;
    frame.done(0, &sample);
    return true;
  }

 private:
  struct Frame {
    platform::MediaTime presentation;
    codec::VideoEncodeSession::FrameOutput done;
    const void* session = nullptr;
  };

  class Session final : public codec::test::AcceptingEncodeSession {
   public:
    explicit Session(std::shared_ptr<HeldEncodeSessions> log) : log_(std::move(log)) {}

    std::vector<std::string> supportedProfileLevels() const override {
      return {std::string(codec::kProfileH264Main), std::string(codec::kProfileH264High)};
    }
    std::string backendName() const override { return "held (test)"; }

    std::int32_t encodeFrame(platform::PixelBuffer, platform::MediaTime presentation, bool,
                             FrameOutput done) override {
      std::lock_guard lock(log_->mutex_);
      log_->frames_.push_back({presentation, std::move(done), this});
      ++log_->submitted_;
      log_->mostHeld_ = std::max(log_->mostHeld_, log_->frames_.size());
      return 0;
    }
    // The test finishes frames itself; an ending session answers its own.
    void completeFrames() override {}
    void invalidate() override {
      std::vector<Frame> ended;
      {
        std::lock_guard lock(log_->mutex_);
        auto& frames = log_->frames_;
        for (auto it = frames.begin(); it != frames.end();) {
          if (it->session != this) {
            ++it;
            continue;
          }
          ended.push_back(std::move(*it));
          it = frames.erase(it);
        }
      }
      for (Frame& frame : ended) frame.done(codec::kEncodeInvalidSession, nullptr);
    }
    ~Session() override { invalidate(); }

   private:
    std::shared_ptr<HeldEncodeSessions> log_;
  };

  mutable std::mutex mutex_;
  std::deque<Frame> frames_;
  std::size_t mostHeld_ = 0;
  std::size_t submitted_ = 0;
};

}  // namespace zyl::test
