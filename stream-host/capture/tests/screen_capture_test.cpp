/*
 * Runs the screen capture against synthetic screen and audio systems, from refused starts through
 * audio, frame pacing, bit rates and live changes to stopping. The fixture supplies the
 * collaborators and a small 320×180 baseline profile that each test alters. Captured frames and
 * audio are handled on the capture's own queue, so tests call synchronize() before reading
 * results; work that goes on beyond the queue is awaited with eventually(). Tests of timing rules
 * install a test clock before they create the capture and advance it by hand.
 */
#include "stream-host/capture/screen_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "platform/clock.hpp"
#include "stream-host/capture/tests/gated_screen_source.hpp"
#include "stream-host/capture/tests/held_encode_sessions.hpp"
#include "stream-host/capture/tests/recording_encode_sessions.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::CaptureFilter;
using platform::CaptureOutputType;
using platform::MediaTime;
using platform::OwnedPcmBlock;
using platform::PcmFormat;
using platform::PixelBuffer;

constexpr std::uint32_t kSpeakers = 7;

// Polls against the real steady clock, so it also works while a test clock stands still. The
// condition is tried before the deadline is checked, so it runs at least once.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Display 2 sits to the right of display 1, and window 10 belongs to the application "editor".
// Tests that need something missing use ids absent here: display 9, window 11, application
// "viewer".
platform::ShareableContent content() {
  platform::ShareableContent content;
  content.displays = {{1, 1920, 1080, {0, 0, 1920, 1080}}, {2, 2560, 1440, {1920, 0, 2560, 1440}}};
  content.mainDisplayID = 1;
  const platform::CaptureApplication editor{"editor", "Editor", 42};
  content.windows = {{10, {100, 100, 800, 600}, "Notes", true, editor}};
  content.applications = {editor};
  return content;
}

// Frames a smart session receives; it keeps them (and their done closures)
// until told to finish them, unless it finishes at once.
class SmartConsumer {
 public:
  explicit SmartConsumer(bool holds) : holds_(holds) {}

  ScreenCapture::SmartVideo video() {
    // The closure refers to this consumer, so declare the consumer before the capture that calls
    // it.
    return [this](PixelBuffer image, MediaTime time, ScreenCapture::FrameDone done) {
      std::lock_guard lock(mutex_);
      frames_.push_back({std::move(image), time, holds_ ? std::move(done) : nullptr});
      // A consumer that does not hold frames keeps the picture and its time for inspection but
      // reports the frame finished at once, so it does not slow the capture.
      if (!holds_) done();
    };
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  MediaTime time(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return frames_.at(index).time;
  }
  PixelBuffer image(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return frames_.at(index).image;
  }
  // The closure is moved out under the lock and called after the lock is released, because
  // finishing a frame can let a waiting one in, and that comes back through video() and takes the
  // same mutex. Call it once for each index, and on a holding consumer, as no closure is kept
  // otherwise.
  void finish(std::size_t index) {
    ScreenCapture::FrameDone done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(frames_.at(index).done);
    }
    done();
  }

 private:
  struct Frame {
    PixelBuffer image;
    MediaTime time;
    ScreenCapture::FrameDone done;
  };
  const bool holds_;
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
};

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_->setContent(content());
    platform::SyntheticAudioSystem::Device speakers;
    speakers.record = {kSpeakers, "speakers", "Speakers", 2, 48'000.0, platform::AudioTransport::usb};
    audio_->addDevice(speakers);
    audio_->setDefaultOutput(kSpeakers);
  }

  ScreenCaptureSystem system() {
    ScreenCaptureSystem system;
    system.screen = screen_;
    system.audio = audio_;
    system.encoder.sessions = sessions_->factory();
    // Answers yes for every mode and range, so the 4:4:4 cases do not depend on what the local
    // encoder supports.
    system.encoder.h264444 = [](StreamEncoderMode, StreamColorRange) { return true; };
    return system;
  }

  static ScreenCapture::Settings settings() {
    ScreenCapture::Settings settings;
    settings.width = 320;
    settings.height = 180;
    settings.fps = 30;
    settings.bitrateMbps = 8;
    settings.source = {StreamSourceMode::display, 1, {}, {}, {}, "Desktop utama · 1920×1080", 1920, 1080};
    // Audio is off by default; tests that need it switch it on, so the others start no tap and add
    // no audio outputs.
    settings.captureAudio = false;
    return settings;
  }

  std::shared_ptr<ScreenCapture> started(ScreenCapture::Settings settings) {
    auto capture = ScreenCapture::create(std::move(settings), system());
    capture->start();
    return capture;
  }

  // A started capture whose encoder holds each frame until `held` finishes it.
  std::shared_ptr<ScreenCapture> heldEncoding(const std::shared_ptr<test::HeldEncodeSessions>& held) {
    // The local variable hides the member function of the same name, hence `this->`.
    auto system = this->system();
    system.encoder.sessions = held->factory();
    const auto capture = ScreenCapture::create(settings(), system);
    capture->start();
    return capture;
  }

  // One frame through the source and the capture queue.
  void frame(ScreenCapture& capture, std::uint64_t number = 0) {
    screen_->emitFrame(number);
    // Waits until the capture queue has dealt with the frame, so its effects on that queue can be
    // checked right away. An encoder may still be working on the picture when this returns.
    capture.synchronize();
  }

  std::shared_ptr<platform::SyntheticScreenSource> screen_ = std::make_shared<platform::SyntheticScreenSource>();
  std::shared_ptr<platform::SyntheticAudioSystem> audio_ = std::make_shared<platform::SyntheticAudioSystem>();
  std::shared_ptr<test::RecordingEncodeSessions> sessions_ = std::make_shared<test::RecordingEncodeSessions>();
};

// ---- start ----

