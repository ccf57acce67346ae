// What the capture's video is made with: the stream configuration, the
// capture size, the upscaler and the encoder, and the live change of size,
// frame rate, bitrate and cursor.
#include <algorithm>
#include <cmath>

#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

constexpr const char* kCaptureInactive = "Sesi capture tidak aktif";
constexpr int kQueueDepth = 6;
constexpr int kUpscalerSlots = 4;
// Absolute difference between two width-to-height ratios. 1366x768 against 1920x1080 differs by
// about 0.001 and passes; 1920x1088 against 1920x1080 differs by about 0.013 and does not.
constexpr double kAspectTolerance = 0.01;

// Raises to 2 before halving, so zero and negative sizes also give 2; the integer division then
// drops an odd pixel, as in 1081 to 1080.
int evenAtLeastTwo(int value) { return std::max(value, 2) / 2 * 2; }

}  // namespace

StreamDimensions ScreenCapture::captureDimensions(int outputWidth, int outputHeight) const {
  // The upscaler takes the source at its own size and makes the output size.
  if (settings_.scalingProcessor == StreamScalingProcessor::metalFXSpatial)
    return StreamDimensions(settings_.source.nativeWidth, settings_.source.nativeHeight);
  return StreamDimensions(outputWidth, outputHeight);
}

// Works from the live frame rate, cursor and source rectangle, so a caller that changes them must
// store them first. It takes mutex_ itself; runVideoUpdate lets go of the lock before calling.
platform::CaptureConfiguration ScreenCapture::makeConfiguration(int width, int height) const {
  platform::CaptureConfiguration configuration;
  // The upscaler works in the encoder's 4:2:0 format too, so the capture
  // converts once, at the source's size, and nothing converts after it.
  if (settings_.dynamicRange == StreamDynamicRange::hdr && system_.tenBitCapture)
    configuration.pixelFormat = platform::kPixelFormatX420;
  else
    configuration.pixelFormat =
        HardwareVideoEncoder::pixelFormat(settings_.chromaSampling, settings_.colorRange, settings_.dynamicRange);
  const StreamDimensions size = captureDimensions(width, height);
  configuration.width = static_cast<int>(size.width());
  configuration.height = static_cast<int>(size.height());
  configuration.queueDepth = kQueueDepth;
  configuration.scalesToFit = settings_.scalingMode != StreamScalingMode::pixelPerfect;
  // Fit and fill configure alike.
  configuration.preservesAspectRatio = settings_.scalingMode != StreamScalingMode::stretch;
  configuration.excludesCurrentProcessAudio = true;
  configuration.sampleRate = 48'000;
  configuration.channelCount = settings_.audioChannels;
  const bool microphoneOnly = settings_.audioMode == StreamAudioMode::microphone;
  // From here on the values are ones that can change while the capture runs; settings_ is read
  // above without the lock.
  std::lock_guard lock(mutex_);
  // One frame per 1/fps_ of a second, so 60 gives a minimum spacing of 1/60 s.
  configuration.minimumFrameInterval = platform::MediaTime{1, fps_};
  configuration.showsCursor = showCursor_;
  configuration.sourceRect = captureSourceRect_;
  // System sound is left out of the stream when only the microphone is wanted, or when endpoint
  // capture is in use instead.
  configuration.capturesAudio = settings_.captureAudio && !microphoneOnly && !usesEndpointAudioCapture_;
  // Any audio mode but system adds the microphone, so a mode that is neither system nor microphone
  // can carry both sources.
  if (settings_.captureAudio && settings_.audioMode != StreamAudioMode::system) {
    configuration.captureMicrophone = true;
    configuration.microphoneCaptureDeviceID = settings_.microphoneID;
  }
  return configuration;
}

// Gives null when no upscaling is chosen, which submitVideoFrame takes as the sign to pass frames
// straight on. Throws when source and output differ in shape.
std::shared_ptr<MetalFXSpatialProcessor> ScreenCapture::makeSpatialProcessor(int width, int height) const {
  if (settings_.scalingProcessor != StreamScalingProcessor::metalFXSpatial) return nullptr;
  const StreamDimensions capture = captureDimensions(width, height);
  const double captureAspect = static_cast<double>(capture.width()) / static_cast<double>(capture.height());
  // The height test comes first so that a zero height never reaches the division; it counts as a
  // mismatch and throws.
  const bool sameAspect = height > 0 && std::abs(captureAspect - static_cast<double>(width) / height) <= kAspectTolerance;
  if (!sameAspect) throw captureError(Tr("mac_error_metalfx_aspect"));
  return std::make_shared<MetalFXSpatialProcessor>(
      static_cast<int>(capture.width()), static_cast<int>(capture.height()), evenAtLeastTwo(width),
      evenAtLeastTwo(height), kUpscalerSlots,
      HardwareVideoEncoder::pixelFormat(settings_.chromaSampling, settings_.colorRange, settings_.dynamicRange));
}

