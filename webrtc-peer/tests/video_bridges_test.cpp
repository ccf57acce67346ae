// The hardware encoder and decoder bridges against scripted application
// hooks, with the stack's callbacks recorded.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "api/make_ref_counted.h"
#include "api/video/video_frame.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "webrtc-peer/media_policy.hpp"
#include "webrtc-peer/native_video.hpp"
#include "webrtc-peer/video_bridges.hpp"
#include "webrtc-peer/video_factories.hpp"

namespace zyl::internet::webrtc {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The grant both bridges work under. Its 5 Mbit/s and 30 fps are the ceilings that the rate tests
// below run into.
Media small_media() {
  auto media = empty_media();
  media.width = kWidth;
  media.height = kHeight;
  media.fps = 30;
  media.bitrate_mbps = 5;
  media.codec = "h264";
  media.codec_profile = "high";
  return media;
}

// Counts the library's retains and releases of the frames it is handed.
struct Lifetimes {
  std::atomic<int> retained{0};
  std::atomic<int> released{0};

  // Texture and lifetime both point at this object, so it must outlive the frames made from it.
  // The default epoch matches the one a new bridge starts with, and another value makes a
  // mismatched frame.
  zyl_webrtc_frame frame(int width = kWidth, int height = kHeight, std::uint32_t epoch = 1) {
    zyl_webrtc_frame record{};
    record.native_texture = this;
    record.width = width;
    record.height = height;
    record.capture_us = 5'000'000;
    record.rtp_timestamp = 1;
    record.lifetime = this;
    record.retain = [](void* self) { ++static_cast<Lifetimes*>(self)->retained; };
    record.release = [](void* self) { ++static_cast<Lifetimes*>(self)->released; };
    record.media_epoch = epoch;
    return record;
  }
};

// The host application's encoder: answers as scripted, records calls.
struct EncoderApp {
  // 1 means the frame was taken and 0 that it was dropped; another value is treated as a failure.
  std::int32_t encode_answer = 1;
  std::int32_t rates_answer = 1;
  std::vector<int> key_frames;  // key_frame of each encode
  std::vector<std::uint32_t> rates;
  std::vector<double> frame_rates;
  int releases = 0;

  // Lambdas without captures convert to the C function pointers of the backend, so the object
  // travels as the first argument instead. The app must therefore outlive the bridge that holds
  // these hooks.
  zyl_webrtc_video_backend hooks() {
    return {this, [](void*, const char*, uint32_t) -> int32_t { return 1; },
            [](void* self, void*, const zyl_webrtc_frame*, int32_t key) -> int32_t {
              auto& app = *static_cast<EncoderApp*>(self);
              app.key_frames.push_back(key);
              return app.encode_answer;
            },
            [](void* self, uint32_t bps, double fps) -> int32_t {
              auto& app = *static_cast<EncoderApp*>(self);
              app.rates.push_back(bps);
              app.frame_rates.push_back(fps);
              return app.rates_answer;
            },
            [](void* self) { ++static_cast<EncoderApp*>(self)->releases; }};
  }
};

struct Images : ::webrtc::EncodedImageCallback {
  Result OnEncodedImage(const ::webrtc::EncodedImage& image, const ::webrtc::CodecSpecificInfo* info) override {
    images.push_back(image);
    packetization.push_back(info->codecSpecific.H264.packetization_mode);
    return Result(Result::OK);
  }
  void OnDroppedFrame(DropReason) override { ++dropped; }

