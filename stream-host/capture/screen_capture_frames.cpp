// The frame path of the capture: admission with the in-flight limit, stall
// detection and the resume bitrate limit, submission to the upscaler, the
// encoder or the smart consumer; the audio path into the mixer.
#include <algorithm>
#include <chrono>
#include <future>

#include "platform/clock.hpp"
#include "stream-host/capture/screen_capture.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

// A gap this long between screen samples is a stall ...
constexpr std::uint64_t kSparseGapNanoseconds = 250'000'000;
// ... and capture has resumed after this many frames no further apart.
constexpr std::uint64_t kQuickGapNanoseconds = 100'000'000;
constexpr int kResumeFastFrames = 6;
// What a consumer may hold before the next frame waits. The encoder works
// on one frame at a time: a second frame handed to it would only wait
// there, a frame interval or more behind the screen. Smart sessions hand
// frames to a stack that queues, paces and drops them itself (and may keep
// one to repeat it), so they keep the deeper limit.
constexpr int kEncoderFramesInFlight = 1;
constexpr int kSmartFramesInFlight = 6;
constexpr auto kResumeLimitDuration = 6s;

std::int64_t bitsPerSecond(int mbps) { return static_cast<std::int64_t>(mbps) * 1'000'000; }

}  // namespace

void ScreenCapture::postToCaptureQueue(std::function<void(ScreenCapture&)> task) {
  captureQueue_.async([weak = weak_from_this(), task = std::move(task)] {
    if (const auto self = weak.lock()) task(*self);
  });
}

ScreenCapture::FrameDone ScreenCapture::finisher() {
  return [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->finishVideoFrame();
  };
}

ScreenCapture::FrameTargets ScreenCapture::frameTargets() const {
  std::lock_guard lock(mutex_);
  // A start that a stop overtook may still put an encoder in place.
  if (released_) return {};
  return {encoder_, spatialProcessor_};
}

std::shared_ptr<StreamAudioMixer> ScreenCapture::mixer() const {
  std::lock_guard lock(mutex_);
  if (released_) return nullptr;
  return audioEncoder_;
}

void ScreenCapture::handleAudio(std::span<const float> samples, std::uint64_t timestampMicros, StreamAudioInput input) {
  if (!current()) return;
  const auto mixer = this->mixer();
  if (mixer && !samples.empty()) mixer->appendPCM(samples, timestampMicros, input);
  settings_.onAudioBuffered(mixer ? mixer->bufferedMilliseconds() : 0.0);
}

void ScreenCapture::handleScreen(const platform::PixelBuffer& image, platform::MediaTime presentationTime) {
  if (!current() || !image) return;
  settings_.onCapturedVideoFrame();
  enqueueVideoFrame(image, presentationTime);
}

void ScreenCapture::enqueueVideoFrame(platform::PixelBuffer image, platform::MediaTime presentationTime) {
  const auto now = static_cast<std::uint64_t>(platform::monotonicNow().count());
  if (lastVideoCallbackNanoseconds_ != 0) {
    const std::uint64_t gap = now - lastVideoCallbackNanoseconds_;
    if (gap >= kSparseGapNanoseconds) {
      captureWasSparse_ = true;
      captureResumeFastFrames_ = 0;
    } else if (captureWasSparse_) {
      if (gap > kQuickGapNanoseconds) {
        captureResumeFastFrames_ = 0;
      } else if (++captureResumeFastFrames_ >= kResumeFastFrames) {
        captureWasSparse_ = false;
        captureResumeFastFrames_ = 0;
        applyResumeBitrateLimit();
        settings_.onCaptureResumed();
      }
    }
  }
  lastVideoCallbackNanoseconds_ = now;
  if (encoderFramesInFlight_ < framesInFlightLimit()) {
    submitVideoFrame(std::move(image), presentationTime);
    return;
  }
  // Latency stays bounded when the consumer falls behind: only the newest
  // frame waits, and the one it replaces is simply not sent.
  const bool replaced = pendingVideoFrame_.has_value();
  pendingVideoFrame_ = PendingFrame{std::move(image), presentationTime};
  if (replaced) settings_.onVideoFrameDropped();
}

int ScreenCapture::framesInFlightLimit() const {
  return settings_.smartVideo ? kSmartFramesInFlight : kEncoderFramesInFlight;
}

