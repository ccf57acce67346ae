/*
 * Wraps each session made by the libav factory in one that forwards its calls and notes two of
 * them in a shared log: average bit rates and invalidation. A test passes factory() to the capture
 * and later queries the log by session number, counted from 0 in order of creation. Records are
 * appended and not removed, so a session can still be queried after the capture has dropped it.
 * One mutex guards the log, and forwarding to the real encoder happens outside it.
 */
#pragma once
// The platform's real encode sessions, with a log of what the capture did
// to them: how many were made, which were invalidated, the average bit
// rates set on each.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"

namespace zyl::test {

class RecordingEncodeSessions : public std::enable_shared_from_this<RecordingEncodeSessions> {
 public:
  codec::EncodeSessionFactory factory() {
    // The factory holds the log weakly, while the sessions it makes own it. The log itself has to
    // be held by a shared_ptr and must still exist when a session is made.
    return [weak = weak_from_this()](const codec::EncodeSessionSettings& settings)
               -> std::unique_ptr<codec::VideoEncodeSession> {
      // The real session is built before the lock is taken, so slow encoder setup does not block
      // readers, and a factory that throws leaves no record behind.
      auto real = codec::libavEncodeSessionFactory()(settings);
      const auto self = weak.lock();
      std::lock_guard lock(self->mutex_);
      self->sessions_.push_back({settings, {}, false});
      // The index is taken under the same lock as the append, so it belongs to this record: the
      // third session gets 2.
      return std::make_unique<Session>(std::move(real), self, self->sessions_.size() - 1);
    };
  }

  // Sessions already invalidated are included, so a rise in this number means that a new encoder
  // was built.
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
  }
  // Returns a copy, so the result can be used after the lock is gone. An index without a session
  // throws std::out_of_range.
  codec::EncodeSessionSettings settings(std::size_t session) const {
    std::lock_guard lock(mutex_);
    return sessions_.at(session).settings;
  }
  bool invalidated(std::size_t session) const {
    std::lock_guard lock(mutex_);
    return sessions_.at(session).invalidated;
  }
  // The last average bit rate set on the newest session.
  std::int64_t lastRate() const {
    // Zero stands for no session yet, or a newest session without a rate. Rates set on earlier
    // sessions are not looked at, so building a new encoder starts this afresh.
    std::lock_guard lock(mutex_);
    if (sessions_.empty() || sessions_.back().rates.empty()) return 0;
    return sessions_.back().rates.back();
  }

 private:
  struct Record {
    codec::EncodeSessionSettings settings;
    std::vector<std::int64_t> rates;
    bool invalidated;
  };

  // A plain pass-through in which setAverageBitRate() and invalidate() are the calls that leave a
  // trace in the log.
  class Session final : public codec::VideoEncodeSession {
   public:
    Session(std::unique_ptr<codec::VideoEncodeSession> real, std::shared_ptr<RecordingEncodeSessions> log,
            std::size_t index)
        : real_(std::move(real)), log_(std::move(log)), index_(index) {}

    std::set<std::string, std::less<>> supportedPropertyKeys() const override { return real_->supportedPropertyKeys(); }
    std::vector<std::string> supportedProfileLevels() const override { return real_->supportedProfileLevels(); }
    std::int32_t setRealTime(bool value) override { return real_->setRealTime(value); }
    std::int32_t setAllowFrameReordering(bool value) override { return real_->setAllowFrameReordering(value); }
    std::int32_t setProfileLevel(std::string_view value) override { return real_->setProfileLevel(value); }
    std::int32_t setColorDescription(codec::EncodeColorDescription value) override {
      return real_->setColorDescription(value);
    }
    std::int32_t setExpectedFrameRate(double value) override { return real_->setExpectedFrameRate(value); }
    std::int32_t setMaxFrameDelayCount(int value) override { return real_->setMaxFrameDelayCount(value); }
    std::int32_t setQuality(double value) override { return real_->setQuality(value); }
    std::int32_t setPrioritizeEncodingSpeedOverQuality(bool value) override {
      return real_->setPrioritizeEncodingSpeedOverQuality(value);
    }
    std::int32_t setMaxKeyFrameInterval(int frames, double seconds) override {
      return real_->setMaxKeyFrameInterval(frames, seconds);
    }
    std::int32_t setAverageBitRate(std::int64_t bitsPerSecond) override {
      {
        std::lock_guard lock(log_->mutex_);
        // Noted before the real session answers, so a rate that it refuses is listed too. The
        // inner scope frees the mutex before the encoder is called.
        log_->sessions_[index_].rates.push_back(bitsPerSecond);
      }
      return real_->setAverageBitRate(bitsPerSecond);
    }
    std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) override {
      return real_->setDataRateLimits(bytes, seconds);
    }
    std::int32_t prepareToEncodeFrames() override { return real_->prepareToEncodeFrames(); }
    std::optional<bool> usingHardwareAcceleratedEncoder() const override {
      return real_->usingHardwareAcceleratedEncoder();
    }
    std::optional<std::uint64_t> usingGPURegistryID() const override { return real_->usingGPURegistryID(); }
    std::string backendName() const override { return real_->backendName(); }
    std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation, bool forceKeyFrame,
                             FrameOutput done) override {
      return real_->encodeFrame(std::move(picture), presentation, forceKeyFrame, std::move(done));
    }
    void completeFrames() override { real_->completeFrames(); }
    void invalidate() override {
      {
        std::lock_guard lock(log_->mutex_);
        // Set by an explicit invalidate(); a session that is merely destroyed stays marked as not
        // invalidated.
        log_->sessions_[index_].invalidated = true;
      }
      real_->invalidate();
    }

   private:
    std::unique_ptr<codec::VideoEncodeSession> real_;
    // Shared ownership keeps the log alive as long as a session may write to it.
    std::shared_ptr<RecordingEncodeSessions> log_;
    std::size_t index_;
  };

  mutable std::mutex mutex_;
  // Growth of the vector can move the records, which is why sessions remember an index and not a
  // pointer.
  std::vector<Record> sessions_;
};

}  // namespace zyl::test
