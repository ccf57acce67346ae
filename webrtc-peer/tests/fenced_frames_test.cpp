// The frame transformer on a host sender, over frames of the test's own.
#include "webrtc-peer/fenced_frames.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "api/make_ref_counted.h"
#include "rtc_base/time_utils.h"

namespace zyl::internet::webrtc {
namespace {

using Direction = ::webrtc::TransformableFrameInterface::Direction;

// Reports whatever the test passed in and carries no payload. GetMetadata has no object to return
// a reference to, so it aborts: a transformer that began to read metadata would stop the test run.
class FakeVideoFrame : public ::webrtc::TransformableVideoFrameInterface {
 public:
  FakeVideoFrame(std::uint8_t payload, std::uint32_t timestamp, std::uint32_t ssrc, bool key, Direction direction)
      : payload_(payload), timestamp_(timestamp), ssrc_(ssrc), key_(key), direction_(direction) {}
  rtc::ArrayView<const uint8_t> GetData() const override { return {}; }
  void SetData(rtc::ArrayView<const uint8_t>) override {}
  uint8_t GetPayloadType() const override { return payload_; }
  uint32_t GetSsrc() const override { return ssrc_; }
  uint32_t GetTimestamp() const override { return timestamp_; }
  Direction GetDirection() const override { return direction_; }
  bool IsKeyFrame() const override { return key_; }
  std::vector<uint8_t> GetAdditionalData() const override { return {}; }
  const ::webrtc::VideoFrameMetadata& GetMetadata() const override { std::abort(); }

 private:
  std::uint8_t payload_;
  std::uint32_t timestamp_;
  std::uint32_t ssrc_;
  bool key_;
  Direction direction_;
};

// Notes the timestamps in the order in which frames come out. It owns each frame it is handed, and
// the frame is destroyed on return.
class Recorder : public ::webrtc::TransformedFrameCallback {
 public:
  void OnTransformedFrame(std::unique_ptr<::webrtc::TransformableFrameInterface> frame) override {
    timestamps.push_back(frame->GetTimestamp());
  }
  std::vector<std::uint32_t> timestamps;
};

constexpr std::uint8_t kVideo = 102;

// Wires a transformer to a fence that acknowledges each boundary inside the callback announcing
// it, so the next frame already finds it acknowledged. The boundary callback captures this, so a
// Sender must not be copied or moved.
struct Sender {
  Sender() {
    fence->effects = [] { return true; };
    fence->boundary = [this](const MediaFence::Boundary& b) { fence->acknowledge(b); };
    fence->codecs({{"H264", kVideo, {}}}, true);
    fence->resume();
    transformer->RegisterTransformedFrameCallback(general);
  }
  // A frame the encoder recorded a capture time for.
  void send(std::uint32_t timestamp, bool key, std::uint32_t ssrc = 1, Direction direction = Direction::kUnknown,
            bool captured = true) {
    if (captured) {
      // capture_times is shared with the encoder bridge and is written under its mutex. The lock
      // ends with this block, before Transform runs.
      std::lock_guard lock(encoder->capture_mutex);
      encoder->capture_times[timestamp] = rtc::TimeMicros() + 1000;
    }
    transformer->Transform(std::make_unique<FakeVideoFrame>(kVideo, timestamp, ssrc, key, direction));
  }

  std::shared_ptr<MediaFence> fence = std::make_shared<MediaFence>(false);
  std::shared_ptr<EncoderBridge> encoder = std::make_shared<EncoderBridge>();
  // Built from fence and encoder, so it must stay declared after them: members are initialised in
  // order of declaration.
  rtc::scoped_refptr<FencedFrames> transformer = rtc::make_ref_counted<FencedFrames>(fence, encoder, true);
  rtc::scoped_refptr<Recorder> general = rtc::make_ref_counted<Recorder>();
};

// After the boundary, output begins with a key frame. 12000 is held back because it is not one,
// 15000 for its direction and 18000 for its missing capture time. 21000 is a key frame and opens
// the way for the delta frame 24000. Both kSender and kUnknown count as sending.
TEST(FencedFrames, PassesOnlyWhatTheFenceLetsOut) {
  Sender sender;
  sender.send(9000, true);  // announces the boundary, acknowledged at once, withheld
  sender.send(12000, false, 1, Direction::kSender);
  sender.send(15000, true, 1, Direction::kReceiver);  // not a sending frame
  sender.send(18000, true, 1, Direction::kUnknown, false);  // no capture time known
  sender.send(21000, true, 1, Direction::kSender);
  sender.send(24000, false);
  EXPECT_EQ(sender.general->timestamps, (std::vector<std::uint32_t>{21000, 24000}));
  // A bare 12-byte RTP header: version 2, payload type 102, sequence number 1, timestamp 0x5dc0,
  // which is 24000, and SSRC 1. The temporary vector lives until the whole expression ends, so the
  // pointer stays valid during the call.
  EXPECT_TRUE(sender.fence->packet(std::vector<std::uint8_t>{0x80, kVideo, 0, 1, 0, 0, 0x5d, 0xc0, 0, 0, 0, 1}.data(),
                                   12, true));  // 24000 was recorded
}

// 9000 is spent on the boundary and 12000 reaches the sink for SSRC 7. 15000 has SSRC 8, which has
// no sink, so it goes to the general callback; it needs no key frame of its own, since 12000
// already opened the fence.
TEST(FencedFrames, SinkCallbacksTakeTheirSsrcAndUnregisteringDrops) {
  Sender sender;
  const auto sink = rtc::make_ref_counted<Recorder>();
  sender.transformer->RegisterTransformedFrameSinkCallback(sink, 7);
  sender.send(9000, true, 7);
  sender.send(12000, true, 7);
  sender.send(15000, false, 8);
  // With its sink gone, SSRC 7 falls back to the general callback, which receives 18000. Once that
  // is removed too, 21000 has nowhere to go and is dropped.
  sender.transformer->UnregisterTransformedFrameSinkCallback(7);
  sender.send(18000, false, 7);
  sender.transformer->UnregisterTransformedFrameCallback();
  sender.send(21000, false, 8);
  // A null frame must be tolerated and must add nothing to either list.
  sender.transformer->Transform(nullptr);
  EXPECT_EQ(sink->timestamps, (std::vector<std::uint32_t>{12000}));
  EXPECT_EQ(sender.general->timestamps, (std::vector<std::uint32_t>{15000, 18000}));
}

}  // namespace
}  // namespace zyl::internet::webrtc