// Reads fps_ and currentBitrate_ as they stand now, which is why runVideoUpdate stores the new
// values before it gets here.
std::shared_ptr<HardwareVideoEncoder> ScreenCapture::makeEncoder(int width, int height) const {
  HardwareVideoEncoder::Settings encoder;
  encoder.width = width;
  encoder.height = height;
  {
    std::lock_guard lock(mutex_);
    encoder.fps = fps_;
    encoder.bitrateMbps = currentBitrate_;
  }
  encoder.codec = settings_.videoCodec;
  encoder.dynamicRange = settings_.dynamicRange;
  encoder.chromaSampling = settings_.chromaSampling;
  encoder.colorRange = settings_.colorRange;
  encoder.encoderMode = settings_.encoderMode;
  encoder.tuning = settings_.encoderTuning;
  encoder.onEncodeLatency = settings_.onEncodeLatency;
  encoder.h264High = false;
  encoder.output = settings_.onFrame;
  return std::make_shared<HardwareVideoEncoder>(std::move(encoder), system_.encoder);
}

void ScreenCapture::updateVideo(int width, int height, int fps, int bitrateMbps, bool showCursor,
                                Completion completion) {
  // Without a stream the completion runs at once on the caller's thread; otherwise runVideoUpdate
  // calls it from the control queue.
  if (!hasStream()) {
    completion(captureError(kCaptureInactive).error());
    return;
  }
  controlQueue_.async([weak = weak_from_this(), width, height, fps, bitrateMbps, showCursor,
                       completion = std::move(completion)] {
    if (const auto self = weak.lock()) self->runVideoUpdate(width, height, fps, bitrateMbps, showCursor, completion);
  });
}

// Stores the wanted values, reconfigures the stream, then swaps the encoder and upscaler on the
// capture queue. A DomainFailure from any of these steps ends up in `failure` and reaches the
// completion.
void ScreenCapture::runVideoUpdate(int width, int height, int fps, int bitrateMbps, bool showCursor,
                                   const Completion& completion) {
  bool rebuild;
  std::shared_ptr<platform::CaptureStream> stream;
  {
    std::lock_guard lock(mutex_);
    // Must be compared before fps_ is overwritten below. Going from 60 to 30 fps at the same size
    // rebuilds; a change of bitrate or cursor alone does not.
    rebuild = width != currentWidth_ || height != currentHeight_ || fps != fps_;
    fps_ = fps;
    showCursor_ = showCursor;
    currentBitrate_ = bitrateMbps;
    stream = stream_;
  }
  std::optional<platform::DomainError> failure;
  try {
    // Made before the stream is touched, so a shape the upscaler refuses leaves the running
    // stream's configuration alone.
    const auto spatialProcessor = rebuild ? makeSpatialProcessor(width, height) : frameTargets().spatialProcessor;
    const auto configuration = makeConfiguration(width, height);
    if (!stream) throw captureError(kCaptureInactive);
    stream->updateConfiguration(configuration);
    // Waiting here keeps the by-reference captures valid and lets `failure` be read afterwards. On
    // this queue the swap cannot fall in the middle of a frame submitted by finishVideoFrame.
    // Domain failures are caught inside the task and carried out through `failure`.
    captureQueue_.sync([&] {
      try {
        if (!rebuild) {
          // The resume limit is not consulted here.
          applyRate(std::max(1, bitrateMbps));
          return;
        }
        // Smart sessions get no encoder; their frames go to settings_.smartVideo.
        auto encoder = settings_.smartVideo ? nullptr : makeEncoder(width, height);
        std::shared_ptr<HardwareVideoEncoder> previous;
        {
          std::lock_guard lock(mutex_);
          // Released meanwhile: nothing to install into.
          if (stream_ != stream) throw captureError(kCaptureInactive);
          // Encoder and upscaler change under one lock, so frameTargets never returns a new one
          // paired with an old one.
          previous = std::exchange(encoder_, std::move(encoder));
          spatialProcessor_ = spatialProcessor;
          currentWidth_ = width;
          currentHeight_ = height;
        }
        // Comes after the swap, when frameTargets no longer hands this encoder out, and outside
        // the lock.
        if (previous) previous->invalidate();
      } catch (const platform::DomainFailure& error) {
        failure = error.error();
      }
    });
    if (!failure) {
      std::lock_guard lock(mutex_);
      // Recorded only while the same stream is still installed, so a stream that took its place
      // keeps its own configuration.
      if (stream_ == stream) configuration_ = configuration;
    }
  } catch (const platform::DomainFailure& error) {
    failure = error.error();
  }
  completion(failure);
}

}  // namespace zyl::host
