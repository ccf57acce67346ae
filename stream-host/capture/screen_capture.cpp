/*
 * Builds a capture session step by step and takes it apart again from whichever thread asks.
 * start() runs the steps of runStart, which fill the shared fields one by one under mutex_, while
 * the new stream stays in a local StartingStream until endStart publishes it. releaseCaptureState
 * is the common way down for stop(), stopAndWait(), the destructor and a start that was overtaken:
 * it sets released_ and empties the fields in one locked step. The picture and audio handlers hold
 * the capture weakly and pass their data to the capture queue.
 */
#include "stream-host/capture/screen_capture.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/capture/x11_screen_source.hpp"
#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

constexpr const char* kSessionEnded = "Session ended";
constexpr const char* kDisplayNotFound = "Display sumber tidak ditemukan";
constexpr const char* kWindowGone = "Jendela sumber tidak lagi tersedia";
constexpr const char* kApplicationGone = "Aplikasi sumber tidak lagi tersedia";
// The source cannot deliver what HDR needs, and nothing here could capture
// a microphone.
constexpr const char* kHDRNeedsTenBitSource = "HDR memerlukan sumber capture 10-bit";
constexpr const char* kMicrophoneNeedsAudioSource = "Capture mikrofon memerlukan sumber audio capture";

// Callbacks the owner left out do nothing; the session is current unless
// told otherwise.
ScreenCapture::Settings withDefaults(ScreenCapture::Settings settings) {
  // smartVideo and smartPCM get no default here: an empty smartVideo is what marks a native
  // session in runStart and resolveFilter, so filling it in would switch the encoder off.
  if (!settings.onFrame) settings.onFrame = [](std::vector<std::uint8_t>, std::uint64_t, bool) {};
  if (!settings.onAudio) settings.onAudio = [](std::span<const std::uint8_t>, std::uint64_t, std::uint16_t) {};
  if (!settings.onAudioBuffered) settings.onAudioBuffered = [](double) {};
  if (!settings.shouldForceKeyFrame) settings.shouldForceKeyFrame = [] { return false; };
  if (!settings.onCapturedVideoFrame) settings.onCapturedVideoFrame = [] {};
  if (!settings.onCaptureResumed) settings.onCaptureResumed = [] {};
  if (!settings.onVideoFrameDropped) settings.onVideoFrameDropped = [] {};
  if (!settings.smartCurrent) settings.smartCurrent = [] { return true; };
  if (!settings.onError) settings.onError = [](const platform::DomainError&) {};
  return settings;
}

}  // namespace

ScreenCaptureSystem ScreenCaptureSystem::x11() {
  ScreenCaptureSystem system;
  // Set before the screen source is made, because the source is given the same audio system that
  // the tap and the mute use.
  system.audio = platform::systemAudio();
  system.screen = platform::makeX11ScreenSource(system.audio);
  return system;
}

std::shared_ptr<ScreenCapture> ScreenCapture::create(Settings settings, ScreenCaptureSystem system) {
  // The constructor is private, so std::make_shared cannot reach it. Ownership by shared_ptr is
  // required: the handlers get their weak references from weak_from_this().
  return std::shared_ptr<ScreenCapture>(new ScreenCapture(withDefaults(std::move(settings)), std::move(system)));
}

// The initialisers read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ being declared before the fields that copy from it.
ScreenCapture::ScreenCapture(Settings settings, ScreenCaptureSystem system)
    : settings_(std::move(settings)),
      system_(std::move(system)),
      initialWidth_(settings_.width),
      initialHeight_(settings_.height),
      currentWidth_(settings_.width),
      currentHeight_(settings_.height),
      fps_(settings_.fps),
      showCursor_(settings_.showCursor),
      currentBitrate_(settings_.bitrateMbps),
      controlQueue_("id.zylstream.capture.control", platform::SerialQueue::Priority::userInitiated),
      captureQueue_("id.zylstream.capture", platform::SerialQueue::Priority::userInteractive) {}

ScreenCapture::~ScreenCapture() {
  // Weak references no longer lock once destruction has begun, so a late handler does nothing. The
  // catch is needed because an exception leaving a destructor ends the process.
  if (const auto stream = releaseCaptureState()) {
    try {
      stream->stop();
    } catch (const platform::DomainFailure&) {
      // Nobody is left to tell.
    }
  }
}

