/*
 * Drives the decoder through the hook table it hands out and reads the outcome from the calls
 * recorded for the peer. The first test decodes a really encoded stream; the later ones pass in a
 * factory from SpySessions, which answers no frame until the test calls answer(), so the test
 * decides how many frames are in flight and when an image returns. In the results checked here 1
 * means taken, 0 means no room for now and -1 means refused. A decoder has to be initialized on a
 * permitted session before it takes a frame.
 */
#include "smart-client/session/smart_video_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

#include "codec-preparation/tests/test_encoder.hpp"
#include "smart-client/session/smart_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Recorder;
using test::SessionHarness;
using Bytes = std::vector<std::uint8_t>;

// An H.264 access unit with parameter sets: enough for a session to be made.
const Bytes kKeyUnit = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88};

// Starts from the local configuration's media settings and replaces four of them, so the remaining
// fields keep the values the configuration gives them.
Json media(int width, int height, const char* codec, const char* profile) {
  Json settings = test::localConfig().at("media");
  settings["width"] = width;
  settings["height"] = height;
  settings["codec"] = codec;
  settings["codec_profile"] = profile;
  return settings;
}

// The text goes over as pointer and length, so the length given here, not a terminator, marks its
// end.
std::int32_t initialize(ZYLSmartVideoDecoder& decoder, const std::string& description) {
  const auto hooks = decoder.hooks();
  return hooks.initialize(hooks.owner, description.data(), static_cast<std::uint32_t>(description.size()));
}

// The frame only points into `unit`, which therefore has to live until the hook returns.
std::int32_t decode(ZYLSmartVideoDecoder& decoder, const Bytes& unit, std::uint32_t rtp = 0, std::int64_t capture = 0,
                    std::uint32_t epoch = 0) {
  const zyl_webrtc_encoded frame{unit.data(), static_cast<std::uint32_t>(unit.size()), rtp, capture, 1, epoch};
  const auto hooks = decoder.hooks();
  return hooks.decode(hooks.owner, nullptr, &frame);
}

// Returns what has been recorded so far without waiting, which suits the checks that nothing was
// delivered; waitForDecoded is for images that may still be on their way.
std::vector<std::string> decodedCalls(const SessionHarness& harness, void* peer) {
  return test::callsStartingWith(harness, peer, "decoded_frame");
}

std::vector<std::string> waitForDecoded(const SessionHarness& harness, void* peer, std::size_t count) {
  return test::waitForCalls(harness, peer, "decoded_frame", count);
}

using Established = test::EstablishedSession;

// A decode session the test answers by hand; it records the codec it was
// made for and the time stamps of the frames it was given.
struct SpySessions {
  // Shared by the test, the factory and every session made from it, so the records outlive a
  // session the decoder drops. Indices into `references` run on across sessions.
  struct State {
    std::mutex lock;
    std::vector<codec::SessionCodec> codecs;
    std::vector<std::uint64_t> references;
    std::vector<std::int64_t> stamps;
    codec::VideoDecodeSession::Output output;
  };

  class Session final : public codec::VideoDecodeSession {
   public:
    explicit Session(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Records the frame and reports success without calling the output, so the frame stays in
    // flight until answer() is called for it.
    std::int32_t decodeFrame(codec::CompressedBlock, platform::MediaTime presentation,
                             std::uint64_t reference) override {
      const std::lock_guard hold(state_->lock);
      state_->references.push_back(reference);
      state_->stamps.push_back(presentation.roundedMicroseconds());
      return 0;
    }
    // Returns at once even with frames unanswered; that lets a test answer a frame after the
    // decoder has already forgotten it.
    void waitForAsynchronousFrames() override {}
    void invalidate() override {}

   private:
    std::shared_ptr<State> state_;
  };

  codec::DecodeSessionFactory factory() {
    // The closure holds its own reference to the state, so it stays usable apart from this object.
    return [state = state](const codec::DecodeFormatDescription& format, const codec::DecodeSessionSettings&,
                           codec::VideoDecodeSession::Output output) {
      const std::lock_guard hold(state->lock);
      state->codecs.push_back(format.codec);
      // A later session replaces the output of an earlier one, so answer() speaks through the
      // newest session.
      state->output = std::move(output);
      return std::make_unique<Session>(state);
    };
  }

