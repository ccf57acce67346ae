/*
 * Drives ZYLSmartVideoBackend through its table of C hooks (initialize, encode, set_rates,
 * release) and checks the answers, the calls recorded for the peer and the life of lent frames. A
 * frame carries retain and release functions that count in a Lifetime: an accepted frame is
 * retained once and released once, a skipped or refused one not at all. Some tests encode for
 * real; others put a SteeredSession in front of the libav session, so that a Steering can hold
 * frames, drop them or deny hardware. initialize has to succeed before encode takes frames, and
 * release ends that again.
 */
#include "stream-host/smart/smart_video_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using smart::test::Json;
using Established = smart::test::EstablishedSession;

// Counts what the backend does with a lent frame.
struct Lifetime {
  // Atomic, as a release may come from an encoder thread. The tests declare the Lifetime after the
  // backend, so it is destroyed first: a test must see its frames released before it ends.
  std::atomic<int> retains = 0;
  std::atomic<int> releases = 0;

  // Static, to fit the plain function pointers of the frame record, which pass the Lifetime back
  // as an untyped pointer.
  static void retain(void* lifetime) { ++static_cast<Lifetime*>(lifetime)->retains; }
  static void release(void* lifetime) { ++static_cast<Lifetime*>(lifetime)->releases; }

  // Waits (real time, up to 10 s) until every retain was matched.
  bool balanced(int count) const {
    // Waits for releases only, then compares both counts exactly, so one too many fails as well.
    // With a count of 0 it does not wait.
    for (int i = 0; i < 10'000 && releases < count; ++i) std::this_thread::sleep_for(1ms);
    return retains == count && releases == count;
  }
};

// A synthetic NV12 picture: a luma ramp that moves with `index`.
platform::PixelBuffer picture(int width, int height, int index) {
  auto image = platform::PixelBuffer::create(platform::kPixelFormat420v, width, height);
  // Luma runs from 16 to 215, inside the 16 to 235 of video range. Row 10, column 150 of picture
  // 15 gives 10 + 150 + 60 = 220, which wraps to 20 and is stored as 36. Rows are addressed by
  // stride, which may be wider than the picture.
  for (int row = 0; row < image.planeHeight(0); ++row)
    for (int column = 0; column < width; ++column)
      image.plane(0)[row * image.stride(0) + column] = static_cast<std::uint8_t>(16 + (row + column + index * 4) % 200);
  // 128 in both chroma channels is neutral grey.
  for (int row = 0; row < image.planeHeight(1); ++row)
    std::fill_n(image.plane(1) + row * image.stride(1), image.stride(1), 128);
  return image;
}

// Only points at the image and the Lifetime and retains nothing itself. Several tests let the
// PixelBuffer go out of scope while its frame may still be in flight, so an accepting backend
// cannot rely on this pointer after encode returns.
zyl_webrtc_frame record(platform::PixelBuffer& image, std::int64_t capture, std::uint32_t rtp, std::uint32_t epoch,
                        Lifetime& lifetime) {
  return zyl_webrtc_frame{&image,    image.width(), image.height(), capture,      rtp,
                          &lifetime, &Lifetime::retain, &Lifetime::release, epoch};
}

std::string media(int width, int height, const char* codec, const char* profile) {
  Json settings = smart::test::localConfig().at("media");
  settings["width"] = width;
  settings["height"] = height;
  // The rate test depends on this 30: it expects 31 frames per second to be refused.
  settings["fps"] = 30;
  settings["bitrate_mbps"] = 5;
  settings["codec"] = codec;
  settings["codec_profile"] = profile;
  return settings.dump();
}

// Answers 1 when the encoder is ready and -1 when it is refused.
std::int32_t initialize(ZYLSmartVideoBackend& backend, const std::string& json) {
  const auto hooks = backend.encoderHooks();
  return hooks.initialize(hooks.owner, json.data(), static_cast<std::uint32_t>(json.size()));
}

// Answers 1 for a frame taken, 0 for one skipped and -1 for one refused.
std::int32_t encode(ZYLSmartVideoBackend& backend, const zyl_webrtc_frame& frame, bool key = false) {
  const auto hooks = backend.encoderHooks();
  return hooks.encode(hooks.owner, nullptr, &frame, key ? 1 : 0);
}

// Sessions over the platform codec layer that the test steers: it may make
// them report another hardware answer, answer chosen frames as dropped, or
// hold every frame until the test or a flush answers it (then as dropped).
struct Steering {
  // Empty leaves the real session's answer alone; false makes it claim not to use hardware.
  std::optional<bool> hardware;
  // Positions of frames within one session, counted from 0.
  std::set<int> dropped;
  bool hold = false;

