/*
 * Drives ZYLSmartHostMedia against a synthetic screen source and a test session, and checks what
 * reaches the peer, how often permission is asked for and how failures come back. The fixture's
 * make() gives the media two callbacks: one counts checks in `asked` and throws at check number
 * `refuseAt`, the other counts reports in `failures`. Tests emit pictures and sound through the
 * shared `screen`, read the calls the harness recorded, and poll with eventually() where the work
 * behind start() has to catch up. The session's fence is closed by a failing media, or by a test
 * to see that nothing more gets out.
 */
#include "stream-host/smart/smart_host_media.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/internet/tests/eventually.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "stream-host/capture/tests/gated_screen_source.hpp"
#include "stream-host/smart/smart_capture_settings.hpp"

namespace zyl::host {
namespace {

using smart::test::eventually;
using Established = smart::test::EstablishedSession;

// Display 1 with 1920 by 1080 is what profile() names as its source, so the two have to change
// together.
platform::ShareableContent content() {
  platform::ShareableContent content;
  content.displays = {{1, 1920, 1080, {0, 0, 1920, 1080}}};
  content.mainDisplayID = 1;
  return content;
}

// A profile the smart path accepts as it stands. The refusal test alters one field of it per case
// and at its end expects requireSmartMedia() to take it unaltered, so a new value here has to be
// one the path can carry.
StreamProfile profile() {
  StreamProfile profile;
  profile.width = 320;
  profile.height = 180;
  profile.fps = 30;
  profile.bitrateMbps = 8;
  profile.audioVolume = 1;
  profile.source = {StreamSourceMode::display, 1, {}, {}, {}, "Display", 1920, 1080};
  profile.videoCodec = StreamVideoCodec::h264;
  profile.audioLayout = StreamAudioLayout::stereo;
  return profile;
}

// The synthetic source whose streams fail to stop.
class StuckScreenSource final : public platform::ScreenSource {
 public:
  explicit StuckScreenSource(std::shared_ptr<platform::SyntheticScreenSource> inner) : inner_(std::move(inner)) {}
  bool permitted() override { return inner_->permitted(); }
  platform::ShareableContent shareableContent(bool onScreen) override { return inner_->shareableContent(onScreen); }
  std::unique_ptr<platform::CaptureStream> makeStream(const platform::CaptureFilter& filter,
                                                      const platform::CaptureConfiguration& configuration) override {
    return std::make_unique<Stream>(inner_->makeStream(filter, configuration));
  }

 private:
  // Forwards to the real synthetic stream except for stop(), so capture runs normally right up to
  // the moment it should end.
  class Stream final : public platform::CaptureStream {
   public:
    explicit Stream(std::unique_ptr<platform::CaptureStream> inner) : inner_(std::move(inner)) {}
    void setScreenHandler(ScreenHandler handler) override { inner_->setScreenHandler(std::move(handler)); }
    void addAudioOutput(platform::CaptureOutputType type, AudioHandler handler) override {
      inner_->addAudioOutput(type, std::move(handler));
    }
    void setStopHandler(StopHandler handler) override { inner_->setStopHandler(std::move(handler)); }
    void start() override { inner_->start(); }
    void updateConfiguration(const platform::CaptureConfiguration& configuration) override {
      inner_->updateConfiguration(configuration);
    }
    // Throws before the inner stream hears of the stop, which is how a capture that cannot be
    // stopped looks to the media.
    void stop() override { throw platform::DomainFailure({"stuck", 1, "will not stop"}); }

   private:
    const std::unique_ptr<platform::CaptureStream> inner_;
  };
  const std::shared_ptr<platform::SyntheticScreenSource> inner_;
};

class SmartHostMediaTest : public ::testing::Test {
 protected:
  SmartHostMediaTest() { screen->setContent(content()); }

  // Without a `source` the media captures from the fixture's own `screen`. Both callbacks hold
  // `this`, so the media must be gone before the fixture is; tests keep it as a local for that
  // reason.
  std::unique_ptr<ZYLSmartHostMedia> make(const std::shared_ptr<smart::ZYLSmartSession>& session,
                                          StreamProfile chosen = profile(),
                                          std::shared_ptr<platform::ScreenSource> source = nullptr) {
    ScreenCaptureSystem system;
    system.screen = source ? std::move(source) : screen;
    return std::make_unique<ZYLSmartHostMedia>(
        session, std::move(chosen),
        [this] {
          // The count is at least 1 after the increment, so the default refuseAt of 0 refuses
          // nothing. With refuseAt 2 the first check passes and the second throws.
          if (++asked == refuseAt) throw smart::ZYLSmartError("local_rtc_permission", false, 0);
        },
        [this] { ++failures; }, std::move(system));
  }