  std::size_t frames() const {
    const std::lock_guard hold(state->lock);
    return state->references.size();
  }
  // Answers the `index`th frame given to the session with `picture`.
  void answer(std::size_t index, platform::PixelBuffer picture) const {
    codec::VideoDecodeSession::Output output;
    std::uint64_t reference;
    {
      // The output is copied under the lock and called after it is released: the mutex is not
      // recursive, so an output that led back into decodeFrame or the factory on this thread would
      // otherwise deadlock.
      const std::lock_guard hold(state->lock);
      output = state->output;
      reference = state->references.at(index);
    }
    output(reference, 0, std::move(picture));
  }

  std::shared_ptr<State> state = std::make_shared<State>();
};

// The default pixel format is the one the delivery test expects to get through.
platform::PixelBuffer picture(int width, int height, platform::FourCC format = platform::kPixelFormat420v) {
  return platform::PixelBuffer::create(format, width, height);
}

TEST(SmartVideoDecoder, DecodesARealHighProfileStreamWithEachFramesStamps) {
  const auto stream = codec::test::encodeFrames("libx264", 320, 240, "yuv420p", 8,
                                                {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"profile", "high"}});
  ASSERT_EQ(stream.units.size(), 8u);
  // profile_idc 100 in the first unit's sequence parameter set.
  const auto& first = stream.units.front();
  // A three-byte start code and the header byte 0x67 of a sequence parameter set. The pattern is
  // four bytes long, so the profile byte checked below sits at offset 4. It also matches inside a
  // four-byte start code, whose last three bytes are the same.
  const Bytes startCode = {0, 0, 1, 0x67};
  const auto set = std::search(first.begin(), first.end(), startCode.begin(), startCode.end());
  ASSERT_NE(set, first.end());
  ASSERT_EQ(*(set + 4), 100);

  Established setup;
  ZYLSmartVideoDecoder decoder(setup.session);
  ASSERT_EQ(initialize(decoder, media(320, 240, "h264", "high").dump()), 1);
  const auto hooks = decoder.hooks();
  ASSERT_EQ(hooks.reset(hooks.owner), 1);
  std::vector<std::string> expected;
  for (std::uint32_t i = 0; i < stream.units.size(); ++i) {
    // Each frame gets its own pair of stamps, so one attached to the wrong image would show: frame
    // 0 carries 9,000 and 70,000, frame 7 carries 30,000 and 186,669.
    ASSERT_EQ(decode(decoder, stream.units[i], 9'000 + 3'000 * i, 70'000 + 16'667 * i, 4), 1) << i;
    expected.push_back("decoded_frame 320x240 rtp " + std::to_string(9'000 + 3'000 * i) + " capture " +
                       std::to_string(70'000 + 16'667 * i) + " epoch 4");
  }
  // Comparing the whole list checks the order of delivery as well as the stamps.
  EXPECT_EQ(waitForDecoded(setup.harness, setup.peer, expected.size()), expected);
}