  // Guards `held` and `sessions`. The other settings are made before the backend uses them.
  std::mutex lock;
  std::deque<codec::VideoEncodeSession::FrameOutput> held;
  int sessions = 0;

  // Answers the oldest held frame as dropped.
  void dropOldest() {
    // The callback is moved out under the lock and called after it. It runs backend code, and if
    // that came back to this session while the mutex was held, it would deadlock. At least one
    // frame must be held, as front() on an empty deque is undefined.
    codec::VideoEncodeSession::FrameOutput done;
    {
      const std::lock_guard hold(lock);
      done = std::move(held.front());
      held.pop_front();
    }
    done(codec::kEncodeFrameDropped, nullptr);
  }
  // Swaps the whole queue out first, so the callbacks run without the lock here too.
  void answerHeld(std::int32_t status) {
    std::deque<codec::VideoEncodeSession::FrameOutput> answering;
    {
      const std::lock_guard hold(lock);
      answering.swap(held);
    }
    for (auto& done : answering) done(status, nullptr);
  }

  HardwareVideoEncoder::Platform platform();
};

// Passes everything on except the hardware answer, the encoding of a frame, the flush and the
// invalidation.
class SteeredSession final : public codec::VideoEncodeSession {
 public:
  SteeredSession(std::unique_ptr<codec::VideoEncodeSession> inner, Steering& steering)
      : inner_(std::move(inner)), steering_(steering) {}

  std::set<std::string, std::less<>> supportedPropertyKeys() const override { return inner_->supportedPropertyKeys(); }
  std::vector<std::string> supportedProfileLevels() const override { return inner_->supportedProfileLevels(); }
  std::int32_t setRealTime(bool value) override { return inner_->setRealTime(value); }
  std::int32_t setAllowFrameReordering(bool value) override { return inner_->setAllowFrameReordering(value); }
  std::int32_t setProfileLevel(std::string_view value) override { return inner_->setProfileLevel(value); }
  std::int32_t setColorDescription(codec::EncodeColorDescription value) override {
    return inner_->setColorDescription(value);
  }
  std::int32_t setExpectedFrameRate(double value) override { return inner_->setExpectedFrameRate(value); }
  std::int32_t setMaxFrameDelayCount(int value) override { return inner_->setMaxFrameDelayCount(value); }
  std::int32_t setQuality(double value) override { return inner_->setQuality(value); }
  std::int32_t setPrioritizeEncodingSpeedOverQuality(bool value) override {
    return inner_->setPrioritizeEncodingSpeedOverQuality(value);
  }
  std::int32_t setMaxKeyFrameInterval(int frames, double seconds) override {
    return inner_->setMaxKeyFrameInterval(frames, seconds);
  }
  std::int32_t setAverageBitRate(std::int64_t value) override { return inner_->setAverageBitRate(value); }
  std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) override {
    return inner_->setDataRateLimits(bytes, seconds);
  }
  std::int32_t prepareToEncodeFrames() override { return inner_->prepareToEncodeFrames(); }
  std::optional<bool> usingHardwareAcceleratedEncoder() const override {
    // Tests whether an answer was set, not what it is, so a set false wins over the real session.
    return steering_.hardware ? steering_.hardware : inner_->usingHardwareAcceleratedEncoder();
  }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return inner_->usingGPURegistryID(); }
  std::string backendName() const override { return inner_->backendName(); }

  std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation, bool forceKeyFrame,
                           FrameOutput done) override {
    bool drop;
    {
      const std::lock_guard hold(steering_.lock);
      // A held frame does not reach the real encoder and does not advance the frame count.
      // Returning 0 tells the backend it was accepted, and its callback waits in the queue.
      if (steering_.hold) {
        steering_.held.push_back(std::move(done));
        return 0;
      }
      drop = steering_.dropped.contains(frames_++);
    }
    // The frame is still encoded for real; only the answer is replaced. The original callback
    // moves into the wrapper, so it is called once, as dropped and without a sample.
    if (drop)
      done = [answer = std::move(done)](std::int32_t, const codec::EncodedSample*) {
        answer(codec::kEncodeFrameDropped, nullptr);
      };
    return inner_->encodeFrame(std::move(picture), presentation, forceKeyFrame, std::move(done));
  }
  void completeFrames() override {
    // A flush has to leave no frame unanswered. Held ones are unknown to the real session, so they
    // are answered here before it is flushed.
    steering_.answerHeld(codec::kEncodeFrameDropped);
    inner_->completeFrames();
  }
  void invalidate() override {
    // Frames still held when the session ends get the invalid session status, so the backend can
    // let go of them.
    steering_.answerHeld(codec::kEncodeInvalidSession);
    inner_->invalidate();
  }

 private:
  std::unique_ptr<codec::VideoEncodeSession> inner_;
  Steering& steering_;
  int frames_ = 0;
};