  // Turns the callback of stop() into a blocking call. The promise lives on this stack frame, so
  // get() must wait for the callback; a callback that never came would hang the test, and a second
  // one would throw from set_value().
  static bool stopped(ZYLSmartHostMedia& media) {
    std::promise<bool> result;
    media.stop([&](bool outcome) { result.set_value(outcome); });
    return result.get_future().get();
  }

  std::size_t videoCalls(const Established& setup) const {
    return smart::test::callsStartingWith(setup.harness, setup.peer, "video ").size();
  }

  std::shared_ptr<platform::SyntheticScreenSource> screen = std::make_shared<platform::SyntheticScreenSource>();
  // Atomic, as the callbacks may run on another thread than the test that polls the counters.
  std::atomic<int> asked = 0;
  // Plain int: a test sets it before start() and leaves it alone while the media runs.
  int refuseAt = 0;
  std::atomic<int> failures = 0;
};

TEST_F(SmartHostMediaTest, FramesAndAudioReachThePeerUntilTheFenceCloses) {
  Established setup;
  const auto media = make(setup.session);
  media->start();
  // Frames emitted before a stream runs would have nobody to go to.
  ASSERT_TRUE(eventually([&] { return screen->runningStreams() == 1; }));

  std::uint64_t frame = 0;
  ASSERT_TRUE(eventually([&] {
    // Emits a fresh frame on each poll until three have arrived, so the test does not depend on
    // any single frame getting through.
    screen->emitFrame(frame++);
    return videoCalls(setup) >= 3;
  }));
  const platform::PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  // 960 samples over two channels make 480 per channel, 10 ms at 48 kHz, which is the 480 in the
  // recorded call looked for below.
  const auto block = platform::OwnedPcmBlock::fromFloats(format, std::vector<float>(960, 0.5F), {});
  ASSERT_TRUE(eventually([&] {
    screen->emitAudio(platform::CaptureOutputType::audio, block.view());
    return !smart::test::callsStartingWith(setup.harness, setup.peer, "audio 480 ").empty();
  }));

  // The count is taken after the fence has closed, so the five frames that follow must leave it
  // unchanged even though the capture is still running.
  setup.session->fenceEffects();
  const auto delivered = videoCalls(setup);
  for (int i = 0; i < 5; ++i) screen->emitFrame(frame++);
  EXPECT_TRUE(stopped(*media));
  EXPECT_EQ(screen->runningStreams(), 0u);
  EXPECT_EQ(videoCalls(setup), delivered);
  // A start that goes through asks for permission three times; the refusal test below walks
  // through these same three points.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(failures, 0);
}

TEST_F(SmartHostMediaTest, ProfilesTheSmartPathCannotCarryFailAndFenceTheSession) {
  struct Case {
    const char* name;
    std::function<void(StreamProfile&)> change;
  };
  const std::vector<Case> cases = {
      {"HDR", [](StreamProfile& p) { p.dynamicRange = StreamDynamicRange::hdr; }},
      {"4:4:4", [](StreamProfile& p) { p.chromaSampling = StreamChromaSampling::yuv444; }},
      {"full range", [](StreamProfile& p) { p.colorRange = StreamColorRange::full; }},
      {"5.1", [](StreamProfile& p) { p.audioLayout = StreamAudioLayout::surround51; }},
      {"upscaler", [](StreamProfile& p) { p.scalingProcessor = StreamScalingProcessor::metalFXSpatial; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamProfile chosen = profile();
    c.change(chosen);
    try {
      // ADD_FAILURE() does not throw, so a profile wrongly accepted is noted and the case still
      // goes on to the media itself.
      requireSmartMedia(chosen);
      ADD_FAILURE() << "accepted";
    } catch (const smart::ZYLSmartError& error) {
      EXPECT_EQ(error, smart::ZYLSmartError("stream_engine_media_unavailable", false, 0));
    }

    smart::test::SessionHarness harness;
    smart::test::Recorder recorder;
    const auto session = harness.make(recorder);
    // All cases share one fixture, so the count has to start again from zero.
    failures = 0;
    const auto media = make(session, chosen);
    media->start();
    ASSERT_TRUE(eventually([&] { return failures == 1; }));
    EXPECT_FALSE(session->fence()->current());
    // No case got as far as making a capture. The source is shared by all of them, so one stray
    // filter would fail the cases after it too.
    EXPECT_TRUE(screen->filters().empty());
    EXPECT_TRUE(stopped(*media));
    // Stopping a media that already failed must not report the failure a second time.
    EXPECT_EQ(failures, 1);
  }
  EXPECT_NO_THROW(requireSmartMedia(profile()));
}

TEST_F(SmartHostMediaTest, StartMakesOneTaskAndNoneOnceFenced) {
  {
    Established setup;
    const auto media = make(setup.session);
    media->start();
    // The second start() must add nothing, and neither must the one after the stop. stop() follows
    // at once, yet the counts expected are those of one complete start: one filter and three
    // permission checks.
    media->start();
    EXPECT_TRUE(stopped(*media));
    media->start();
    EXPECT_TRUE(stopped(*media));
    EXPECT_EQ(screen->filters().size(), 1u);
    EXPECT_EQ(asked, 3);
  }
  Established setup;
  setup.session->fenceEffects();
  asked = 0;
  const auto media = make(setup.session);
  media->start();
  EXPECT_TRUE(stopped(*media));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(failures, 0);
  // Still the one filter from the block above, as `screen` is shared: the fenced start made none.
  EXPECT_EQ(screen->filters().size(), 1u);
}

TEST_F(SmartHostMediaTest, AuthorityRefusingAtAnyPointEndsTheStartWithoutACapture) {
  for (int point = 1; point <= 3; ++point) {
    SCOPED_TRACE(point);
    Established setup;
    asked = 0;
    failures = 0;
    refuseAt = point;
    const auto media = make(setup.session);
    media->start();
    ASSERT_TRUE(eventually([&] { return failures == 1; }));
    EXPECT_FALSE(setup.session->fence()->current());
    EXPECT_EQ(screen->runningStreams(), 0u);
    // The start ends at the check that refuses: with point 2 there are two checks and the third is
    // not reached.
    EXPECT_EQ(asked, point);
    EXPECT_TRUE(stopped(*media));
  }
}

TEST_F(SmartHostMediaTest, FenceClosingWhileTheCaptureStartsStopsItAgain) {
  Established setup;
  const auto gated = std::make_shared<test::GatedScreenSource>(screen, test::GatedScreenSource::Gate::streamStart);
  const test::GatedScreenSource::OpenOnExit opener{*gated};
  const auto media = make(setup.session, profile(), gated);
  media->start();
  // Waits until the start is held inside the stream's start, so the fence closes in the middle of
  // it and not before.
  ASSERT_TRUE(gated->waitUntilEntered());
  setup.session->fenceEffects();
  gated->open();
  // A fence that closes during the start counts as a failure, unlike one that closes on a running
  // capture, as in the first test.
  ASSERT_TRUE(eventually([&] { return failures == 1; }));
  EXPECT_EQ(screen->runningStreams(), 0u);
  EXPECT_TRUE(stopped(*media));
  EXPECT_EQ(failures, 1);
}

TEST_F(SmartHostMediaTest, AnErrorOfTheRunningCaptureFencesTheSessionAndReportsIt) {
  Established setup;
  const auto media = make(setup.session);
  media->start();
  ASSERT_TRUE(eventually([&] { return screen->runningStreams() == 1; }));
  screen->failStreams({"display", 3, "display gone"});
  ASSERT_TRUE(eventually([&] { return failures == 1; }));
  EXPECT_FALSE(setup.session->fence()->current());
  EXPECT_TRUE(stopped(*media));
}

TEST_F(SmartHostMediaTest, StopReportsWhetherTheCaptureStopped) {
  {
    smart::test::SessionHarness harness;
    smart::test::Recorder recorder;
    const auto media = make(harness.make(recorder));
    // A media that was not started has nothing to stop and reports success.
    EXPECT_TRUE(stopped(*media));
  }
  Established setup;
  const auto media = make(setup.session, profile(), std::make_shared<StuckScreenSource>(screen));
  media->start();
  ASSERT_TRUE(eventually([&] { return screen->runningStreams() == 1; }));
  // The stop that throws comes back as false through the callback, and is not counted as a failure
  // of the capture.
  EXPECT_FALSE(stopped(*media));
  EXPECT_EQ(failures, 0);
}

TEST_F(SmartHostMediaTest, FramesAfterTheSessionWasReleasedStillComplete) {
  // The harness and the session live only inside this lambda, while the settings made from them
  // are returned and used afterwards.
  auto settings = [] {
    smart::test::SessionHarness harness;
    smart::test::Recorder recorder;
    auto session = harness.make(recorder);
    auto made = smartCaptureSettings(profile(), session, nullptr);
    EXPECT_TRUE(made.smartCurrent());
    std::weak_ptr<smart::ZYLSmartSession> gone = session;
    session->close();
    session.reset();
    // The weak pointer can expire only if the settings hold no strong reference to the session.
    EXPECT_TRUE(eventually([&] { return gone.expired(); }));
    return made;
  }();
  int completions = 0;
  settings.smartVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16), {}, [&] { ++completions; });
  // Checked without waiting: with the session gone, the completion must run exactly once before
  // smartVideo() returns.
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(settings.smartCurrent());
  // Sound has no completion to check; the call just has to return.
  settings.smartPCM(std::vector<float>(960, 0.0F), 0);
}

}  // namespace
}  // namespace zyl::host