platform::DomainFailure ScreenCapture::captureError(std::string text) {
  return platform::DomainFailure({kScreenCaptureErrorDomain, 1, std::move(text)});
}

bool ScreenCapture::current() const {
  {
    // The lock ends before smartCurrent is called. That callback belongs to the owner, and if it
    // asked the capture for its size or bitrate with the mutex still held, it would lock a
    // non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    if (released_) return false;
  }
  return settings_.smartCurrent();
}

void ScreenCapture::start() {
  {
    std::lock_guard lock(mutex_);
    // A capture released before its start fails here, before anything is made. A release after
    // this point is noticed by the current() checks in runStart or, at the latest, by endStart.
    if (released_) throw captureError(kSessionEnded);
  }
  StartingStream starting;
  std::exception_ptr failure;
  try {
    runStart(starting);
  } catch (...) {
    // Every failure is carried to endStart instead of leaving directly, because only there is it
    // decided who owns the stream and whether the partly built state is released.
    failure = std::current_exception();
  }
  endStart(std::move(starting), failure);
}

void ScreenCapture::runStart(StartingStream& starting) {
  if (!current()) throw captureError(kSessionEnded);
  checkProfile();
  const auto content = system_.screen->shareableContent(true);
  // Asked again because the session may have ended while the sources were being listed.
  if (!current()) throw captureError(kSessionEnded);
  const auto filter = resolveFilter(content);

  auto spatialProcessor = makeSpatialProcessor(initialWidth_, initialHeight_);
  {
    std::lock_guard lock(mutex_);
    spatialProcessor_ = spatialProcessor;
  }
  // Smart sessions leave encoder_ empty. Here and in the steps around it the object is built first
  // and the mutex taken only to store it.
  if (!settings_.smartVideo) {
    auto encoder = makeEncoder(initialWidth_, initialHeight_);
    std::lock_guard lock(mutex_);
    encoder_ = std::move(encoder);
  }
  // Every session has a mixer, also without audio capture.
  auto opus = std::make_unique<OpusAudioEncoder>(settings_.audioChannels, settings_.audioVolume, settings_.audioMuted,
                                                 settings_.smartPCM, settings_.onAudio);
  {
    auto mixer = std::make_shared<StreamAudioMixer>(settings_.audioMode, settings_.audioChannels, std::move(opus));
    std::lock_guard lock(mutex_);
    audioEncoder_ = std::move(mixer);
  }
  // Has to come after the mixer is stored, since the tap delivers as soon as it starts, and before
  // attachOutputs, which reads whether a tap runs to choose the stream's audio outputs.
  startEndpointTap();

  const auto configuration = makeConfiguration(initialWidth_, initialHeight_);
  {
    std::lock_guard lock(mutex_);
    configuration_ = configuration;
  }
  // Kept out of stream_ for now, so a stop from another thread cannot take a stream that this
  // thread is still setting up or starting.
  starting.stream = system_.screen->makeStream(filter, configuration);
  starting.stream->setStopHandler([weak = weak_from_this()](const platform::DomainError& error) {
    if (const auto self = weak.lock()) self->settings_.onError(error);
  });
  attachOutputs(*starting.stream);

  if (!current()) throw captureError(kSessionEnded);
  starting.stream->start();
  // Set only once start() has returned. If it throws, running stays false and endStart does not
  // stop the stream but, unless a release came first, keeps it in stream_ for a later one.
  starting.running = true;
  if (!current()) throw captureError(kSessionEnded);
  // Muting comes last, so a start that fails earlier never touches the device. Without a chosen
  // device the default output is muted; in microphone mode nothing is.
  if (settings_.captureAudio && settings_.muteLocalAudio && settings_.audioMode != StreamAudioMode::microphone &&
      system_.audio) {
    // A stop from here on finds the snapshot (or endStart does) and
    // restores the mute.
    const auto snapshot = CoreAudioInfo::muteOutput(settings_.audioOutputDeviceID, *system_.audio);
    std::lock_guard lock(mutex_);
    outputMuteSnapshot_ = snapshot;
  }
}

