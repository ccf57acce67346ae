/*
 * Lets a test script an encoder's failures while real frames still go through a real one. The
 * factory from scriptedSessions wraps each libav session in a ScriptedEncodeSession, and all
 * sessions of one factory share a single SessionScript. The test sets the upper part of the script
 * before encoding and reads the lower part afterwards. Property setters pass through route, which
 * notes the key and then either refuses or forwards. encodeFrame notes the submission first, then
 * refuses it or forwards it with a callback that may alter the answer.
 */
#pragma once
// A decorator over the real encode session that plays a device: it refuses
// properties, answers the hardware question, invalidates itself at a chosen
// submission, rewrites or replaces answers, and records what the encoder
// asked of it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"

namespace zyl::core::test {

// Shared through a shared_ptr by the test, the factory, the sessions and their pending callbacks;
// the mutex makes it impossible to copy. Left at its defaults, it only observes.
struct SessionScript {
  // --- what the device does ---
  std::map<std::string, std::int32_t, std::less<>> refusals;  // property key text → status
  std::optional<bool> hardware;                                // answer instead of the session's
  std::int32_t prepareStatus = 0;
  // Sessions after the first: made (none) or refused with this status.
  std::optional<std::int32_t> laterSessionsFail;
  // The submission (counted over all sessions, from 0) that finds the
  // session invalid; it stays invalid after.
  int invalidAtSubmission = -1;
  std::int32_t submissionStatus = 0;  // every submission refused with it
  // Edits the answer of a submission before the encoder sees it.
  std::function<void(int submission, std::int32_t& status, codec::EncodedSample& sample)> rewrite;
  // The frame is still submitted and encoded; only the callback to the encoder under test is
  // dropped.
  bool swallowAnswers = false;  // never answers

  // --- what the encoder did ---
  std::mutex lock;
  // Counts only sessions that were allowed; one refused through laterSessionsFail is not included.
  int sessionsMade = 0;
  int sessionsInvalidated = 0;
  int submissions = 0;
  std::vector<platform::PixelBuffer> pictures;
  std::vector<bool> forced;
  std::vector<std::string> applied;  // keys of the latest session, in order
  // Unlike the applied keys, this and the values below are not cleared for a new session, so they
  // keep the last value that any session was given.
  std::optional<std::string> profileLevel;
  std::optional<std::int64_t> averageBitRate;
  std::optional<std::pair<std::int64_t, double>> dataRateLimits;
  std::optional<int> maxFrameDelayCount;
  std::optional<codec::EncodeSessionSettings> settings;
};

class ScriptedEncodeSession final : public codec::VideoEncodeSession {
 public:
  ScriptedEncodeSession(std::unique_ptr<codec::VideoEncodeSession> inner, std::shared_ptr<SessionScript> script)
      : inner_(std::move(inner)), script_(std::move(script)) {}

  std::set<std::string, std::less<>> supportedPropertyKeys() const override { return inner_->supportedPropertyKeys(); }
  std::vector<std::string> supportedProfileLevels() const override { return inner_->supportedProfileLevels(); }

  std::int32_t setRealTime(bool on) override {
    return route(codec::kPropertyRealTime, [&] { return inner_->setRealTime(on); });
  }
  std::int32_t setAllowFrameReordering(bool allow) override {
    return route(codec::kPropertyAllowFrameReordering, [&] { return inner_->setAllowFrameReordering(allow); });
  }
  std::int32_t setProfileLevel(std::string_view level) override {
    // Noted before route decides, so a test can see the requested value even when the script
    // refuses it.
    record([&] { script_->profileLevel = std::string(level); });
    return route("ProfileLevel", [&] { return inner_->setProfileLevel(level); });
  }
  std::int32_t setColorDescription(codec::EncodeColorDescription color) override {
    // One key stands for the whole colour description, so refusals must use this exact text to
    // refuse the call.
    return route("YCbCrMatrix", [&] { return inner_->setColorDescription(color); });
  }
  std::int32_t setExpectedFrameRate(double fps) override {
    return route("ExpectedFrameRate", [&] { return inner_->setExpectedFrameRate(fps); });
  }
  std::int32_t setMaxFrameDelayCount(int frames) override {
    record([&] { script_->maxFrameDelayCount = frames; });
    return route(codec::kPropertyMaxFrameDelayCount, [&] { return inner_->setMaxFrameDelayCount(frames); });
  }
  std::int32_t setQuality(double quality) override {
    return route(codec::kPropertyQuality, [&] { return inner_->setQuality(quality); });
  }
  std::int32_t setPrioritizeEncodingSpeedOverQuality(bool prioritize) override {
    return route(codec::kPropertyPrioritizeEncodingSpeedOverQuality,
                 [&] { return inner_->setPrioritizeEncodingSpeedOverQuality(prioritize); });
  }
  std::int32_t setMaxKeyFrameInterval(int frames, double seconds) override {
    return route("MaxKeyFrameInterval", [&] { return inner_->setMaxKeyFrameInterval(frames, seconds); });
  }
  std::int32_t setAverageBitRate(std::int64_t bits) override {
    record([&] { script_->averageBitRate = bits; });
    return route("AverageBitRate", [&] { return inner_->setAverageBitRate(bits); });
  }
  std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) override {
    record([&] { script_->dataRateLimits = std::pair{bytes, seconds}; });
    return route(codec::kPropertyDataRateLimits, [&] { return inner_->setDataRateLimits(bytes, seconds); });
  }