TEST_F(ScreenCaptureTest, StartRefusesWhatTheProfileOrTheSourceCannotGive) {
  struct Case {
    const char* name;
    std::function<void(ScreenCapture::Settings&, ScreenCaptureSystem&)> change;
    std::string text;
  };
  const auto hdr = [](ScreenCapture::Settings& s) { s.dynamicRange = StreamDynamicRange::hdr; };
  // Doubles 160×90 to the baseline's 320×180, so the proportions match and another rule has to be
  // the reason for a refusal.
  const auto upscaled = [](ScreenCapture::Settings& s) {
    s.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
    s.source.nativeWidth = 160;
    s.source.nativeHeight = 90;
  };
  // Several cases break two rules at once, and the expected text fixes which check comes first:
  // full range with HDR is reported ahead of upscaled HDR, and so is upscaled 4:4:4. Setting
  // `tenBitCapture` takes the 8-bit source out of the running as a cause, and the case without it
  // expects that very error.
  const std::vector<Case> cases = {
      {"session over", [](auto& s, auto&) { s.smartCurrent = [] { return false; }; }, "Session ended"},
      {"HDR full range, upscaled too",
       [&](auto& s, auto& system) {
         hdr(s);
         upscaled(s);
         s.colorRange = StreamColorRange::full;
         system.tenBitCapture = true;
       },
       Tr("mac_error_full_range_hdr")},
      {"HDR upscaled 4:4:4",
       [&](auto& s, auto& system) {
         hdr(s);
         upscaled(s);
         s.chromaSampling = StreamChromaSampling::yuv444;
         system.tenBitCapture = true;
       },
       Tr("mac_error_metalfx_444")},
      {"HDR upscaled",
       [&](auto& s, auto& system) {
         hdr(s);
         upscaled(s);
         system.tenBitCapture = true;
       },
       Tr("mac_error_metalfx_hdr")},
      {"HDR from an 8-bit source", [&](auto& s, auto&) { hdr(s); }, "HDR memerlukan sumber capture 10-bit"},
      {"SDR upscaled 4:4:4",
       [&](auto& s, auto&) {
         upscaled(s);
         s.chromaSampling = StreamChromaSampling::yuv444;
       },
       Tr("mac_error_metalfx_444")},
      {"microphone without audio",
       [](auto& s, auto& system) {
         s.captureAudio = true;
         s.audioMode = StreamAudioMode::mixed;
         system.audio = nullptr;
       },
       "Capture mikrofon memerlukan sumber audio capture"},
      {"smart session, display gone",
       [](auto& s, auto&) {
         // A missing display is an error for a smart session. Without `smartVideo` the same id
         // falls back to the first display, as the filter test shows.
         s.source.displayID = 9;
         s.smartVideo = [](PixelBuffer, MediaTime, ScreenCapture::FrameDone done) { done(); };
       },
       "Display sumber tidak ditemukan"},
      {"window gone",
       [](auto& s, auto&) {
         s.source.mode = StreamSourceMode::window;
         s.source.windowID = 11;
       },
       "Jendela sumber tidak lagi tersedia"},
      {"window mode without a window", [](auto& s, auto&) { s.source.mode = StreamSourceMode::presenter; },
       "Jendela sumber tidak lagi tersedia"},
      {"application gone",
       [](auto& s, auto&) {
         s.source.mode = StreamSourceMode::application;
         s.source.applicationBundleID = "viewer";
       },
       "Aplikasi sumber tidak lagi tersedia"},
      {"upscaling 2560×1600 to 1920×1080",
       [](auto& s, auto&) {
         // The source is 16:10 (1.6) and the output 16:9 (about 1.78), so the upscaler would have
         // to distort the picture.
         s.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
         s.source.nativeWidth = 2560;
         s.source.nativeHeight = 1600;
         s.width = 1920;
         s.height = 1080;
       },
       Tr("mac_error_metalfx_aspect")},
  };
  for (const auto& c : cases) {
    auto s = settings();
    auto system = this->system();
    c.change(s, system);
    // Creating the capture succeeds even with an impossible profile; the refusal comes from
    // start().
    const auto capture = ScreenCapture::create(s, system);
    EXPECT_EQ(test::domainErrorOf([&] { capture->start(); }), (platform::DomainError{"ZYLScreenCapture", 1, c.text}))
        << c.name;
  }
  // Checked once after the loop: none of the refused starts may have left a stream running.
  EXPECT_EQ(screen_->runningStreams(), 0u);
}

TEST_F(ScreenCaptureTest, TheSourcesListingErrorPassesUnchanged) {
  const platform::DomainError failure{"ZYLX11Capture", 1, "The X display cannot be opened"};
  screen_->failContent(failure);
  const auto capture = ScreenCapture::create(settings(), system());
  // The error keeps the source's own domain and text and is not rewrapped as "ZYLScreenCapture".
  EXPECT_EQ(test::domainErrorOf([&] { capture->start(); }), failure);
}