void ScreenCapture::endStart(StartingStream starting, std::exception_ptr failure) {
  // Three outcomes. No release and no failure: the stream is published and the start succeeds.
  // Failure before the stream ran, with no release: the parts stay for a later release and the
  // error is rethrown. Release, or failure once the stream ran: everything is released here. That
  // is a second pass when stop() came first, and it collects what the start stored after the first
  // one.
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = released_;
    // A stream that failed before running stays for the release, like
    // everything else the start made.
    if (!stopped && !(failure && starting.running)) stream_ = starting.stream;
  }
  if (!stopped && !failure) return;
  if (stopped || starting.running) {
    // Stopped while starting, or the session ended once the stream ran:
    // what the start made goes now, and its stream is stopped here, the
    // only thread that has used it.
    releaseCaptureState();
    if (starting.running) starting.stream->stop();
  }
  // The start's own error wins over "Session ended", which is left for a start that completed its
  // steps but had been released meanwhile.
  if (failure) std::rethrow_exception(failure);
  throw captureError(kSessionEnded);
}

void ScreenCapture::checkProfile() const {
  const bool hdr = settings_.dynamicRange == StreamDynamicRange::hdr;
  const bool upscaled = settings_.scalingProcessor == StreamScalingProcessor::metalFXSpatial;
  const bool chroma444 = settings_.chromaSampling == StreamChromaSampling::yuv444;
  // The order decides which text is shown when several rules are broken. HDR with limited range,
  // upscaling and 4:4:4 reports mac_error_metalfx_444, the same with 4:2:0 reports
  // mac_error_metalfx_hdr, and without upscaling the 10-bit check decides. In SDR, upscaling fails
  // only together with 4:4:4.
  if (hdr) {
    if (settings_.colorRange == StreamColorRange::full) throw captureError(Tr("mac_error_full_range_hdr"));
    if (upscaled) throw captureError(Tr(chroma444 ? "mac_error_metalfx_444" : "mac_error_metalfx_hdr"));
    if (!system_.tenBitCapture) throw captureError(kHDRNeedsTenBitSource);
  } else if (upscaled && chroma444) {
    throw captureError(Tr("mac_error_metalfx_444"));
  }
  // System audio without an audio system passes this check; only the modes that include the
  // microphone are refused.
  if (settings_.captureAudio && settings_.audioMode != StreamAudioMode::system && !system_.audio)
    throw captureError(kMicrophoneNeedsAudioSource);
}

platform::CaptureFilter ScreenCapture::resolveFilter(const platform::ShareableContent& content) {
  const StreamSourceDescriptor& source = settings_.source;
  const auto& displays = content.displays;
  const auto named = std::find_if(displays.begin(), displays.end(),
                                  [&](const auto& display) { return display.displayID == source.displayID; });
  // A native session follows a vanished display to the first one; a smart
  // session must not show something else.
  if (settings_.smartVideo && named == displays.end()) throw captureError(kDisplayNotFound);
  if (displays.empty()) throw captureError(kDisplayNotFound);
  // front() is valid because an empty list has thrown above. With displays 1 and 2 listed and 3
  // asked for, a native session gets display 1 and a smart one has already failed.
  const platform::CaptureDisplay& display = named != displays.end() ? *named : displays.front();

  platform::CaptureFilter filter;
  filter.displayID = display.displayID;
  switch (source.mode) {
    case StreamSourceMode::display:
    case StreamSourceMode::region:
      filter.kind = platform::CaptureFilter::Kind::display;
      break;
    case StreamSourceMode::window:
    case StreamSourceMode::presenter:
    case StreamSourceMode::media: {
      // A missing windowID counts as a window that is gone, which also makes the dereference below
      // valid. The application case works the same way.
      const bool listed = source.windowID &&
                          std::any_of(content.windows.begin(), content.windows.end(),
                                      [&](const auto& window) { return window.windowID == *source.windowID; });
      if (!listed) throw captureError(kWindowGone);
      filter.kind = platform::CaptureFilter::Kind::window;
      filter.windowID = *source.windowID;
      break;
    }
    case StreamSourceMode::application: {
      const bool listed =
          source.applicationBundleID &&
          std::any_of(content.applications.begin(), content.applications.end(),
                      [&](const auto& application) { return application.bundleIdentifier == *source.applicationBundleID; });
      if (!listed) throw captureError(kApplicationGone);
      filter.kind = platform::CaptureFilter::Kind::application;
      filter.applicationBundleID = *source.applicationBundleID;
      break;
    }
  }
  // The filter still names the whole display; the part to capture is kept separately in
  // captureSourceRect_. Region mode without a region leaves that unset.
  if (source.mode == StreamSourceMode::region && source.region) {
    const StreamRegion& region = *source.region;
    std::lock_guard lock(mutex_);
    captureSourceRect_ = platform::CaptureRect{static_cast<double>(region.x), static_cast<double>(region.y),
                                               static_cast<double>(region.width), static_cast<double>(region.height)};
  }
  return filter;
}