TEST(SmartVideoDecoder, DescriptionsPickTheCodecOrAreRefused) {
  const auto hevc = codec::test::encodeHEVC(64, 64, 1).units.front();
  const auto av1 = codec::test::encodeAV1(64, 64, 1).units.front();
  // Padded with spaces below to 4,096 and 4,097 bytes. Trailing spaces leave the JSON valid, so
  // only the length can decide between those two cases.
  const std::string valid = media(1280, 720, "h264", "high").dump();
  const struct {
    const char* name;
    std::string description;
    std::int32_t result;
    const Bytes* unit;
    codec::SessionCodec codec;
  } cases[] = {
      {"h264 high", valid, 1, &kKeyUnit, codec::SessionCodec::h264},
      {"h264 constrained-baseline", media(1280, 720, "h264", "constrained-baseline").dump(), -1, nullptr, {}},
      {"h264 main", media(1280, 720, "h264", "main").dump(), -1, nullptr, {}},
      {"hevc", media(1280, 720, "hevc", "main").dump(), 1, &hevc, codec::SessionCodec::hevc},
      {"av1", media(1280, 720, "av1", "main").dump(), 1, &av1, codec::SessionCodec::av1},
      {"4,096 bytes", valid + std::string(4'096 - valid.size(), ' '), 1, &kKeyUnit, codec::SessionCodec::h264},
      {"4,097 bytes", valid + std::string(4'097 - valid.size(), ' '), -1, nullptr, {}},
      {"engine refuses", media(1280, 720, "vp9", "main").dump(), -1, nullptr, {}},
      {"not JSON", "{\"width\":", -1, nullptr, {}},
      {"an array", "[1]", -1, nullptr, {}},
  };
  Established setup;
  for (const auto& c : cases) {
    // A fresh spy for each case, so its list of codecs starts empty and must end with exactly one
    // entry.
    SpySessions spy;
    ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
    EXPECT_EQ(initialize(decoder, c.description), c.result) << c.name;
    if (c.result != 1) {
      // A refused description leaves this new decoder unconfigured, so even a good key unit is
      // turned down.
      EXPECT_EQ(decode(decoder, kKeyUnit), -1) << c.name;
      continue;
    }
    EXPECT_EQ(decode(decoder, *c.unit), 1) << c.name;
    const std::lock_guard hold(spy.state->lock);
    EXPECT_EQ(spy.state->codecs, std::vector<codec::SessionCodec>{c.codec}) << c.name;
  }
}

TEST(SmartVideoDecoder, SixteenFramesInFlightRefuseTheNextUntilAnImageReturns) {
  Established setup;
  SpySessions spy;
  ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(decode(decoder, kKeyUnit, i), 1) << i;
  // The seventeenth frame gets 0 rather than -1, and the spy's count stays at 16: it was turned
  // away before it reached the decode session.
  EXPECT_EQ(decode(decoder, kKeyUnit, 16), 0);
  EXPECT_EQ(spy.frames(), 16u);

  // Answers the fourth frame while the three before it are still out, so room must not depend on
  // images returning in order. One place opens: 17 is taken, which makes sixteen again, and 18 is
  // turned away.
  spy.answer(3, picture(64, 48));
  EXPECT_EQ(waitForDecoded(setup.harness, setup.peer, 1).size(), 1u);
  EXPECT_EQ(decode(decoder, kKeyUnit, 17), 1);
  EXPECT_EQ(decode(decoder, kKeyUnit, 18), 0);
}

TEST(SmartVideoDecoder, FrameSizesOutsideOneByteToSixteenMebibytesAreRefused) {
  Established setup;
  SpySessions spy;
  ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  // Exactly 16 MiB, 16 x 1,024 x 1,024 bytes: a key unit followed by zeros. The case one byte over
  // states a size larger than this buffer, so it relies on the size being refused before the bytes
  // are read.
  Bytes largest(16'777'216, 0);
  std::copy(kKeyUnit.begin(), kKeyUnit.end(), largest.begin());
  const auto hooks = decoder.hooks();
  const struct {
    const char* name;
    const std::uint8_t* bytes;
    std::uint32_t size;
    std::int32_t result;
  } cases[] = {
      {"empty", kKeyUnit.data(), 0, -1},
      {"one byte over", largest.data(), 16'777'217, -1},
      {"no bytes", nullptr, 5, -1},
      {"largest", largest.data(), 16'777'216, 1},
  };
  for (const auto& c : cases) {
    const zyl_webrtc_encoded frame{c.bytes, c.size, 1, 1, 1, 1};
    EXPECT_EQ(hooks.decode(hooks.owner, nullptr, &frame), c.result) << c.name;
  }
  // Only the largest frame got as far as the decode session.
  EXPECT_EQ(spy.frames(), 1u);
  EXPECT_EQ(hooks.decode(hooks.owner, nullptr, nullptr), -1);
  EXPECT_EQ(hooks.decode(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(hooks.initialize(nullptr, "{}", 2), -1);
  EXPECT_EQ(hooks.reset(nullptr), -1);
  // There is no result to check; the call just has to return when the owner is null.
  hooks.release(nullptr);
}

TEST(SmartVideoDecoder, OnlyImagesOfTheConfiguredSizeAndFormatAreDeliveredAndEachStampGoesEitherWay) {
  Established setup;
  SpySessions spy;
  ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  // Each row after the first differs from the configured 64x48 picture in one respect, its width,
  // its height or its pixel format, so a failure names the check that let it through.
  const struct {
    const char* name;
    platform::PixelBuffer image;
    bool delivered;
  } cases[] = {
      {"configured", picture(64, 48), true},
      {"wider", picture(128, 48), false},
      {"taller", picture(64, 96), false},
      {"full range", picture(64, 48, platform::kPixelFormat420f), false},
      {"BGRA", picture(64, 48, platform::kPixelFormatBGRA), false},
      {"ten bit", picture(64, 48, platform::kPixelFormatX420), false},
  };
  std::size_t expected = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(decode(decoder, kKeyUnit, static_cast<std::uint32_t>(i)), 1);
    // One frame is decoded per turn, so the turn's index is also the frame's index in the spy.
    spy.answer(i, cases[i].image);
    if (cases[i].delivered) ++expected;
    // The count runs over all rows: it becomes 1 with the first and has to stay there. It is read
    // without waiting, so the delivery must have been recorded by the time answer() returns.
    EXPECT_EQ(decodedCalls(setup.harness, setup.peer).size(), expected) << cases[i].name;
  }
  // Every stamp is gone: sixteen more fit.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(decode(decoder, kKeyUnit), 1) << i;
  // If any of the six frames above had kept its place, the loop before this would already have
  // been refused.
  EXPECT_EQ(decode(decoder, kKeyUnit), 0);
}

TEST(SmartVideoDecoder, ResetForgetsTheFramesInFlightAndReleaseUnconfigures) {
  Established setup;
  SpySessions spy;
  ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
  const auto hooks = decoder.hooks();
  EXPECT_EQ(hooks.reset(hooks.owner), 1);  // nothing configured yet
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  // Fills every place, so the decode after the reset can succeed only if the reset emptied them.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(decode(decoder, kKeyUnit), 1);
  EXPECT_EQ(hooks.reset(hooks.owner), 1);
  // The image of a frame from before the reset arrives late and has to be dropped.
  spy.answer(0, picture(64, 48));
  EXPECT_TRUE(decodedCalls(setup.harness, setup.peer).empty());
  EXPECT_EQ(decode(decoder, kKeyUnit), 1);

  hooks.release(hooks.owner);
  EXPECT_EQ(decode(decoder, kKeyUnit), -1);
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  EXPECT_EQ(decode(decoder, kKeyUnit), 1);
  // The sequence riding as the time stamp counts on across reset and release.
  const std::lock_guard hold(spy.state->lock);
  // Sixteen frames before the reset, one after it and one after the second initialize make 18,
  // stamped 1 to 18. The decode refused after the release uses up no number.
  std::vector<std::int64_t> sequence(18);
  std::iota(sequence.begin(), sequence.end(), 1);
  EXPECT_EQ(spy.state->stamps, sequence);
}

TEST(SmartVideoDecoder, NothingIsConfiguredOrDeliveredWhileTheSessionIsNotPermitted) {
  // Declared before the setup because the permission closure refers to it and has to find it alive
  // as long as the session does.
  std::atomic<bool> allowed = true;
  SessionHarness::Options options;
  options.permission = [&] { return allowed.load(); };
  Established setup(options);
  SpySessions spy;
  ZYLSmartVideoDecoder decoder(setup.session, spy.factory());
  ASSERT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), 1);
  ASSERT_EQ(decode(decoder, kKeyUnit), 1);

  allowed = false;
  EXPECT_EQ(initialize(decoder, media(64, 48, "h264", "high").dump()), -1);
  EXPECT_EQ(decode(decoder, kKeyUnit), -1);
  // The frame was taken while the session was permitted, but its image returns afterwards, so
  // permission has to be asked again at delivery.
  spy.answer(0, picture(64, 48));
  EXPECT_TRUE(decodedCalls(setup.harness, setup.peer).empty());

  // A session that was never bound, and one that is gone.
  SessionHarness harness;
  Recorder recorder;
  auto unbound = harness.make(recorder);
  ZYLSmartVideoDecoder early(unbound, spy.factory());
  EXPECT_EQ(initialize(early, media(64, 48, "h264", "high").dump()), -1);
  EXPECT_EQ(decode(early, kKeyUnit), -1);
  // An empty weak pointer locks to null, just like one whose session has been destroyed.
  ZYLSmartVideoDecoder orphan(std::weak_ptr<ZYLSmartSession>{}, spy.factory());
  EXPECT_EQ(initialize(orphan, media(64, 48, "h264", "high").dump()), -1);
}

}  // namespace
}  // namespace zyl::smart