void ScreenCapture::tellSourceReady(bool ready) {
  if (ready == sourceReady_) return;
  sourceReady_ = ready;
  std::shared_ptr<platform::CaptureStream> stream;
  {
    std::lock_guard lock(mutex_);
    stream = stream_;
  }
  if (stream) stream->setConsumerReady(ready);
}

void ScreenCapture::submitVideoFrame(platform::PixelBuffer image, platform::MediaTime presentationTime) {
  const FrameTargets targets = frameTargets();
  if (!targets.encoder && !settings_.smartVideo) return;
  if (++encoderFramesInFlight_ >= framesInFlightLimit()) tellSourceReady(false);
  if (targets.spatialProcessor) {
    const bool accepted = targets.spatialProcessor->process(
        image, presentationTime,
        [weak = weak_from_this()](platform::PixelBuffer upscaled, platform::MediaTime time,
                                  MetalFXSpatialProcessor::Release release) {
          if (const auto self = weak.lock()) self->deliverUpscaled(std::move(upscaled), time, std::move(release));
          else release();
        },
        // A pass that did not complete still ends the frame.
        [finish = finisher()](platform::MediaTime) { finish(); });
    if (!accepted) finishVideoFrame();
    return;
  }
  if (settings_.smartVideo) {
    settings_.smartVideo(std::move(image), presentationTime, finisher());
    return;
  }
  targets.encoder->encode(image, presentationTime, settings_.shouldForceKeyFrame(), finisher());
}

void ScreenCapture::deliverUpscaled(platform::PixelBuffer image, platform::MediaTime presentationTime,
                                    FrameDone release) {
  FrameDone done = [release = std::move(release), finish = finisher()] {
    release();
    finish();
  };
  if (settings_.smartVideo) {
    settings_.smartVideo(std::move(image), presentationTime, std::move(done));
    return;
  }
  if (const auto encoder = frameTargets().encoder) {
    encoder->encode(image, presentationTime, settings_.shouldForceKeyFrame(), std::move(done));
    return;
  }
  done();
}

void ScreenCapture::finishVideoFrame() {
  postToCaptureQueue([](ScreenCapture& capture) {
    capture.encoderFramesInFlight_ = std::max(0, capture.encoderFramesInFlight_ - 1);
    if (capture.encoderFramesInFlight_ >= capture.framesInFlightLimit()) return;
    if (!capture.pendingVideoFrame_) {
      capture.tellSourceReady(true);
      return;
    }
    PendingFrame frame = std::move(*capture.pendingVideoFrame_);
    capture.pendingVideoFrame_.reset();
    capture.submitVideoFrame(std::move(frame.image), frame.presentationTime);
  });
}

void ScreenCapture::applyRate(int mbps) {
  const auto encoder = frameTargets().encoder;
  if (encoder && encoder->hasSession()) encoder->applyRateControl(bitsPerSecond(mbps));
}

void ScreenCapture::applyResumeBitrateLimit() {
  const std::uint64_t generation = ++resumeBitrateGeneration_;
  const int bitrate = currentBitrate();
  // The burst of changed content after a stall must not flood the network;
  // a session below 3 Mbit/s gets 3 for the period.
  const int limit = bitrate <= 8 ? 3 : bitrate / 3;
  resumeBitrateLimit_ = limit;
  applyRate(limit);
  captureQueue_.after(kResumeLimitDuration, [weak = weak_from_this(), generation] {
    const auto self = weak.lock();
    if (!self || self->resumeBitrateGeneration_ != generation) return;
    self->resumeBitrateLimit_.reset();
    self->applyRate(std::max(1, self->currentBitrate()));
  });
}

void ScreenCapture::updateBitrate(int mbps) {
  postToCaptureQueue([mbps](ScreenCapture& capture) {
    {
      std::lock_guard lock(capture.mutex_);
      capture.currentBitrate_ = mbps;
    }
    capture.applyRate(std::max(1, std::min(mbps, capture.resumeBitrateLimit_.value_or(mbps))));
  });
}

void ScreenCapture::updateAudio(float volume, bool muted) {
  postToCaptureQueue([volume, muted](ScreenCapture& capture) {
    if (const auto mixer = capture.mixer()) {
      mixer->encoder().setVolume(volume);
      mixer->encoder().setMuted(muted);
    }
  });
}

void ScreenCapture::synchronize() {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // Due now, so it runs after every task due by now.
  captureQueue_.at(platform::monotonicNow(), [done] { done->set_value(); });
  finished.wait();
}

}  // namespace zyl::host