void ScreenCapture::startEndpointTap() {
  if (!settings_.captureAudio || settings_.audioMode == StreamAudioMode::microphone || !settings_.audioOutputDeviceID ||
      !system_.audio)
    return;
  // The profile holds a numeric id but the tap is opened by uid, so the device is looked up first.
  // Devices without a name, uid or output channels are not in this list and so get no tap.
  const auto devices = CoreAudioInfo::outputDevices(*system_.audio);
  const auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const auto& d) { return d.id == *settings_.audioOutputDeviceID; });
  if (device == devices.end()) return;
  try {
    auto tap = AudioEndpointTap::create(
        device->uid, settings_.audioChannels,
        [weak = weak_from_this()](std::span<const float> samples, std::uint64_t timestampMicros) {
          if (const auto self = weak.lock()) self->handleAudio(samples, timestampMicros, StreamAudioInput::system);
        },
        system_.audio);
    tap->start();
    // Stored only after the tap has started, with the flag set under the same lock, so a reader
    // never sees one without the other.
    std::lock_guard lock(mutex_);
    endpointTap_ = std::move(tap);
    usesEndpointAudioCapture_ = true;
  } catch (const platform::DomainFailure&) {
    // No tap: the screen source delivers the system audio.
    std::lock_guard lock(mutex_);
    endpointTap_.reset();
    usesEndpointAudioCapture_ = false;
  }
}

void ScreenCapture::attachOutputs(platform::CaptureStream& stream) {
  // Sources deliver on their own thread; the frame path runs on the capture
  // queue. Audio is decoded at once because its bytes live only during the
  // call.
  stream.setScreenHandler([weak = weak_from_this()](const platform::PixelBuffer& image, platform::MediaTime time) {
    if (const auto self = weak.lock())
      self->postToCaptureQueue([image, time](ScreenCapture& capture) { capture.handleScreen(image, time); });
  });
  if (!settings_.captureAudio) return;
  const auto audioHandler = [this](StreamAudioInput input) {
    // Only the outer lambda, which is called within this function, uses this. The handler it
    // returns owns a weak reference and copies of input and channels, so it may outlive the
    // capture.
    return [weak = weak_from_this(), input, channels = settings_.audioChannels](const platform::PcmBlock& block) {
      auto pcm = OpusAudioEncoder::decodePCM(block, channels);
      if (const auto self = weak.lock())
        self->postToCaptureQueue([pcm = std::move(pcm), input](ScreenCapture& capture) {
          // A block that gives no PCM still goes on as an empty one, so the buffered audio is
          // reported for it too.
          if (pcm) capture.handleAudio(pcm->samples, pcm->timestampMicros, input);
          else capture.handleAudio({}, 0, input);
        });
    };
  };
  const StreamAudioMode mode = settings_.audioMode;
  bool tapped;
  {
    std::lock_guard lock(mutex_);
    tapped = usesEndpointAudioCapture_;
  }
  // A mode that is neither system nor microphone gets both outputs. With a tap running the
  // stream's system audio is left out, or the same sound would reach the mixer twice.
  if (mode != StreamAudioMode::microphone && !tapped)
    stream.addAudioOutput(platform::CaptureOutputType::audio, audioHandler(StreamAudioInput::system));
  if (mode != StreamAudioMode::system)
    stream.addAudioOutput(platform::CaptureOutputType::microphone, audioHandler(StreamAudioInput::microphone));
}