TEST_F(ScreenCaptureTest, TheSourceBecomesAFilter) {
  struct Case {
    const char* name;
    std::function<void(StreamSourceDescriptor&)> change;
    CaptureFilter filter;
    std::optional<platform::CaptureRect> sourceRect;
  };
  // Regions are a display filter plus a source rectangle, and a region mode without a region takes
  // the whole display. Presenter and media pick a window in the same way as window mode does.
  const std::vector<Case> cases = {
      {"display", [](auto& s) { s.displayID = 2; }, {CaptureFilter::Kind::display, 2, 0, ""}, {}},
      {"vanished display: the first one", [](auto& s) { s.displayID = 9; }, {CaptureFilter::Kind::display, 1, 0, ""}, {}},
      {"region",
       [](auto& s) { s.mode = StreamSourceMode::region, s.region = StreamRegion{10, 20, 640, 360}; },
       {CaptureFilter::Kind::display, 1, 0, ""},
       platform::CaptureRect{10, 20, 640, 360}},
      {"region without a region: the display", [](auto& s) { s.mode = StreamSourceMode::region; },
       {CaptureFilter::Kind::display, 1, 0, ""}, {}},
      {"window", [](auto& s) { s.mode = StreamSourceMode::window, s.windowID = 10; },
       {CaptureFilter::Kind::window, 1, 10, ""}, {}},
      {"presenter", [](auto& s) { s.mode = StreamSourceMode::presenter, s.windowID = 10; },
       {CaptureFilter::Kind::window, 1, 10, ""}, {}},
      {"media", [](auto& s) { s.mode = StreamSourceMode::media, s.windowID = 10; },
       {CaptureFilter::Kind::window, 1, 10, ""}, {}},
      {"application", [](auto& s) { s.mode = StreamSourceMode::application, s.applicationBundleID = "editor"; },
       {CaptureFilter::Kind::application, 1, 0, "editor"}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto s = settings();
    cases[i].change(s.source);
    const auto capture = started(s);
    // The synthetic source is shared by the whole loop and logs one filter per stream made, so
    // entry i belongs to case i as long as each case makes exactly one stream.
    const auto filter = screen_->filters().at(i);
    EXPECT_EQ(filter.kind, cases[i].filter.kind) << cases[i].name;
    EXPECT_EQ(filter.displayID, cases[i].filter.displayID) << cases[i].name;
    EXPECT_EQ(filter.windowID, cases[i].filter.windowID) << cases[i].name;
    EXPECT_EQ(filter.applicationBundleID, cases[i].filter.applicationBundleID) << cases[i].name;
    EXPECT_EQ(screen_->configurations().at(i).sourceRect, cases[i].sourceRect) << cases[i].name;
    capture->stopAndWait();
  }
}

TEST_F(ScreenCaptureTest, TheConfigurationFollowsTheProfile) {
  struct Case {
    const char* name;
    std::function<void(ScreenCapture::Settings&)> change;
    platform::FourCC format;
    int width, height;
    bool scalesToFit, preservesAspectRatio;
  };
  // Stretch differs from fit in giving up the aspect ratio, and pixel perfect in not scaling. In
  // the odd-size case the width goes down to the even 1278 and the height of 100 is raised to 180.
  const std::vector<Case> cases = {
      {"fit", [](auto&) {}, platform::kPixelFormat420v, 320, 180, true, true},
      {"fill", [](auto& s) { s.scalingMode = StreamScalingMode::fill; }, platform::kPixelFormat420v, 320, 180, true, true},
      {"stretch", [](auto& s) { s.scalingMode = StreamScalingMode::stretch; }, platform::kPixelFormat420v, 320, 180,
       true, false},
      {"pixel perfect", [](auto& s) { s.scalingMode = StreamScalingMode::pixelPerfect; }, platform::kPixelFormat420v,
       320, 180, false, true},
      {"full range", [](auto& s) { s.colorRange = StreamColorRange::full; }, platform::kPixelFormat420f, 320, 180, true,
       true},
      {"4:4:4", [](auto& s) { s.chromaSampling = StreamChromaSampling::yuv444; }, platform::kPixelFormat444v, 320, 180,
       true, true},
      {"odd size, clamped", [](auto& s) { s.width = 1279, s.height = 100; }, platform::kPixelFormat420v, 1278, 180, true,
       true},
      // The upscaler takes the source at its own size, in the encoder's format.
      {"upscaled",
       [](auto& s) {
         // The output is 1.5 times the source in both directions. The stream is still asked for
         // 2560×1440, since enlarging is the upscaler's work and not the source's.
         s.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
         s.width = 3840, s.height = 2160, s.source.nativeWidth = 2560, s.source.nativeHeight = 1440;
       },
       platform::kPixelFormat420v, 2560, 1440, true, true},
      {"upscaled, full range",
       [](auto& s) {
         s.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
         s.colorRange = StreamColorRange::full;
         s.width = 3840, s.height = 2160, s.source.nativeWidth = 2560, s.source.nativeHeight = 1440;
       },
       platform::kPixelFormat420f, 2560, 1440, true, true},
  };
  for (const auto& c : cases) {
    auto s = settings();
    s.fps = 48;
    s.showCursor = false;
    c.change(s);
    const auto capture = ScreenCapture::create(s, system());
    // The configuration is worked out without starting, so no stream or encoder is needed here.
    const auto configuration = capture->makeConfiguration(s.width, s.height);
    // Compared as text so that a failure prints a readable format code instead of a number.
    EXPECT_EQ(platform::fourCCText(configuration.pixelFormat), platform::fourCCText(c.format)) << c.name;
    EXPECT_EQ(configuration.width, c.width) << c.name;
    EXPECT_EQ(configuration.height, c.height) << c.name;
    EXPECT_EQ(configuration.scalesToFit, c.scalesToFit) << c.name;
    EXPECT_EQ(configuration.preservesAspectRatio, c.preservesAspectRatio) << c.name;
    EXPECT_EQ(configuration.minimumFrameInterval, (MediaTime{1, 48})) << c.name;
    EXPECT_EQ(configuration.queueDepth, 6) << c.name;
    EXPECT_FALSE(configuration.showsCursor) << c.name;
  }

  // HDR takes 10-bit pictures from a source that has them.
  auto s = settings();
  s.dynamicRange = StreamDynamicRange::hdr;
  auto tenBit = system();
  // Without this flag the capture refuses HDR at start, as tested above.
  tenBit.tenBitCapture = true;
  EXPECT_EQ(ScreenCapture::create(s, tenBit)->makeConfiguration(320, 180).pixelFormat, platform::kPixelFormatX420);
}

TEST_F(ScreenCaptureTest, AudioOutputsFollowTheAudioMode) {
  struct Case {
    const char* name;
    bool captureAudio;
    StreamAudioMode mode;
    std::optional<std::uint32_t> device;
    std::vector<CaptureOutputType> outputs;
    bool capturesAudio, captureMicrophone, tapped;
  };
  using enum CaptureOutputType;
  // When a known device is named and system audio is wanted, the tap supplies that audio and the
  // source is not asked for it, which avoids capturing it twice. The microphone comes from the
  // source in either case. Microphone mode ignores the device, and an unknown device falls back to
  // the source's own audio.
  const std::vector<Case> cases = {
      {"system", true, StreamAudioMode::system, {}, {audio}, true, false, false},
      {"microphone", true, StreamAudioMode::microphone, kSpeakers, {microphone}, false, true, false},
      {"mixed", true, StreamAudioMode::mixed, {}, {audio, microphone}, true, true, false},
      {"mixed, tapped", true, StreamAudioMode::mixed, kSpeakers, {microphone}, false, true, true},
      {"system, tapped", true, StreamAudioMode::system, kSpeakers, {}, false, false, true},
      {"unknown device: not tapped", true, StreamAudioMode::system, 99, {audio}, true, false, false},
      {"no audio", false, StreamAudioMode::mixed, kSpeakers, {}, false, false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto s = settings();
    s.captureAudio = c.captureAudio;
    s.audioMode = c.mode;
    s.audioOutputDeviceID = c.device;
    s.microphoneID = "usb-mic";
    const auto capture = started(s);
    EXPECT_EQ(screen_->audioOutputs().at(i), c.outputs) << c.name;
    const auto configuration = screen_->configurations().at(i);
    EXPECT_EQ(configuration.capturesAudio, c.capturesAudio) << c.name;
    EXPECT_EQ(configuration.captureMicrophone, c.captureMicrophone) << c.name;
    // The microphone id is compared where a microphone is captured; the other cases make no
    // promise about it.
    if (c.captureMicrophone) {
      EXPECT_EQ(configuration.microphoneCaptureDeviceID, "usb-mic") << c.name;
    }
    EXPECT_EQ(capture->usesEndpointAudioCapture(), c.tapped) << c.name;
    EXPECT_EQ(audio_->runningCaptures("speakers"), c.tapped ? 1u : 0u) << c.name;
    capture->stopAndWait();
    EXPECT_EQ(audio_->runningCaptures("speakers"), 0u) << c.name;
  }
}

TEST_F(ScreenCaptureTest, ATapThatCannotStartLeavesSystemAudioToTheSource) {
  // The failure is placed in the tap's start step, so the tap is created and then fails. The
  // capture must still start, with the source asked for system audio in its place.
  audio_->failCapture("speakers", platform::AudioCaptureStep::startDevice, -10);
  auto s = settings();
  s.captureAudio = true;
  s.audioOutputDeviceID = kSpeakers;
  const auto capture = started(s);
  EXPECT_FALSE(capture->usesEndpointAudioCapture());
  EXPECT_EQ(screen_->audioOutputs().at(0), std::vector<CaptureOutputType>{CaptureOutputType::audio});
  EXPECT_TRUE(screen_->configurations().at(0).capturesAudio);
}

TEST_F(ScreenCaptureTest, TheSessionEndingDuringStartStopsTheStartedStream) {
  std::atomic<int> asked = 0;
  auto s = settings();
  // Current before listing, after it and before starting; not once started.
  s.smartCurrent = [&] { return ++asked <= 3; };
  const auto capture = ScreenCapture::create(s, system());
  EXPECT_EQ(test::domainErrorOf([&] { capture->start(); }).description, "Session ended");
  // One logged filter proves that the stream had been made before the fourth query returned false.
  // No running stream then means the start undid its own work before throwing.
  EXPECT_EQ(screen_->filters().size(), 1u);
  EXPECT_EQ(screen_->runningStreams(), 0u);
  EXPECT_FALSE(capture->hasStream());
}

// A live change, waited for: its error or nothing.
std::optional<platform::DomainError> updateVideo(ScreenCapture& capture, int width, int height, int fps, int mbps,
                                                 bool cursor) {
  // The completion has to run exactly once: get() blocks until it does, and a second set_value()
  // would throw.
  std::promise<std::optional<platform::DomainError>> result;
  capture.updateVideo(width, height, fps, mbps, cursor, [&](std::optional<platform::DomainError> error) {
    result.set_value(std::move(error));
  });
  return result.get_future().get();
}

TEST_F(ScreenCaptureTest, AStopDuringTheStartEndsItStoppedWithNothingHandedOn) {
  using Gate = test::GatedScreenSource::Gate;
  struct Case {
    const char* name;
    Gate gate;
    bool waits;  // stopAndWait() instead of stop()
  };
  // The listing gate stops the start before a stream exists, the other one inside the stream's own
  // start(). Between them they cover a stop that has no stream to end yet and one that meets a
  // stream half started.
  const std::vector<Case> cases = {
      {"listing, stop", Gate::listing, false},
      {"stream start, stop", Gate::streamStart, false},
      {"stream start, stop and wait", Gate::streamStart, true},
  };
  for (const auto& c : cases) {
    const auto gated = std::make_shared<test::GatedScreenSource>(screen_, c.gate);
    auto gatedSystem = system();
    gatedSystem.screen = gated;
    // One counter for video, encoded frames and audio reports: after an overtaken start, any
    // callback at all is a failure.
    std::atomic<int> handedOn = 0;
    auto s = settings();
    s.captureAudio = true;
    s.muteLocalAudio = true;
    s.audioOutputDeviceID = kSpeakers;
    s.onCapturedVideoFrame = [&] { ++handedOn; };
    s.onFrame = [&](std::vector<std::uint8_t>, std::uint64_t, bool) { ++handedOn; };
    s.onAudioBuffered = [&](double) { ++handedOn; };
    const auto capture = ScreenCapture::create(s, gatedSystem);
    // The start runs on its own thread because it will be stuck at the gate while this thread goes
    // on.
    auto starting = std::async(std::launch::async, [&] { return test::domainErrorOf([&] { capture->start(); }); });
    const test::GatedScreenSource::OpenOnExit opener{*gated};  // before `starting` waits for the start
    ASSERT_TRUE(gated->waitUntilEntered()) << c.name;
    // Until the start returns, its stream is not there to change.
    EXPECT_EQ(updateVideo(*capture, 640, 360, 60, 8, true),
              (platform::DomainError{"ZYLScreenCapture", 1, "Sesi capture tidak aktif"}))
        << c.name;

    // Neither stop waits for the start it overtakes.
    auto stopping = std::async(std::launch::async, [&] { c.waits ? capture->stopAndWait() : capture->stop(); });
    // Measured while the gate is still closed, so a stop that waited for the start would time out
    // here.
    const bool stopReturned = stopping.wait_for(10s) == std::future_status::ready;
    // The gate is opened before the assertion, not after it. `stopping` is destroyed before
    // `opener`, and its destructor waits, so leaving the test with the gate closed could hang.
    gated->open();
    ASSERT_TRUE(stopReturned) << c.name;
    stopping.get();
    ASSERT_EQ(starting.wait_for(20s), std::future_status::ready) << c.name;
    EXPECT_EQ(starting.get().description, "Session ended") << c.name;

    // The stream's stop() may not run while its start() is still in progress, even though the
    // capture's own stop has already returned.
    EXPECT_FALSE(gated->callsOverlapped()) << c.name;
    EXPECT_EQ(screen_->runningStreams(), 0u) << c.name;
    EXPECT_FALSE(capture->hasStream()) << c.name;
    EXPECT_EQ(audio_->runningCaptures("speakers"), 0u) << c.name;
    EXPECT_EQ(audio_->muteState(kSpeakers), 0u) << c.name;
    // The bare name means that no encoder is left; with a native one the name would also give the
    // encoder, as in "FFmpeg libx264 software".
    EXPECT_EQ(capture->encoderBackendName(), "FFmpeg") << c.name;
    EXPECT_EQ(screen_->emitFrame(1), 0u) << c.name;
    capture->synchronize();
    EXPECT_EQ(handedOn, 0) << c.name;
    // Stopping is final: a later start() of the same capture is refused, although the gate is now
    // open.
    EXPECT_EQ(test::domainErrorOf([&] { capture->start(); }).description, "Session ended") << c.name;
  }
}

// ---- audio ----

TEST_F(ScreenCaptureTest, SystemAudioBecomesOpusPacketsAndReportsWhatIsBuffered) {
  std::mutex mutex;
  std::vector<std::uint64_t> packets;
  std::vector<double> buffered;
  auto s = settings();
  s.captureAudio = true;
  s.onAudio = [&](std::span<const std::uint8_t> packet, std::uint64_t timestamp, std::uint16_t samples) {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(packet.empty());
    EXPECT_EQ(samples, 480);
    packets.push_back(timestamp);
  };
  s.onAudioBuffered = [&](double ms) {
    std::lock_guard lock(mutex);
    buffered.push_back(ms);
  };
  const auto capture = started(s);
  // 25 ms at 48 kHz stereo: two packets, 5 ms waiting.
  const PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  const auto block = OwnedPcmBlock::fromFloats(format, platform::sineWave(440, 48'000, 2, 1'200),
                                               MediaTime::microseconds(2'000'000));
  screen_->emitAudio(CaptureOutputType::audio, block.view());
  capture->synchronize();
  std::lock_guard lock(mutex);
  // A packet holds 480 samples per channel, or 10 ms, so the second stamp is the first plus 10'000
  // microseconds.
  EXPECT_EQ(packets, (std::vector<std::uint64_t>{2'000'000, 2'010'000}));
  // Of 1'200 frames, 960 went into the two packets; the remaining 240 are 5 ms at 48 kHz.
  EXPECT_EQ(buffered, std::vector<double>{5.0});
}

TEST_F(ScreenCaptureTest, MixedAudioMeetsTappedSystemAudioAndTheMicrophone) {
  // Set to 5 s so that the tap's uptime stamp equals the time given to the microphone block. The
  // two blocks then cover the same 10 ms and are mixed into one frame.
  platform::ScopedTestClock clock(5s);
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::vector<float>>> frames;
  auto s = settings();
  s.captureAudio = true;
  s.audioMode = StreamAudioMode::mixed;
  s.audioOutputDeviceID = kSpeakers;
  // With `smartVideo` set this is a smart session, so the mixed samples can be read as floats
  // through `smartPCM` instead of as Opus packets.
  s.smartVideo = [](PixelBuffer, MediaTime, ScreenCapture::FrameDone done) { done(); };
  s.smartPCM = [&](std::span<const float> frame, std::uint64_t timestamp) {
    std::lock_guard lock(mutex);
    frames.emplace_back(timestamp, std::vector<float>(frame.begin(), frame.end()));
  };
  const auto capture = started(s);
  ASSERT_TRUE(capture->usesEndpointAudioCapture());

  // The tap stamps its blocks with the uptime: 5 s.
  const PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  const auto system = OwnedPcmBlock::fromFloats(format, std::vector<float>(960, 0.5f), {});
  const auto microphone =
      OwnedPcmBlock::fromFloats(format, std::vector<float>(960, 0.25f), MediaTime::microseconds(5'000'000));
  audio_->deliver("speakers", system.view());
  screen_->emitAudio(CaptureOutputType::microphone, microphone.view());
  capture->synchronize();
  std::lock_guard lock(mutex);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, 5'000'000u);
  ASSERT_EQ(frames[0].second.size(), 960u);
  // Each input is scaled by 0.72 before the sum: 0.36 + 0.18 = 0.54. Hearing just one of them
  // would give 0.36 or 0.18.
  EXPECT_FLOAT_EQ(frames[0].second[0], 0.72f * 0.5f + 0.72f * 0.25f);
}

TEST_F(ScreenCaptureTest, UpdateAudioChangesVolumeAndMuteOfTheEncoder) {
  std::mutex mutex;
  std::vector<float> firstSamples;
  auto s = settings();
  s.captureAudio = true;
  s.smartVideo = [](PixelBuffer, MediaTime, ScreenCapture::FrameDone done) { done(); };
  s.smartPCM = [&](std::span<const float> frame, std::uint64_t) {
    std::lock_guard lock(mutex);
    firstSamples.push_back(frame[0]);
  };
  const auto capture = started(s);
  const PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  // Each block is 480 stereo frames, exactly 10 ms, and the stamps passed in are 10 ms apart. So
  // each call yields one PCM frame, and its first sample shows the volume in force at that moment.
  const auto send = [&](std::int64_t micros) {
    const auto block = OwnedPcmBlock::fromFloats(format, std::vector<float>(960, 0.8f), MediaTime::microseconds(micros));
    screen_->emitAudio(CaptureOutputType::audio, block.view());
    capture->synchronize();
  };
  capture->updateAudio(2.0f, false);  // clamped to 1
  send(0);
  capture->updateAudio(0.5f, false);
  send(10'000);
  capture->updateAudio(0.5f, true);
  send(20'000);
  std::lock_guard lock(mutex);
  // An input of 0.8 gives 0.8 at the clamped volume of 1, 0.4 at 0.5, and silence when muted,
  // whatever the volume.
  EXPECT_EQ(firstSamples, (std::vector<float>{0.8f, 0.4f, 0.0f}));
}

TEST_F(ScreenCaptureTest, TheOutputIsMutedWhileStreamingAndRestoredAfter) {
  struct Case {
    const char* name;
    StreamAudioMode mode;
    std::optional<std::uint32_t> device;
    std::uint32_t mutedWhileStreaming;
  };
  // The middle case names no device and must find the default output, which the fixture sets to
  // the same speakers. Microphone capture takes nothing from the output, so that output stays
  // audible.
  const std::vector<Case> cases = {
      {"named device", StreamAudioMode::system, kSpeakers, 1},
      {"default output", StreamAudioMode::mixed, {}, 1},
      {"microphone only: left alone", StreamAudioMode::microphone, kSpeakers, 0},
  };
  for (const auto& c : cases) {
    auto s = settings();
    s.captureAudio = true;
    s.muteLocalAudio = true;
    s.audioMode = c.mode;
    s.audioOutputDeviceID = c.device;
    const auto capture = started(s);
    EXPECT_EQ(audio_->muteState(kSpeakers), c.mutedWhileStreaming) << c.name;
    capture->stop();
    // Read straight after stop(), so the switch must be back by the time stop() returns.
    EXPECT_EQ(audio_->muteState(kSpeakers), 0u) << c.name;
  }
}

// ---- frames ----

TEST_F(ScreenCaptureTest, AnEncoderSlowerThanCaptureHoldsOneFrameAndOnlyTheNewestWaits) {
  platform::ScopedTestClock clock;
  const auto held = std::make_shared<test::HeldEncodeSessions>();
  auto system = this->system();
  system.encoder.sessions = held->factory();
  std::mutex mutex;
  std::vector<std::uint64_t> sent;
  std::atomic<int> dropped = 0;
  std::atomic<std::size_t> asked = 0;
  auto s = settings();
  s.fps = 60;
  s.onFrame = [&](std::vector<std::uint8_t>, std::uint64_t micros, bool) {
    std::lock_guard lock(mutex);
    sent.push_back(micros);
  };
  s.onVideoFrameDropped = [&] { ++dropped; };
  s.shouldForceKeyFrame = [&] {
    ++asked;
    return false;
  };
  const auto capture = ScreenCapture::create(s, system);
  capture->start();

  // 60 captures a second; the encoder needs three capture intervals a frame.
  std::vector<MediaTime> emitted;
  std::vector<std::uint64_t> expected;
  // Frame 0 goes to the encoder, 1 waits and 2 replaces it. Finishing 0 then lets 2 in. From there
  // each round of three captures drops two and hands over its last, so the encoder gets frames 0,
  // 2, 5, 8 and so on up to 29.
  for (std::uint64_t i = 0; i < 30; ++i) {
    clock.advance(16ms);
    emitted.push_back({clock.now().count(), 1'000'000'000});
    frame(*capture, i);
    ASSERT_EQ(held->held(), 1u) << "capture " << i;
    if (i % 3 != 2) continue;
    // Read before the frame is finished, because afterwards the oldest held frame is already the
    // next one.
    expected.push_back(static_cast<std::uint64_t>(held->oldest()->roundedMicroseconds()));
    ASSERT_TRUE(held->finishOldest());
    // The finished frame is noted on the capture queue, and the next one is submitted from there,
    // so the check has to wait for it.
    capture->synchronize();
    // What the encoder takes next is the newest capture, not the oldest waiting.
    ASSERT_EQ(held->oldest(), emitted.back()) << "capture " << i;
  }
  EXPECT_EQ(held->mostHeld(), 1u);
  EXPECT_EQ(held->submitted(), 11u);  // the first, then one as each of 10 finished
  // The first round drops one frame and the other nine drop two each: 1 + 18 = 19.
  EXPECT_EQ(dropped, 19);             // 30 captured, 11 taken, none waiting
  // Only frames the encoder takes ask for a key frame, so a request is not
  // spent on a dropped one.
  EXPECT_EQ(asked, held->submitted());
  std::lock_guard lock(mutex);
  EXPECT_EQ(sent, expected);
}

// The stream grabs only while the encoder could take the grab: a busy
// encoder is handed a fresh capture once it is done, not one made meanwhile.
TEST_F(ScreenCaptureTest, ABusyEncoderHoldsTheSourceBackUntilItCanTakeAFrame) {
  platform::ScopedTestClock clock;
  const auto held = std::make_shared<test::HeldEncodeSessions>();
  const auto capture = heldEncoding(held);
  // Asks the readiness that the capture gave its stream, the way a source would before grabbing a
  // picture.
  const auto ready = [&]() -> bool { return screen_->consumerReadiness().at(0); };
  EXPECT_TRUE(ready());

  frame(*capture, 0);
  ASSERT_EQ(held->held(), 1u);
  EXPECT_FALSE(ready());
  ASSERT_TRUE(held->finishOldest());
  capture->synchronize();
  EXPECT_TRUE(ready());

  // A capture already under way when the gate closed waits, and goes next.
  frame(*capture, 1);
  clock.advance(16ms);
  frame(*capture, 2);
  // Finishing frame 1 lets the waiting frame 2 in at once, so the encoder is busy again and the
  // source stays held back. Readiness returns when a frame ends with none waiting.
  ASSERT_TRUE(held->finishOldest());
  capture->synchronize();
  EXPECT_EQ(held->held(), 1u);
  EXPECT_FALSE(ready());
  ASSERT_TRUE(held->finishOldest(false));  // a failed encode ends the frame too
  capture->synchronize();
  EXPECT_TRUE(ready());
}

TEST_F(ScreenCaptureTest, ASmartConsumerHoldsTheSourceBackOnlyWithSixFrames) {
  SmartConsumer consumer(true);
  auto s = settings();
  s.smartVideo = consumer.video();
  const auto capture = started(s);
  const auto ready = [&]() -> bool { return screen_->consumerReadiness().at(0); };
  // Five unfinished frames leave room for one more, so the source may still grab. The sixth fills
  // the last place, and finishing any one reopens the gate.
  for (std::uint64_t i = 0; i < 5; ++i) frame(*capture, i);
  EXPECT_TRUE(ready());
  frame(*capture, 5);
  EXPECT_FALSE(ready());
  consumer.finish(0);
  capture->synchronize();
  EXPECT_TRUE(ready());
}

TEST_F(ScreenCaptureTest, AFailedEncodeStillLetsTheNewestFrameIn) {
  platform::ScopedTestClock clock;
  const auto held = std::make_shared<test::HeldEncodeSessions>();
  const auto capture = heldEncoding(held);
  for (std::uint64_t i = 0; i < 3; ++i) {
    clock.advance(33ms);
    frame(*capture, i);
  }
  // Frame 0 fails while frame 2 waits, having replaced frame 1. The failure must free the encoder
  // just as a success does, or the capture would stand still from here on.
  ASSERT_TRUE(held->finishOldest(false));
  capture->synchronize();
  // The clock has not moved since the last capture, so its present value is the newest frame's
  // time.
  EXPECT_EQ(held->oldest(), (MediaTime{clock.now().count(), 1'000'000'000}));
  EXPECT_EQ(held->submitted(), 2u);
}

TEST_F(ScreenCaptureTest, ASmartConsumerHoldsSixFramesThenOnlyTheNewestWaits) {
  platform::ScopedTestClock clock;
  SmartConsumer consumer(true);
  std::atomic<int> dropped = 0;
  auto s = settings();
  s.smartVideo = consumer.video();
  s.onVideoFrameDropped = [&] { ++dropped; };
  const auto capture = started(s);
  std::vector<MediaTime> emitted;
  for (std::uint64_t i = 0; i < 8; ++i) {
    clock.advance(16ms);
    emitted.push_back({clock.now().count(), 1'000'000'000});
    frame(*capture, i);
  }
  // Frames 0 to 5 are with the consumer. Frame 6 waited and was replaced by frame 7, which makes
  // the single drop.
  ASSERT_EQ(consumer.count(), 6u);
  EXPECT_EQ(consumer.time(5), emitted[5]);

  consumer.finish(0);
  capture->synchronize();
  ASSERT_EQ(consumer.count(), 7u);
  EXPECT_EQ(consumer.time(6), emitted[7]);  // the eighth replaced the seventh
  EXPECT_EQ(dropped, 1);

  // Nothing is waiting now, so the finished frame makes room without a new delivery. Five frames
  // are then held, and the next capture goes straight through.
  consumer.finish(1);
  capture->synchronize();
  EXPECT_EQ(consumer.count(), 7u);
  clock.advance(16ms);
  frame(*capture, 8);
  EXPECT_EQ(consumer.count(), 8u);
}

TEST_F(ScreenCaptureTest, AStallThenSixQuickFramesIsAResume) {
  platform::ScopedTestClock clock;
  SmartConsumer consumer(false);
  std::atomic<int> resumed = 0;
  std::atomic<int> captured = 0;
  auto s = settings();
  s.smartVideo = consumer.video();
  s.onCaptureResumed = [&] { ++resumed; };
  s.onCapturedVideoFrame = [&] { ++captured; };
  const auto capture = started(s);
  // Moves the clock first and captures afterwards, so `gap` is the distance to the frame before.
  const auto after = [&](std::chrono::milliseconds gap, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(gap);
      frame(*capture);
    }
  };
  frame(*capture);
  after(300ms);  // a stall
  after(50ms, 5);
  EXPECT_EQ(resumed, 0);
  // The 150 ms gap spoils the run after five quick frames but does not cancel the stall, so six
  // new quick frames are enough. Gaps of 100 ms still count as quick.
  after(150ms);  // not quick: the count starts again
  after(100ms, 5);
  EXPECT_EQ(resumed, 0);
  after(100ms);
  EXPECT_EQ(resumed, 1);
  // Further quick frames report nothing, because a resume needs a new stall before it.
  after(10ms, 10);
  EXPECT_EQ(resumed, 1);
  // Counting the calls above: 1 + 1 + 5 + 1 + 5 + 1 + 10 = 24. Neither the stall nor the resume
  // costs a frame.
  EXPECT_EQ(captured, 24);
  EXPECT_EQ(consumer.count(), 24u);
}

TEST_F(ScreenCaptureTest, NothingIsTakenOnceTheSessionIsNoLongerCurrent) {
  std::atomic<bool> current = true;
  std::atomic<int> captured = 0;
  std::atomic<int> audioReports = 0;
  SmartConsumer consumer(false);
  auto s = settings();
  s.captureAudio = true;
  s.smartVideo = consumer.video();
  s.smartCurrent = [&] { return current.load(); };
  s.onCapturedVideoFrame = [&] { ++captured; };
  s.onAudioBuffered = [&](double) { ++audioReports; };
  const auto capture = started(s);
  const PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  const auto block = OwnedPcmBlock::fromFloats(format, std::vector<float>(960, 0.1f), MediaTime::microseconds(0));
  frame(*capture);
  screen_->emitAudio(CaptureOutputType::audio, block.view());
  capture->synchronize();
  // The same frame and audio block are sent again after this, so the counts below stay at 1 solely
  // because the session is no longer current.
  current = false;
  frame(*capture);
  screen_->emitAudio(CaptureOutputType::audio, block.view());
  capture->synchronize();
  EXPECT_EQ(captured, 1);
  EXPECT_EQ(consumer.count(), 1u);
  EXPECT_EQ(audioReports, 1);
}

TEST_F(ScreenCaptureTest, UpscaledFramesReachTheConsumerAtTheOutputSize) {
  SmartConsumer consumer(false);
  auto s = settings();
  s.width = 1280;
  s.height = 720;
  s.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  s.source.nativeWidth = 640;
  s.source.nativeHeight = 360;
  s.smartVideo = consumer.video();
  const auto capture = started(s);
  EXPECT_EQ(capture->encoderBackendName(), "FFmpeg upscaler → FFmpeg");
  frame(*capture);
  // Upscaling does not finish within the capture queue, so synchronize() would not be enough and
  // the result is polled for.
  ASSERT_TRUE(eventually([&] { return consumer.count() == 1; }));
  EXPECT_EQ(consumer.image(0).width(), 1280);
  EXPECT_EQ(consumer.image(0).height(), 720);
  EXPECT_EQ(consumer.image(0).format(), platform::kPixelFormat420v);
  EXPECT_EQ(screen_->configurations().at(0).width, 640);
  EXPECT_EQ(screen_->configurations().at(0).pixelFormat, platform::kPixelFormat420v);

  // A native session encodes the upscaled frames as they come, unconverted.
  s.smartVideo = nullptr;
  const auto native = started(s);
  EXPECT_EQ(native->encoderBackendName(), "FFmpeg upscaler → FFmpeg libx264 software");
  // Index 0 is the native capture's session: the smart capture before it encodes nothing itself
  // and made none. The encoder is set up for the upscaled 1280×720, not for the 640×360 that is
  // captured.
  EXPECT_EQ(sessions_->settings(0).width, 1280);
  EXPECT_EQ(sessions_->settings(0).pixelFormat, platform::kPixelFormat420v);
}

TEST_F(ScreenCaptureTest, NativeFramesAreEncoded) {
  std::atomic<int> encoded = 0;
  std::atomic<int> keyFrames = 0;
  std::atomic<int> asked = 0;
  auto s = settings();
  s.onFrame = [&](std::vector<std::uint8_t> bytes, std::uint64_t, bool key) {
    EXPECT_GT(bytes.size(), 4u);
    ++encoded;
    if (key) ++keyFrames;
  };
  // True on the third query alone. Each encoded frame asks once, so the third frame is forced.
  s.shouldForceKeyFrame = [&] { return ++asked == 3; };
  const auto capture = started(s);
  EXPECT_EQ(capture->encoderBackendName(), "FFmpeg libx264 software");
  // Each after the one before it came out: a frame captured while the
  // encoder is busy would only wait, and the next one would replace it.
  for (std::uint64_t i = 0; i < 4; ++i) {
    frame(*capture, i);
    ASSERT_TRUE(eventually([&] { return encoded == static_cast<int>(i) + 1; })) << "frame " << i;
  }
  EXPECT_EQ(keyFrames, 2);  // the first, and the one asked for
  EXPECT_EQ(sessions_->settings(0).width, 320);
  EXPECT_EQ(sessions_->settings(0).pixelFormat, platform::kPixelFormat420v);
}

// ---- bitrate ----

// A stall, then six quick frames.
void stallAndResume(platform::ScopedTestClock& clock, ScreenCapture& capture, platform::SyntheticScreenSource& screen) {
  // Uses 360 ms of test time: a 300 ms gap and six of 10 ms. The last of the six quick frames
  // raises the resume.
  clock.advance(300ms);
  screen.emitFrame(0);
  for (int i = 0; i < 6; ++i) {
    clock.advance(10ms);
    screen.emitFrame(0);
    capture.synchronize();
  }
}

TEST_F(ScreenCaptureTest, AfterAStallTheBitrateIsAThirdAtLeastThreeForSixSeconds) {
  // Pairs of set rate and limit. A third of 30 is 10; a third of 8 is below 3, so the floor of 3
  // applies. For 2 the floor lies above the set rate, and the encoder runs at 3 until the limit
  // ends.
  const std::vector<std::pair<int, int>> cases = {{30, 10}, {8, 3}, {2, 3}};
  for (const auto& [bitrate, limit] : cases) {
    platform::ScopedTestClock clock;
    auto s = settings();
    s.bitrateMbps = bitrate;
    const auto capture = started(s);
    frame(*capture);
    EXPECT_EQ(sessions_->lastRate(), bitrate * 1'000'000LL);
    stallAndResume(clock, *capture, *screen_);
    EXPECT_EQ(sessions_->lastRate(), limit * 1'000'000LL) << bitrate;
    // At 5.9 s after the resume the limit still holds, and 100 ms later, at exactly 6 s, it is
    // lifted. The calls to synchronize() let the capture queue act on the moved clock before the
    // rate is read.
    clock.advance(5900ms);
    capture->synchronize();
    EXPECT_EQ(sessions_->lastRate(), limit * 1'000'000LL) << bitrate;
    clock.advance(100ms);
    capture->synchronize();
    EXPECT_EQ(sessions_->lastRate(), bitrate * 1'000'000LL) << bitrate;
    capture->stopAndWait();
  }
}

TEST_F(ScreenCaptureTest, ASecondStallRestartsTheSixSeconds) {
  platform::ScopedTestClock clock;
  auto s = settings();
  s.bitrateMbps = 30;
  const auto capture = started(s);
  frame(*capture);
  stallAndResume(clock, *capture, *screen_);
  clock.advance(4s);
  stallAndResume(clock, *capture, *screen_);  // resumed 4.36 s after the first
  clock.advance(2s);                          // the first limit's time is up
  capture->synchronize();
  // It is now 6.36 s after the first resume but 2 s after the second, so the end of the first
  // limit must not lift the second. Four more seconds complete the second six.
  EXPECT_EQ(sessions_->lastRate(), 10'000'000);
  clock.advance(4s);
  capture->synchronize();
  EXPECT_EQ(sessions_->lastRate(), 30'000'000);
}

TEST_F(ScreenCaptureTest, UpdateBitrateStaysUnderTheResumeLimit) {
  platform::ScopedTestClock clock;
  auto s = settings();
  s.bitrateMbps = 30;
  const auto capture = started(s);
  capture->updateBitrate(25);
  capture->synchronize();
  EXPECT_EQ(sessions_->lastRate(), 25'000'000);
  capture->updateBitrate(30);
  frame(*capture);
  stallAndResume(clock, *capture, *screen_);
  // The new rate is above the limit of 10 that follows from 30, so the encoder stays at 10.
  capture->updateBitrate(20);
  capture->synchronize();
  EXPECT_EQ(sessions_->lastRate(), 10'000'000);
  capture->updateBitrate(0);
  capture->synchronize();
  // The encoder gets at least 1 Mbps, while currentBitrate() goes on reporting the 0 that was
  // asked for.
  EXPECT_EQ(sessions_->lastRate(), 1'000'000);
  EXPECT_EQ(capture->currentBitrate(), 0);
}

// ---- live changes ----

TEST_F(ScreenCaptureTest, OnlyANewSizeOrFrameRateBuildsANewEncoder) {
  const auto capture = started(settings());
  ASSERT_EQ(sessions_->count(), 1u);

  // Size and frame rate equal the baseline, so bit rate and cursor change on the running encoder
  // and stream. The session count must not move.
  EXPECT_EQ(updateVideo(*capture, 320, 180, 30, 12, false), std::nullopt);
  EXPECT_EQ(sessions_->count(), 1u);
  EXPECT_EQ(sessions_->lastRate(), 12'000'000);
  EXPECT_FALSE(screen_->configurations().at(0).showsCursor);

  // Now the frame rate differs. The old session has to be invalidated, and the existing stream
  // gets the new interval, which is why its configuration is still read at index 0.
  EXPECT_EQ(updateVideo(*capture, 320, 180, 60, 12, true), std::nullopt);
  ASSERT_EQ(sessions_->count(), 2u);
  EXPECT_TRUE(sessions_->invalidated(0));
  EXPECT_EQ(screen_->configurations().at(0).minimumFrameInterval, (MediaTime{1, 60}));
  EXPECT_EQ(capture->fps(), 60);

  EXPECT_EQ(updateVideo(*capture, 640, 360, 60, 12, true), std::nullopt);
  ASSERT_EQ(sessions_->count(), 3u);
  EXPECT_EQ(sessions_->settings(2).width, 640);
  EXPECT_EQ(capture->currentWidth(), 640);
  EXPECT_EQ(screen_->configurations().at(0).width, 640);

  // The source refusing the change leaves everything as it was.
  const platform::DomainError refused{"ZYLX11Capture", 1, "refused"};
  // The source is made to refuse the update. Its own error is passed on, and no fourth session and
  // no new size may remain, so the old picture goes on.
  screen_->failUpdate(refused);
  EXPECT_EQ(updateVideo(*capture, 1280, 720, 60, 12, true), refused);
  EXPECT_EQ(sessions_->count(), 3u);
  EXPECT_EQ(capture->currentWidth(), 640);

  capture->stop();
  // After stop() there is no stream to change, so the completion reports an inactive session
  // instead of staying silent.
  EXPECT_EQ(updateVideo(*capture, 640, 360, 30, 12, true),
            (platform::DomainError{"ZYLScreenCapture", 1, "Sesi capture tidak aktif"}));
}

// ---- stopping ----

TEST_F(ScreenCaptureTest, StopReleasesEverythingOnceAndTwiceDoesNothingMore) {
  auto s = settings();
  s.captureAudio = true;
  s.audioOutputDeviceID = kSpeakers;
  const auto capture = started(s);
  ASSERT_EQ(screen_->runningStreams(), 1u);
  capture->stop();
  EXPECT_FALSE(capture->hasStream());
  EXPECT_TRUE(sessions_->invalidated(0));
  EXPECT_EQ(audio_->runningCaptures("speakers"), 0u);
  // stop() does not wait for the stream to end, so this is polled. The encoder and the tap above
  // are expected to be gone as soon as it returns.
  EXPECT_TRUE(eventually([&] { return screen_->runningStreams() == 0; }));
  capture->stop();
  capture->stopAndWait();
  EXPECT_EQ(capture->encoderBackendName(), "FFmpeg");
}

TEST_F(ScreenCaptureTest, AStreamThatStopsByItselfIsReportedOnce) {
  std::mutex mutex;
  std::vector<platform::DomainError> errors;
  auto s = settings();
  s.onError = [&](const platform::DomainError& error) {
    std::lock_guard lock(mutex);
    errors.push_back(error);
  };
  const auto capture = started(s);
  const platform::DomainError gone{"ZYLX11Capture", 1, "The window is gone"};
  screen_->failStreams(gone);
  // The second failure of the same stream must not reach the owner again.
  screen_->failStreams(gone);
  std::lock_guard lock(mutex);
  EXPECT_EQ(errors, std::vector<platform::DomainError>{gone});
  EXPECT_TRUE(capture->hasStream());  // the owner decides
}

}  // namespace
}  // namespace zyl::host