HardwareVideoEncoder::Platform Steering::platform() {
  HardwareVideoEncoder::Platform platform;
  // The factory keeps a pointer to this Steering, and so do its sessions, so tests declare the
  // Steering before the backend. Each call counts as a session before the real one is opened.
  platform.sessions = [this, real = codec::libavEncodeSessionFactory()](const codec::EncodeSessionSettings& settings) {
    {
      const std::lock_guard hold(lock);
      ++sessions;
    }
    return std::make_unique<SteeredSession>(real(settings), *this);
  };
  return platform;
}

// The end of a recorded encoded_frame call, from " rtp " on; the first test cuts the recorded
// calls at the same place.
std::string encodedCall(std::uint32_t rtp, std::int64_t capture, int key, std::uint32_t epoch) {
  return " rtp " + std::to_string(rtp) + " capture " + std::to_string(capture) + " key " + std::to_string(key) +
         " epoch " + std::to_string(epoch);
}

TEST(SmartVideoBackend, EncodesLentFramesAndHandsEachBackWithItsStamps) {
  Established setup;
  const auto backend = ZYLSmartVideoBackend::make(setup.session);
  ASSERT_EQ(initialize(*backend, media(320, 240, "h264", "high")), 1);
  Lifetime lifetime;
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) {
    auto image = picture(320, 240, i);
    // Frames are a thirtieth of a second apart on both clocks: 33,333 microseconds, and 3,000
    // ticks of the 90 kHz RTP clock. For i = 2 the stamps are 67,666 and 6,090.
    const std::int64_t capture = 1'000 + 33'333 * i;
    const auto rtp = static_cast<std::uint32_t>(90 + 3'000 * i);
    ASSERT_EQ(encode(*backend, record(image, capture, rtp, 7, lifetime), i == 0), 1) << i;
    expected.push_back(encodedCall(rtp, capture, i == 0 ? 1 : 0, 7));
    // Never more than the backend allows in flight.
    const int most = static_cast<int>(ZYLSmartVideoBackend::kMostInFlight);
    for (int wait = 0; wait < 10'000 && lifetime.retains - lifetime.releases >= most; ++wait)
      std::this_thread::sleep_for(1ms);
  }
  const auto calls = smart::test::waitForCalls(setup.harness, setup.peer, "encoded_frame", expected.size());
  ASSERT_EQ(calls.size(), expected.size());
  // Compares by position, so the frames must also come out in the order they went in, each with
  // its own stamps and key flag.
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].substr(calls[i].find(" rtp ")), expected[i]) << calls[i];
  EXPECT_TRUE(lifetime.balanced(6));
  EXPECT_TRUE(smart::test::callsStartingWith(setup.harness, setup.peer, "drop_encoded").empty());
}