  std::vector<::webrtc::EncodedImage> images;
  std::vector<::webrtc::H264PacketizationMode> packetization;
  int dropped = 0;
};

std::shared_ptr<EncoderBridge> encoder_bridge(EncoderApp& app) {
  auto bridge = std::make_shared<EncoderBridge>();
  bridge->media = small_media();
  bridge->hooks = app.hooks();
  // Both permissions start out granted; a test replaces one to see the encoder refuse.
  bridge->effects = bridge->native = [] { return true; };
  return bridge;
}

::webrtc::VideoCodec codec_settings(int width = kWidth, int height = kHeight) {
  ::webrtc::VideoCodec settings;
  settings.codecType = ::webrtc::kVideoCodecH264;
  settings.width = static_cast<std::uint16_t>(width);
  settings.height = static_cast<std::uint16_t>(height);
  return settings;
}

const ::webrtc::VideoEncoder::Settings kEncoderSettings(::webrtc::VideoEncoder::Capabilities(false), 1, 1200);

::webrtc::VideoFrame native_frame(const zyl_webrtc_frame& record, std::uint32_t rtp = 9000) {
  return ::webrtc::VideoFrame::Builder()
      .set_video_frame_buffer(rtc::make_ref_counted<NativeBuffer>(record))
      .set_timestamp_rtp(rtp)
      .set_timestamp_us(record.capture_us)
      .build();
}

::webrtc::VideoEncoder::RateControlParameters rates(std::uint32_t bps, double fps) {
  ::webrtc::VideoBitrateAllocation allocation;
  // The whole rate goes to the single spatial and temporal layer, so the allocation's sum is
  // exactly `bps`.
  allocation.SetBitrate(0, 0, bps);
  return {allocation, fps};
}

class EncoderBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_ = encoder_bridge(app_);
    encoder_ = std::make_unique<HardwareEncoder>(bridge_, ::webrtc::kVideoCodecH264);
    const auto settings = codec_settings();
    ASSERT_EQ(encoder_->InitEncode(&settings, kEncoderSettings), kCodecOk);
    encoder_->RegisterEncodeCompleteCallback(&images_);
  }

  // Enters where the application's access units arrive: the bridge mutex is held, as
  // deliver_locked needs, and an encoder that is no longer the live one gets 0 without being
  // called.
  std::int32_t deliver(const zyl_webrtc_encoded& unit) {
    std::lock_guard lock(bridge_->mutex);
    return bridge_->live_encoder == encoder_.get() ? encoder_->deliver_locked(unit) : 0;
  }

  // Null frame types mean that the stack asks for no key frame, so a key frame seen by the hook
  // was the encoder's own decision.
  std::int32_t encode(const zyl_webrtc_frame& record) { return encoder_->Encode(native_frame(record), nullptr); }

  // Declared ahead of the bridge and the encoder because members are destroyed in reverse order:
  // the encoder goes first, while the hooks' owner, the frame counters and the registered callback
  // still exist.
  EncoderApp app_;
  Lifetimes lifetimes_;
  Images images_;
  std::shared_ptr<EncoderBridge> bridge_;
  std::unique_ptr<HardwareEncoder> encoder_;
};

