#pragma once
// The media fence's frame gate on one host sender: every encoded frame on
// its way to the packetizer is asked through MediaFence::frame and only the
// frames it passes reach the stack's callback; the others are dropped.
// The stack calls it on its encoder threads.
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <mutex>

#include "api/frame_transformer_interface.h"
#include "api/scoped_refptr.h"
#include "webrtc-peer/media_bridges.hpp"
#include "webrtc-peer/media_fence.hpp"

namespace zyl::internet::webrtc {

class FencedFrames : public ::webrtc::FrameTransformerInterface {
 public:
  // The stack's frames carry no capture time: a video frame's comes from the
  // encoder bridge's record of what it encoded, an audio frame's is now.
  FencedFrames(std::shared_ptr<MediaFence> fence, std::shared_ptr<EncoderBridge> encoder, bool is_video);

  void Transform(std::unique_ptr<::webrtc::TransformableFrameInterface> frame) override;
  void RegisterTransformedFrameCallback(rtc::scoped_refptr<::webrtc::TransformedFrameCallback> callback) override;
  void RegisterTransformedFrameSinkCallback(rtc::scoped_refptr<::webrtc::TransformedFrameCallback> callback,
                                            std::uint32_t ssrc) override;
  void UnregisterTransformedFrameCallback() override;
  void UnregisterTransformedFrameSinkCallback(std::uint32_t ssrc) override;

 private:
  std::optional<std::int64_t> capture_us(const ::webrtc::TransformableFrameInterface& frame) const;

  const std::shared_ptr<MediaFence> fence_;
  const std::shared_ptr<EncoderBridge> encoder_;
  const bool is_video_;
  std::mutex mutex_;
  rtc::scoped_refptr<::webrtc::TransformedFrameCallback> callback_;
  std::map<std::uint32_t, rtc::scoped_refptr<::webrtc::TransformedFrameCallback>> sinks_;
};

}  // namespace zyl::internet::webrtc