TEST(SmartVideoBackend, AFrameTheEncoderDropsIsReportedOnceAndReleased) {
  Established setup;
  Steering steering;
  // The second and fourth frames. Their RTP stamps are 10 + 1 and 10 + 3, which gives the 11 and
  // 13 expected below, with epoch 2.
  steering.dropped = {1, 3};
  const auto backend = ZYLSmartVideoBackend::make(setup.session, steering.platform());
  ASSERT_EQ(initialize(*backend, media(320, 240, "h264", "high")), 1);
  Lifetime lifetime;
  for (int i = 0; i < 5; ++i) {
    auto image = picture(320, 240, i);
    ASSERT_EQ(encode(*backend, record(image, 100 + i, 10 + i, 2, lifetime), i == 0), 1);
    // Waits until frame i is released before sending the next. None is skipped for lack of room,
    // so the session's count stays in step with i.
    for (int wait = 0; wait < 10'000 && lifetime.releases <= i; ++wait) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(lifetime.balanced(5));
  EXPECT_EQ(smart::test::waitForCalls(setup.harness, setup.peer, "encoded_frame", 3).size(), 3u);
  EXPECT_EQ(smart::test::callsStartingWith(setup.harness, setup.peer, "drop_encoded"),
            (std::vector<std::string>{"drop_encoded 11 2", "drop_encoded 13 2"}));
}

// Real frames in flight when the encoder goes: through `release`, or with the backend.
TEST(SmartVideoBackend, FramesInFlightAreReleasedOnceWhenTheEncoderGoes) {
  for (const bool destroy : {false, true}) {
    Established setup;
    auto backend = ZYLSmartVideoBackend::make(setup.session);
    ASSERT_EQ(initialize(*backend, media(640, 480, "h264", "high")), 1);
    Lifetime lifetime;
    int accepted = 0;
    for (int i = 0; i < 8; ++i) {
      auto image = picture(640, 480, i);
      // The loop does not wait for room, so some frames may be skipped; only those answered with 1
      // have to be accounted for.
      accepted += encode(*backend, record(image, 1 + i, 500 + i, 1, lifetime)) == 1 ? 1 : 0;
    }
    if (destroy) {
      backend.reset();
    } else {
      const auto hooks = backend->encoderHooks();
      hooks.release(hooks.owner);
    }
    // Read without waiting: both ways of ending the encoder must have released each accepted frame
    // by the time they return.
    EXPECT_EQ(lifetime.retains, accepted) << destroy;
    EXPECT_EQ(lifetime.releases, accepted) << destroy;
    // Each frame went out or was reported dropped, never both.
    const auto out = smart::test::callsStartingWith(setup.harness, setup.peer, "encoded_frame").size();
    const auto drops = smart::test::callsStartingWith(setup.harness, setup.peer, "drop_encoded").size();
    EXPECT_LE(out + drops, static_cast<std::size_t>(accepted)) << destroy;
    // After release each accepted frame has gone out or been reported dropped. When the backend is
    // destroyed some may go unreported, so only the upper limit holds there.
    if (!destroy) {
      EXPECT_EQ(out + drops, static_cast<std::size_t>(accepted));
    }
  }
}

TEST(SmartVideoBackend, TwoFramesInFlightSkipTheThirdUntilOneCompletes) {
  Established setup;
  Steering steering;
  steering.hold = true;
  const auto backend = ZYLSmartVideoBackend::make(setup.session, steering.platform());
  ASSERT_EQ(initialize(*backend, media(64, 48, "h264", "high")), 1);
  Lifetime lifetime;
  auto image = picture(64, 48, 0);
  // Nothing is answered while frames are held, so these two fill both places.
  for (int i = 1; i <= 2; ++i) ASSERT_EQ(encode(*backend, record(image, i, i, 3, lifetime)), 1) << i;
  EXPECT_EQ(encode(*backend, record(image, 3, 3, 3, lifetime)), 0);
  EXPECT_EQ(lifetime.retains, 2);

  steering.dropOldest();
  EXPECT_EQ(lifetime.releases, 1);
  // The same stamps as the skipped frame. It is taken now that a place is free, so the skip left
  // nothing behind.
  EXPECT_EQ(encode(*backend, record(image, 3, 3, 3, lifetime)), 1);
  EXPECT_EQ(encode(*backend, record(image, 4, 4, 3, lifetime)), 0);

  const auto hooks = backend->encoderHooks();
  // Answers the two frames still held. With the one dropped by hand that makes three retains,
  // three releases and three reported drops.
  hooks.release(hooks.owner);
  EXPECT_EQ(lifetime.retains, 3);
  EXPECT_EQ(lifetime.releases, 3);
  EXPECT_EQ(smart::test::callsStartingWith(setup.harness, setup.peer, "drop_encoded").size(), 3u);
  EXPECT_EQ(encode(*backend, record(image, 5, 5, 3, lifetime)), -1);
}

TEST(SmartVideoBackend, RefusedAndSkippedFramesAreNeverRetained) {
  Established setup;
  Steering steering;
  steering.hold = true;
  const auto backend = ZYLSmartVideoBackend::make(setup.session, steering.platform());
  Lifetime lifetime;
  auto image = picture(64, 48, 0);
  EXPECT_EQ(encode(*backend, record(image, 5, 5, 0, lifetime)), -1);  // no encoder yet
  ASSERT_EQ(initialize(*backend, media(64, 48, "h264", "high")), 1);
  // Stays held with capture time 5, which the last case below repeats. It takes one of the two
  // places, so no case is skipped for lack of room.
  ASSERT_EQ(encode(*backend, record(image, 5, 5, 0, lifetime)), 1);

  // Starts from a frame the backend would take and lets the case change one field.
  const auto with = [&](auto change) {
    auto frame = record(image, 6, 6, 0, lifetime);
    change(frame);
    return frame;
  };
  // A malformed frame is refused with -1. One whose capture time is already in flight is well
  // formed and just skipped, with 0.
  const struct {
    const char* name;
    zyl_webrtc_frame frame;
    std::int32_t result;
  } cases[] = {
      {"no image", with([](auto& f) { f.native_texture = nullptr; }), -1},
      {"no lifetime", with([](auto& f) { f.lifetime = nullptr; }), -1},
      {"no retain", with([](auto& f) { f.retain = nullptr; }), -1},
      {"no release", with([](auto& f) { f.release = nullptr; }), -1},
      {"other width", with([](auto& f) { f.width = 66; }), -1},
      {"other height", with([](auto& f) { f.height = 50; }), -1},
      {"capture 0", with([](auto& f) { f.capture_us = 0; }), -1},
      {"capture before 0", with([](auto& f) { f.capture_us = -40; }), -1},
      {"capture in flight", with([](auto& f) { f.capture_us = 5; }), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(*backend, c.frame), c.result) << c.name;
  const auto hooks = backend->encoderHooks();
  EXPECT_EQ(hooks.encode(hooks.owner, nullptr, nullptr, 0), -1);
  EXPECT_EQ(hooks.encode(nullptr, nullptr, &cases[0].frame, 0), -1);
  // The one retain belongs to the held frame; none of the cases added another.
  EXPECT_EQ(lifetime.retains, 1);
  steering.answerHeld(codec::kEncodeFrameDropped);
  EXPECT_EQ(lifetime.releases, 1);
  EXPECT_EQ(smart::test::callsStartingWith(setup.harness, setup.peer, "drop_encoded"),
            std::vector<std::string>{"drop_encoded 5 0"});
}

TEST(SmartVideoBackend, InitializeTakesHighProfileH264AndHEVCOnTheHardwarePathOnly) {
  // Declared before the session, whose permission callback reads it by reference.
  std::atomic<bool> allowed = true;
  smart::test::SessionHarness::Options options;
  options.permission = [&] { return allowed.load(); };
  Established setup(options);
  const struct {
    const char* name;
    std::string json;
    std::optional<bool> hardware;
    std::int32_t result;
    // How many encode sessions are opened. Refused codecs and profiles open none, while the
    // hardware answer can only be had from an opened session, so that case counts one.
    int sessions;
  } cases[] = {
      {"h264 high", media(320, 240, "h264", "high"), std::nullopt, 1, 1},
      {"hevc", media(320, 240, "hevc", "main"), std::nullopt, 1, 1},
      {"h264 main", media(320, 240, "h264", "main"), std::nullopt, -1, 0},
      {"h264 constrained-baseline", media(320, 240, "h264", "constrained-baseline"), std::nullopt, -1, 0},
      {"av1", media(320, 240, "av1", "main"), std::nullopt, -1, 0},
      {"not on the hardware path", media(320, 240, "h264", "high"), false, -1, 1},
      {"engine refuses", media(320, 240, "vp9", "main"), std::nullopt, -1, 0},
      {"not JSON", "{", std::nullopt, -1, 0},
  };
  for (const auto& c : cases) {
    Steering steering;
    steering.hardware = c.hardware;
    const auto backend = ZYLSmartVideoBackend::make(setup.session, steering.platform());
    EXPECT_EQ(initialize(*backend, c.json), c.result) << c.name;
    EXPECT_EQ(steering.sessions, c.sessions) << c.name;
    Lifetime lifetime;
    auto image = picture(320, 240, 0);
    // Only a ready encoder takes frames: a refused one was torn down.
    EXPECT_EQ(encode(*backend, record(image, 1, 1, 1, lifetime)), c.result) << c.name;
    const auto hooks = backend->encoderHooks();
    hooks.release(hooks.owner);
    // The release before this flushes the one frame an accepted encoder took; after a refusal
    // there is nothing to wait for.
    EXPECT_TRUE(lifetime.balanced(c.result == 1 ? 1 : 0)) << c.name;
  }

  const auto backend = ZYLSmartVideoBackend::make(setup.session);
  const auto hooks = backend->encoderHooks();
  EXPECT_EQ(hooks.initialize(hooks.owner, nullptr, 0), -1);
  EXPECT_EQ(hooks.initialize(nullptr, "{}", 2), -1);
  // With permission withdrawn, settings that were accepted above are refused.
  allowed = false;
  EXPECT_EQ(initialize(*backend, media(320, 240, "h264", "high")), -1);
  // The size of a refused codec is still taken.
  allowed = true;
  EXPECT_EQ(initialize(*backend, media(96, 64, "av1", "main")), -1);
  EXPECT_EQ(backend->width(), 96);
  EXPECT_EQ(backend->height(), 64);
}

TEST(SmartVideoBackend, RatesGoToTheLiveEncoder) {
  Established setup;
  const auto backend = ZYLSmartVideoBackend::make(setup.session);
  const auto hooks = backend->encoderHooks();
  // Zero for both rates is accepted even without an encoder; real rates need one.
  EXPECT_EQ(hooks.set_rates(hooks.owner, 0, 0), 1);
  EXPECT_EQ(hooks.set_rates(hooks.owner, 4'000'000, 30), -1);
  ASSERT_EQ(initialize(*backend, media(320, 240, "h264", "high")), 1);
  // Zero for both is accepted, zero for just one is refused. The frame rate may be a fraction, but
  // not above the 30 that media() asked for.
  const struct {
    std::uint32_t bitsPerSecond;
    double framesPerSecond;
    std::int32_t result;
  } cases[] = {
      {0, 0, 1}, {4'000'000, 30, 1}, {4'000'000, 15.5, 1}, {0, 30, -1}, {4'000'000, 0, -1}, {4'000'000, 31, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hooks.set_rates(hooks.owner, c.bitsPerSecond, c.framesPerSecond), c.result)
        << c.bitsPerSecond << " " << c.framesPerSecond;
  EXPECT_EQ(hooks.set_rates(nullptr, 0, 0), -1);
  hooks.release(hooks.owner);
  // A null owner is ignored here, where set_rates answers it with -1.
  hooks.release(nullptr);
  EXPECT_EQ(hooks.set_rates(hooks.owner, 4'000'000, 30), -1);
}

TEST(SmartVideoBackend, TheFactoryGivesAHostSessionItsBackend) {
  smart::test::SessionHarness::Options options;
  // The session makes the backend itself this time, and the test reaches it only through the hooks
  // the harness got for the peer.
  options.makeEncoder = ZYLSmartVideoBackend::factory();
  Established setup(options);
  const auto encoder = setup.harness.backends(setup.peer).first;
  ASSERT_NE(encoder.owner, nullptr);
  ASSERT_NE(encoder.initialize, nullptr);
  const std::string json = media(320, 240, "h264", "high");
  EXPECT_EQ(encoder.initialize(encoder.owner, json.data(), static_cast<std::uint32_t>(json.size())), 1);
  Lifetime lifetime;
  auto image = picture(320, 240, 0);
  const auto frame = record(image, 42, 4'200, 9, lifetime);
  EXPECT_EQ(encoder.encode(encoder.owner, nullptr, &frame, 1), 1);
  EXPECT_EQ(smart::test::waitForCalls(setup.harness, setup.peer, "encoded_frame", 1).size(), 1u);
  // Ends the encoder before the Lifetime goes out of scope, as the session and its backend outlive
  // it.
  encoder.release(encoder.owner);
  EXPECT_TRUE(lifetime.balanced(1));
}

}  // namespace
}  // namespace zyl::host

// libx265 keeps a few filter buffers of every encoder it opened; they are
// the encoder library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
