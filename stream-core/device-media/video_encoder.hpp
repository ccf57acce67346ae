#pragma once
// The hardware video encoder of a phone or tablet acting as host: fits each
// captured frame to the stream size, compresses it with the platform encode
// session (H.264 or HEVC, hardware required, real time, no reordering) and
// hands every compressed frame on as an Annex-B access unit, the parameter
// sets in front of each key frame, with its presentation time in
// microseconds.
//
// Threads: the owner calls encode and invalidate from one thread at a time;
// shouldForceKeyFrame and failure run there. output runs on the session's
// worker thread. invalidate and destruction complete the frames in flight
// (their output arrives first) and end the session; no output follows
// either. Construction throws only ZYLAppleHostError, after invalidating any
// session it made.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"
#include "platform/json.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-core/device-media/video_sample.hpp"
#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {

class FrameFitter;

// The status of a session that does not run on the hardware encoder.
inline constexpr std::int32_t kEncodeNoHardwareEncoder = -12907;

// The compression properties every session of an encoder gets, built once.
struct ZYLCompressionProperties {
  bool realTime = true;
  bool allowFrameReordering = false;
  std::string profileLevel;
  double expectedFrameRate = 0;
  std::int64_t averageBitRate = 1;
  // The average rate over eight frame times.
  std::int64_t dataRateLimitBytes = 1;
  double dataRateLimitSeconds = 0;
  int maxKeyFrameInterval = 0;  // frames
  double maxKeyFrameIntervalSeconds = 0;
  // Only without low-latency rate control.
  std::optional<int> maxFrameDelayCount;
  std::optional<bool> prioritizeEncodingSpeedOverQuality;
};

struct ZYLVideoEncoderConfiguration {
  ZYLVideoEncoderCodec codec = ZYLVideoEncoderCodec::h264;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t framesPerSecond = 0;
  std::int64_t bitrate = 0;  // bit/s
  bool mainProfile = false;  // H.264 Main instead of Baseline
  std::int64_t maximumFrameDelayCount = 0;
  bool prioritizeEncodingSpeed = false;
  bool lowLatencyRateControl = false;
  // What an earlier probe of this profile found refused; the new session
  // must refuse exactly the same.
  std::optional<std::vector<std::string>> expectedUnavailableProperties;
};

ZYLCompressionProperties compressionProperties(const ZYLVideoEncoderConfiguration& configuration);

class ZYLVideoEncoder {
 public:
  using Output = std::function<void(std::vector<std::uint8_t> accessUnit, std::uint64_t presentationMicros, bool keyFrame)>;
  using Failure = std::function<void(std::int32_t status)>;
  using ForceKeyFrame = std::function<bool()>;

  // Makes the session; throws ZYLAppleHostError. forceKeyFrame defaults to
  // one that never asks.
  ZYLVideoEncoder(const ZYLVideoEncoderConfiguration& configuration, Output output, Failure failure = {},
                  ForceKeyFrame forceKeyFrame = {},
                  codec::EncodeSessionFactory sessions = codec::libavEncodeSessionFactory());
  ~ZYLVideoEncoder();
  ZYLVideoEncoder(const ZYLVideoEncoder&) = delete;
  ZYLVideoEncoder& operator=(const ZYLVideoEncoder&) = delete;

  // One captured frame: its orientation (1…8, 1 up), an optional crop in
  // image pixels, and whether it must be a key frame. 0 when the frame was
  // submitted or skipped (no image, an empty crop, no target buffer, an
  // orientation outside 1…8); kEncodeInvalidSession without a session; any
  // other status is a failed submission, also told to failure.
  std::int32_t encode(const ZYLVideoSample& sample, ZYLImageOrientation orientation,
                      const std::optional<ZYLImageRect>& sourceRect, bool forceKeyFrame);
  void invalidate();

  ZYLVideoEncoderCodec codec() const { return configuration_.codec; }
  std::int64_t width() const { return configuration_.width; }
  std::int64_t height() const { return configuration_.height; }
  // The optional properties the session refused, sorted.
  const std::vector<std::string>& unavailableProperties() const { return unavailableProperties_; }
  bool usesHardwareEncoder() const { return usesHardwareEncoder_; }
  // The encoder that really runs, for people ("libx264 (software)"); empty without a session.
  std::string backendName() const;

  // Whether the platform's low-latency rate control suits this size: both
  // sides at least 1, the smaller at most 1080 and the larger at most 1920.
  static bool recommendsLowLatencyRateControl(std::int64_t width, std::int64_t height);
  // The capability document a device offered as host declares to receivers,
  // from the stored codec probe (declaredHostCapabilities).
  static platform::Json declaredCapabilities(bool captureAvailable, const ZYLDeviceCodecProfile& profile,
                                             std::optional<ZYLVideoEncoderCodec> codec);
  // Seconds from submitting one black key frame to its output, on an H.264
  // encoder made as the probes make it; blocks up to 2 s. Throws
  // ZYLAppleHostError: the construction's errors, or mediaUnavailable when
  // the frame cannot be made or no output comes in time.
  static double firstFrameLatency(std::int64_t width, std::int64_t height, std::int64_t framesPerSecond,
                                  std::int64_t bitrateMbps,
                                  codec::EncodeSessionFactory sessions = codec::libavEncodeSessionFactory());

 private:
  // What the session's answers reach while the encoder takes them.
  struct CallbackLink {
    std::atomic<ZYLVideoEncoder*> encoder;
  };

  std::unique_ptr<codec::VideoEncodeSession> makeSession();
  void applyProperties(codec::VideoEncodeSession& session, std::vector<std::string>& refused) const;
  std::int32_t submit(const platform::PixelBuffer& picture, const ZYLVideoSample& sample, bool keyFrame);
  void callback(std::int32_t status, const codec::EncodedSample* sample);
  void emit(const codec::EncodedSample& sample);
  std::optional<std::vector<std::uint8_t>> annexB(const codec::EncodedSample& sample, bool keyFrame);
  std::optional<platform::PixelBuffer> targetBuffer();

  const ZYLVideoEncoderConfiguration configuration_;
  const Output output_;
  const Failure failure_;
  const ForceKeyFrame shouldForceKeyFrame_;
  const codec::EncodeSessionFactory sessions_;
  const ZYLCompressionProperties compressionProperties_;
  std::vector<std::string> unavailableProperties_;
  bool usesHardwareEncoder_ = false;
  std::unique_ptr<codec::VideoEncodeSession> session_;
  std::shared_ptr<CallbackLink> link_;
  std::unique_ptr<FrameFitter> fitter_;
  std::optional<platform::PixelBufferPool> pool_;
  // Written on the worker by key frames, emptied by the owner's recovery.
  std::mutex parameterSetsLock_;
  std::vector<std::uint8_t> parameterSets_;
};

}  // namespace zyl::core