TEST_F(EncoderBridgeTest, AccessUnitsOfTheCurrentEpochReachTheStack) {
  const std::uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x88};
  // Moves the bridge on, so that a unit stamped with epoch 1 is out of date.
  bridge_->media_epoch = 2;
  struct Case {
    zyl_webrtc_encoded unit;
    std::int32_t answer;
  };
  // Fields are data, size, RTP timestamp, capture time in microseconds, key flag and epoch. Each
  // refused row breaks one of them. The oversized row claims far more bytes than the array has, so
  // it must be turned away by its size before anything is read.
  const std::vector<Case> cases = {
      {{bytes, sizeof bytes, 3000, 7'000'999, 1, 1}, 0},  // an older epoch
      {{nullptr, sizeof bytes, 3000, 7'000'999, 1, 2}, 0},
      {{bytes, 0, 3000, 7'000'999, 1, 2}, 0},
      {{bytes, kLargestAccessUnit + 1, 3000, 7'000'999, 1, 2}, 0},
      {{bytes, sizeof bytes, 3000, 7'000'999, 1, 2}, 1},
      {{bytes, sizeof bytes, 6000, 7'033'000, 0, 2}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(deliver(c.unit), c.answer) << c.unit.rtp_timestamp << "/" << c.unit.size;
  ASSERT_EQ(images_.images.size(), 2u);
  const auto& key = images_.images[0];
  EXPECT_EQ(key.Timestamp(), 3000u);
  // Microseconds are cut down to whole milliseconds: 7,000,999 becomes 7000, not 7001.
  EXPECT_EQ(key.capture_time_ms_, 7000);
  EXPECT_EQ(key._frameType, ::webrtc::VideoFrameType::kVideoFrameKey);
  EXPECT_EQ(key._encodedWidth, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(std::vector<std::uint8_t>(key.data(), key.data() + key.size()),
            std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
  EXPECT_EQ(images_.images[1]._frameType, ::webrtc::VideoFrameType::kVideoFrameDelta);
  EXPECT_EQ(images_.packetization[0], ::webrtc::H264PacketizationMode::NonInterleaved);
  // The map has a mutex of its own. It keeps the capture time in full microseconds under the RTP
  // timestamp, which the image's millisecond field cannot hold.
  std::lock_guard lock(bridge_->capture_mutex);
  EXPECT_EQ(bridge_->capture_times.at(6000), 7'033'000);
}

TEST_F(EncoderBridgeTest, ADroppedKeyFrameIsAskedForAgain) {
  app_.encode_answer = 0;
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  app_.encode_answer = 1;
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  // The first frame is asked for as a key frame and dropped by the hook, so the request carries
  // over to the second. That one is taken, and the third goes as a delta frame.
  EXPECT_EQ(app_.key_frames, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(images_.dropped, 1);
  // Neither taken nor dropped, so Encode reports an error instead of counting a drop.
  app_.encode_answer = 7;
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecError);
}

TEST_F(EncoderBridgeTest, ARateOfZeroDropsFramesUntilRatesReturn) {
  encoder_->SetRates(rates(0, 30));
  // A paused encoder still answers OK and reports the frame dropped; the hook is not called.
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  EXPECT_TRUE(app_.key_frames.empty());
  EXPECT_EQ(images_.dropped, 1);
  encoder_->SetRates(rates(9'000'000, 60));  // capped to the grant
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  EXPECT_EQ(app_.key_frames.size(), 1u);
  // The hook hears of the pause as a rate of 0. The 9 Mbit/s asked for next reaches it as the
  // granted 5 Mbit/s.
  EXPECT_EQ(app_.rates, (std::vector<std::uint32_t>{0, 5'000'000}));
  // The encode hook would still answer 1, so the error below comes from the refused rates.
  app_.rates_answer = 0;
  encoder_->SetRates(rates(1'000'000, 30));
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecError);
}

// 64 x 48 needs about 123 bits a frame: at 1,900 bit/s the encoder runs at
// 15 of the granted 30 fps, and the frames between are reported dropped
// without reaching it; back at a rate the size can have, every frame goes.
TEST_F(EncoderBridgeTest, BelowWhatTheSizeNeedsFramesAreLeftOutToTheAffordableRate) {
  const auto at = [&](int frame) {
    auto record = lifetimes_.frame();
    // Steps of 33,333 us put the frames at 30 fps; the choice of which to leave out depends on
    // these capture times.
    record.capture_us = 5'000'000 + frame * 33'333;
    return record;
  };
  encoder_->SetRates(rates(1'900, 30));
  // 1,900 / 123 is about 15.4, and the hook is told 15.
  EXPECT_EQ(app_.frame_rates, (std::vector<double>{15}));
  // Frames 0, 2, 4, 6 and 8 reach the hook and 1, 3, 5 and 7 are dropped, which gives the five
  // entries and four drops below.
  for (int frame = 0; frame < 9; ++frame) EXPECT_EQ(encode(at(frame)), kCodecOk);
  // The first frame is the key frame every encoder starts with; then every other.
  EXPECT_EQ(app_.key_frames, (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(images_.dropped, 4);

  const std::vector<::webrtc::VideoFrameType> key{::webrtc::VideoFrameType::kVideoFrameKey};
  EXPECT_EQ(encoder_->Encode(native_frame(at(9)), &key), kCodecOk);  // due or not, a key frame goes
  EXPECT_EQ(app_.key_frames.back(), 1);

  encoder_->SetRates(rates(5'000'000, 30));
  EXPECT_EQ(app_.frame_rates.back(), 30);
  for (int frame = 10; frame < 14; ++frame) EXPECT_EQ(encode(at(frame)), kCodecOk);
  // Five frames at the low rate, the requested key frame and the four just sent make ten, with no
  // further drop.
  EXPECT_EQ(app_.key_frames.size(), 10u);
  EXPECT_EQ(images_.dropped, 4);
}

// While the pacer holds packets longer than its backlog allows, new frames
// are reported dropped without reaching the encoder; a key frame still goes.
TEST_F(EncoderBridgeTest, APacerBacklogLeavesNewFramesOutUntilItDrains) {
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);  // the first key frame
  // One millisecond over the limit. The limit itself still lets frames through, as the later step
  // with the exact value shows.
  bridge_->pacer_backlog_ms = kPacerBacklog.count() + 1;
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  EXPECT_EQ(app_.key_frames, (std::vector<int>{1}));
  EXPECT_EQ(images_.dropped, 2);
  const std::vector<::webrtc::VideoFrameType> key{::webrtc::VideoFrameType::kVideoFrameKey};
  EXPECT_EQ(encoder_->Encode(native_frame(lifetimes_.frame()), &key), kCodecOk);
  EXPECT_EQ(app_.key_frames, (std::vector<int>{1, 1}));
  bridge_->pacer_backlog_ms = kPacerBacklog.count();
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecOk);
  // The last frame goes as a delta frame: frames left out for the backlog never reached the
  // encoder, so they break no reference and call for no new key frame.
  EXPECT_EQ(app_.key_frames, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(images_.dropped, 2);
}

TEST_F(EncoderBridgeTest, RefusesFramesItCannotEncode) {
  // A wrong size is an error to the caller and is not counted as a drop, unlike the epoch mismatch
  // that follows.
  EXPECT_EQ(encode(lifetimes_.frame(kWidth * 2, kHeight)), kCodecParameterError);
  EXPECT_EQ(encode(lifetimes_.frame(kWidth, kHeight, 2)), kCodecOk);  // an older epoch's frame
  EXPECT_EQ(images_.dropped, 1);
  EXPECT_TRUE(app_.key_frames.empty());
  // Withdrawing the permission takes effect on the next frame, without a new InitEncode.
  bridge_->effects = [] { return false; };
  EXPECT_EQ(encode(lifetimes_.frame()), kCodecUninitialized);
}

TEST_F(EncoderBridgeTest, OneLiveEncoderPerBridge) {
  HardwareEncoder second(bridge_, ::webrtc::kVideoCodecH264);
  const auto settings = codec_settings();
  // The fixture's encoder already holds the bridge's single live place.
  EXPECT_EQ(second.InitEncode(&settings, kEncoderSettings), kCodecError);
  const auto wrong = codec_settings(kWidth * 2, kHeight);
  EXPECT_EQ(second.InitEncode(&wrong, kEncoderSettings), kCodecError);
  // Calls the application's release hook once and frees the place, so the same InitEncode that
  // failed above now succeeds.
  encoder_->Release();
  EXPECT_EQ(app_.releases, 1);
  EXPECT_EQ(second.InitEncode(&settings, kEncoderSettings), kCodecOk);
  // The live encoder is now `second`, so a unit meant for the first is refused before it reaches
  // it.
  EXPECT_EQ(deliver({reinterpret_cast<const std::uint8_t*>("x"), 1, 1, 1, 0, 1}), 0);  // not live any more
}

TEST_F(EncoderBridgeTest, EveryRetainedFrameIsReleased) {
  for (int i = 0; i < 5; ++i) encode(lifetimes_.frame());
  // One retain for each record wrapped in a NativeBuffer: copies of a VideoFrame share that buffer
  // and add none. The hook keeps nothing, so all five are given back by the time Encode has
  // returned and the temporary frames are gone.
  EXPECT_EQ(lifetimes_.retained.load(), 5);
  EXPECT_EQ(lifetimes_.released.load(), 5);
}

// The player application's decoder.
struct DecoderApp {
  int resets = 0;
  std::vector<zyl_webrtc_encoded> units;

  zyl_webrtc_decoder_backend hooks() {
    return {this, [](void*, const char*, uint32_t) -> int32_t { return 1; },
            [](void* self, void*, const zyl_webrtc_encoded* unit) -> int32_t {
              // Copies the record but not the bytes it points to, which may be gone after the
              // call; the tests read just its plain fields.
              static_cast<DecoderApp*>(self)->units.push_back(*unit);
              return 1;
            },
            [](void*) {}, [](void* self) -> int32_t {
              ++static_cast<DecoderApp*>(self)->resets;
              return 1;
            }};
  }
};

// Notes the timestamp and keeps no copy of the frame, so the picture's reference can end with the
// delivery.
struct Pictures : ::webrtc::DecodedImageCallback {
  int32_t Decoded(::webrtc::VideoFrame& frame) override {
    rtp.push_back(frame.timestamp());
    return 0;
  }
  std::vector<std::uint32_t> rtp;
};

::webrtc::EncodedImage access_unit(bool key, std::uint32_t rtp) {
  static const std::uint8_t bytes[] = {0, 0, 0, 1, 0x65};
  ::webrtc::EncodedImage image;
  image.SetEncodedData(::webrtc::EncodedImageBuffer::Create(bytes, sizeof bytes));
  image.SetTimestamp(rtp);
  // The bytes are the same for both kinds; this field alone tells the decoder whether it has a key
  // frame.
  image._frameType = key ? ::webrtc::VideoFrameType::kVideoFrameKey : ::webrtc::VideoFrameType::kVideoFrameDelta;
  return image;
}

// Mirrors the encoder fixture, with the hooks' owner, counters and callback declared first so that
// they outlive the decoder.
class DecoderBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_ = std::make_shared<DecoderBridge>();
    bridge_->media = small_media();
    bridge_->hooks = app_.hooks();
    bridge_->effects = bridge_->native = [] { return true; };
    decoder_ = std::make_unique<HardwareDecoder>(bridge_);
    ASSERT_TRUE(decoder_->Configure(::webrtc::VideoDecoder::Settings()));
    decoder_->RegisterDecodeCompleteCallback(&pictures_);
  }

  // Holds the bridge mutex as deliver_locked needs, and calls the decoder directly without a check
  // for the live one.
  std::int32_t deliver(const zyl_webrtc_frame& frame) {
    std::lock_guard lock(bridge_->mutex);
    return decoder_->deliver_locked(frame);
  }

  DecoderApp app_;
  Lifetimes lifetimes_;
  Pictures pictures_;
  std::shared_ptr<DecoderBridge> bridge_;
  std::unique_ptr<HardwareDecoder> decoder_;
};

TEST_F(DecoderBridgeTest, WaitsForAKeyFrameAndResetsOnceBeforeIt) {
  // With no key frame yet there is nothing to decode against, so the unit is held back from the
  // application and a key frame is requested. The reset waits too.
  EXPECT_EQ(decoder_->Decode(access_unit(false, 100), false, 12), kCodecRequestKeyFrame);
  EXPECT_EQ(app_.resets, 0);
  EXPECT_EQ(decoder_->Decode(access_unit(true, 200), false, 12), kCodecOk);
  EXPECT_EQ(decoder_->Decode(access_unit(false, 300), false, -5), kCodecOk);
  EXPECT_EQ(decoder_->Decode(access_unit(true, 400), false, 12), kCodecOk);
  // The reset came before the first key frame; the later one at 400 did not cause another.
  EXPECT_EQ(app_.resets, 1);
  ASSERT_EQ(app_.units.size(), 3u);
  EXPECT_EQ(app_.units[0].rtp_timestamp, 200u);
  EXPECT_EQ(app_.units[0].key_frame, 1);
  // The render time of 12 ms becomes 12,000 us, and the negative one given with unit 300 becomes
  // 0.
  EXPECT_EQ(app_.units[0].capture_us, 12'000);
  EXPECT_EQ(app_.units[0].media_epoch, 1u);
  EXPECT_EQ(app_.units[1].capture_us, 0);
  EXPECT_EQ(app_.units[1].key_frame, 0);
}

TEST_F(DecoderBridgeTest, AcceptsOnlyPicturesOfTheGrantedSizeAndEpoch) {
  struct Case {
    zyl_webrtc_frame frame;
    std::int32_t answer;
  };
  auto without_texture = lifetimes_.frame();
  without_texture.native_texture = nullptr;
  // The first three rows each differ from an acceptable picture in one respect: height, epoch or
  // texture.
  const std::vector<Case> cases = {
      {lifetimes_.frame(kWidth, kHeight + 2), 0},
      {lifetimes_.frame(kWidth, kHeight, 2), 0},
      {without_texture, 0},
      {lifetimes_.frame(), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(deliver(c.frame), c.answer) << c.frame.height << "/" << c.frame.media_epoch;
  EXPECT_EQ(pictures_.rtp, (std::vector<std::uint32_t>{1}));
  // The refused pictures were not retained at all. The accepted one was retained once and released
  // after the callback returned.
  EXPECT_EQ(lifetimes_.retained.load(), 1);
  EXPECT_EQ(lifetimes_.released.load(), 1);
}

TEST_F(DecoderBridgeTest, NothingWithoutAllHooks) {
  // Ends the configuration made by SetUp, so that the next Configure looks at the hooks afresh.
  decoder_->Release();
  bridge_->hooks.reset = nullptr;
  EXPECT_FALSE(decoder_->Configure(::webrtc::VideoDecoder::Settings()));
  // Even a key frame is refused, since the failed Configure left the decoder unusable.
  EXPECT_EQ(decoder_->Decode(access_unit(true, 1), false, 0), kCodecUninitialized);
}

TEST(VideoFactories, MakeCodecsOnlyForTheGrantedProfile) {
  EncoderApp encoding;
  DecoderApp decoding;
  auto decoder = std::make_shared<DecoderBridge>();
  decoder->media = small_media();
  decoder->hooks = decoding.hooks();
  // The leading byte of profile-level-id is the H.264 profile: 64 is High, which the grant names,
  // and 42 is Baseline.
  const ::webrtc::SdpVideoFormat high("H264", {{"profile-level-id", "640c1f"}, {"packetization-mode", "1"}});
  const ::webrtc::SdpVideoFormat baseline("H264", {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}});
  // The last argument says whether the factory may create codecs; with false it still lists its
  // formats, as `listing_only` shows.
  HardwareEncoderFactory encoders(encoder_bridge(encoding), {high, baseline}, true);
  HardwareDecoderFactory decoders(decoder, {high}, true);
  HardwareDecoderFactory listing_only(decoder, {high}, false);
  EXPECT_NE(encoders.CreateVideoEncoder(high), nullptr);
  EXPECT_EQ(encoders.CreateVideoEncoder(baseline), nullptr);  // listed, but not the granted profile
  EXPECT_EQ(encoders.CreateVideoEncoder(::webrtc::SdpVideoFormat("VP8")), nullptr);
  EXPECT_NE(decoders.CreateVideoDecoder(high), nullptr);
  EXPECT_EQ(decoders.CreateVideoDecoder(baseline), nullptr);  // not listed
  EXPECT_EQ(listing_only.CreateVideoDecoder(high), nullptr);   // the other side's factory
  EXPECT_EQ(listing_only.GetSupportedFormats().size(), 1u);
  EXPECT_EQ(encoders.CreateVideoEncoder(high)->GetEncoderInfo().implementation_name, "ZYL GPU");
}

}  // namespace
}  // namespace zyl::internet::webrtc