  std::int32_t prepareToEncodeFrames() override {
    // A scripted status is returned without preparing the real session.
    if (script_->prepareStatus != 0) return script_->prepareStatus;
    return inner_->prepareToEncodeFrames();
  }
  std::optional<bool> usingHardwareAcceleratedEncoder() const override {
    // Tests whether an answer is present, not its value: a scripted false is reported as false,
    // and only an empty optional asks the real session.
    if (script_->hardware) return script_->hardware;
    return inner_->usingHardwareAcceleratedEncoder();
  }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return inner_->usingGPURegistryID(); }
  std::string backendName() const override { return inner_->backendName(); }

  std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation, bool forceKeyFrame,
                           FrameOutput done) override {
    int submission;
    {
      // The lock covers the bookkeeping only. It has to be released before the inner encodeFrame,
      // since an answer arriving within that call may run test code that takes the same
      // non-recursive mutex.
      std::lock_guard guard(script_->lock);
      // Numbered from 0 over all sessions of the script, so a session made later carries on where
      // the previous one stopped.
      submission = script_->submissions++;
      script_->pictures.push_back(picture);
      script_->forced.push_back(forceKeyFrame);
      if (submission == script_->invalidAtSubmission) invalid_ = true;
    }
    // Refused frames have already been counted and recorded above. On both refusal paths the
    // caller gets only the return status; done is not called.
    if (invalid_) return codec::kEncodeInvalidSession;
    if (script_->submissionStatus != 0) return script_->submissionStatus;
    // The callback holds the script itself rather than this session, so an answer does not depend
    // on the wrapper still being there.
    auto script = script_;
    return inner_->encodeFrame(std::move(picture), presentation, forceKeyFrame,
                               [script, submission, done = std::move(done)](std::int32_t status,
                                                                            const codec::EncodedSample* sample) {
                                 if (script->swallowAnswers) return;
                                 // Without a sample there is nothing to edit, so failures of the
                                 // real encoder reach the caller unchanged and rewrite does not
                                 // see them.
                                 if (!script->rewrite || sample == nullptr) return done(status, sample);
                                 // The encoder's sample is const, so the edits go into a copy.
                                 codec::EncodedSample edited = *sample;
                                 script->rewrite(submission, status, edited);
                                 // The status is passed to rewrite by reference. If rewrite makes
                                 // it non-zero, the sample is withheld and the answer looks like a
                                 // failed encode.
                                 done(status, status == 0 ? &edited : nullptr);
                               });
  }
  void completeFrames() override { inner_->completeFrames(); }
  void invalidate() override {
    // Every call counts, including a second one on the same session, so tests that compare this
    // with sessionsMade also notice a double invalidation.
    record([&] { ++script_->sessionsInvalidated; });
    inner_->invalidate();
  }

 private:
  template <typename Real>
  std::int32_t route(std::string_view key, Real real) {
    // The key is noted before the refusal check, so applied lists every attempt in call order,
    // refused ones included.
    record([&] { script_->applied.emplace_back(key); });
    // The map's transparent comparison lets a string_view be looked up without building a string.
    if (const auto refused = script_->refusals.find(key); refused != script_->refusals.end()) return refused->second;
    return real();
  }
  template <typename Change>
  void record(Change change) {
    std::lock_guard guard(script_->lock);
    change();
  }

  std::unique_ptr<codec::VideoEncodeSession> inner_;
  std::shared_ptr<SessionScript> script_;
  // Belongs to one session, not to the script: once set, this session refuses every frame, while a
  // replacement starts out valid.
  bool invalid_ = false;
};

inline codec::EncodeSessionFactory scriptedSessions(std::shared_ptr<SessionScript> script) {
  return [script](const codec::EncodeSessionSettings& settings) -> std::unique_ptr<codec::VideoEncodeSession> {
    {
      std::lock_guard guard(script->lock);
      const bool later = script->sessionsMade > 0;
      // Thrown before the counter is raised and the records are reset, so after a refusal the
      // script still describes the last session that was made.
      if (later && script->laterSessionsFail) throw codec::EncodeSessionError(*script->laterSessionsFail);
      ++script->sessionsMade;
      script->applied.clear();
      script->settings = settings;
    }
    // The real session is made after the lock is released, from the same settings that were just
    // recorded.
    return std::make_unique<ScriptedEncodeSession>(codec::libavEncodeSessionFactory()(settings), script);
  };
}

}  // namespace zyl::core::test