void ScreenCapture::stop() {
  auto stream = releaseCaptureState();
  // Empty on a repeated stop, and while a start is still running; that start then sees released_
  // and stops its stream itself.
  if (!stream) return;
  controlQueue_.async([stream = std::move(stream)] {
    try {
      stream->stop();
    } catch (const platform::DomainFailure&) {
      // Stopping is all that was asked.
    }
  });
}

void ScreenCapture::stopAndWait() {
  // Unlike stop(), this stops the stream on the caller's thread and lets its error through.
  if (const auto stream = releaseCaptureState()) stream->stop();
}

std::shared_ptr<platform::CaptureStream> ScreenCapture::releaseCaptureState() {
  std::optional<CoreAudioInfo::OutputMuteSnapshot> muteSnapshot;
  std::shared_ptr<AudioEndpointTap> tap;
  std::shared_ptr<platform::CaptureStream> stream;
  std::shared_ptr<HardwareVideoEncoder> encoder;
  std::shared_ptr<MetalFXSpatialProcessor> spatialProcessor;
  std::shared_ptr<StreamAudioMixer> mixer;
  {
    std::lock_guard lock(mutex_);
    // Set in the same locked step that takes stream_. endStart reads the flag and publishes under
    // the same mutex, so either the stream is already there to be taken, or the start sees the
    // release and keeps it. Splitting the step could leave a running stream that nobody stops.
    released_ = true;
    muteSnapshot = std::exchange(outputMuteSnapshot_, std::nullopt);
    tap = std::exchange(endpointTap_, nullptr);
    usesEndpointAudioCapture_ = false;
    stream = std::exchange(stream_, nullptr);
    configuration_.reset();
    encoder = std::exchange(encoder_, nullptr);
    spatialProcessor = std::exchange(spatialProcessor_, nullptr);
    mixer = std::exchange(audioEncoder_, nullptr);
  }
  // The objects now belong to this call alone or to threads still using their own references, so
  // they are shut down without the mutex. A second release finds them empty and skips these steps.
  if (muteSnapshot && system_.audio) CoreAudioInfo::restoreOutputMute(*muteSnapshot, *system_.audio);
  if (tap) tap->stop();
  if (encoder) encoder->invalidate();
  // The generation stays, so an earlier limit's expiry finds it moved on.
  postToCaptureQueue([](ScreenCapture& capture) {
    // These fields have no lock and belong to the capture queue, so they are reset by a task
    // there; the release may return before it has run.
    capture.pendingVideoFrame_.reset();
    capture.encoderFramesInFlight_ = 0;
    capture.lastVideoCallbackNanoseconds_ = 0;
    capture.captureResumeFastFrames_ = 0;
    capture.captureWasSparse_ = false;
    capture.resumeBitrateLimit_.reset();
    capture.sourceReady_ = true;
  });
  return stream;
}

std::string ScreenCapture::encoderBackendName() const {
  std::lock_guard lock(mutex_);
  // Without an encoder (smart sessions) frames go to the platform codec layer.
  std::string name = encoder_ ? encoder_->backendName() : "FFmpeg";
  // An upscaled smart session reads "FFmpeg upscaler → FFmpeg". Before a start and after a release
  // both objects are empty and the answer is plain "FFmpeg".
  return spatialProcessor_ ? "FFmpeg upscaler → " + name : name;
}

bool ScreenCapture::hasStream() const {
  std::lock_guard lock(mutex_);
  // False while a start is under way, even if its stream already runs. True does not prove that it
  // runs: a stream whose start failed is kept here until the release.
  return stream_ != nullptr;
}

int ScreenCapture::fps() const {
  std::lock_guard lock(mutex_);
  return fps_;
}

int ScreenCapture::currentBitrate() const {
  std::lock_guard lock(mutex_);
  return currentBitrate_;
}

bool ScreenCapture::showCursor() const {
  std::lock_guard lock(mutex_);
  return showCursor_;
}

int ScreenCapture::currentWidth() const {
  std::lock_guard lock(mutex_);
  return currentWidth_;
}

int ScreenCapture::currentHeight() const {
  std::lock_guard lock(mutex_);
  return currentHeight_;
}

bool ScreenCapture::usesEndpointAudioCapture() const {
  std::lock_guard lock(mutex_);
  // True from the tap's successful start until the release, so it can be set while hasStream() is
  // still false.
  return usesEndpointAudioCapture_;
}

}  // namespace zyl::host
