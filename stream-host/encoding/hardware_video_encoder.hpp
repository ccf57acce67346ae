#pragma once
// Turns captured pictures into H.264 or HEVC access units for a live stream,
// over one compression session of the platform codec layer (libx264 and
// libx265 through libavcodec; this build's hardware path). Tuned for latency:
// real time, no frame reordering, a frame delay of 0 to 2 frames by tuning,
// key frames only when asked (or every 600 s), and a data-rate ceiling over a
// window of a few frames. Output is Annex B: every NAL unit behind 00 00 00
// 01, the parameter sets in front of every key frame, with the presentation
// time in microseconds and a key-frame flag.
//
// encode() is called from one submitting queue at a time. The output, the
// latency callback and frame completions run on the session's thread.
// updateRates() and applyRateControl() may be called from any thread; they
// only set session properties. invalidate() (and destruction) may be called
// from the output callback.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"
#include "platform/domain_error.hpp"
#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

inline constexpr const char* kVideoToolboxErrorDomain = "ZYLVideoToolbox";
inline constexpr int kChroma444ErrorCode = 444;

// validationMask bits: how far the session's set-up went.
inline constexpr std::uint32_t kValidationSessionCreated = 0x01;
inline constexpr std::uint32_t kValidationProfileLevel = 0x04;
inline constexpr std::uint32_t kValidationRealTime = 0x08;
inline constexpr std::uint32_t kValidationPrepared = 0x10;
inline constexpr std::uint32_t kValidationPlacement = 0x20;

struct VideoEncoderTuningPolicy {
  int maximumFrameDelay = 0;
  int rateWindowFrames = 8;
  std::optional<double> quality;
  std::optional<bool> prioritizesSpeed;

  static VideoEncoderTuningPolicy of(StreamEncoderTuning tuning);
  friend bool operator==(const VideoEncoderTuningPolicy&, const VideoEncoderTuningPolicy&) = default;
};

// The data-rate ceiling for a bit rate: `bytes` over `seconds`.
struct DataRateLimit {
  std::int64_t bytes = 0;
  double seconds = 0;
};
// window = rateWindowFrames / max(1, fps); bytes = max(1, ⌊bps / 8 × window⌋).
DataRateLimit dataRateLimit(std::int64_t bitsPerSecond, int rateWindowFrames, int fps);

// Whether the device inspection saw a real H.264 4:4:4 encode for a mode and
// colour range.
using H264444Verification = std::function<bool(StreamEncoderMode, StreamColorRange)>;

class HardwareVideoEncoder {
 public:
  // Annex-B bytes, presentation time in microseconds, key frame.
  using Output = std::function<void(std::vector<std::uint8_t>, std::uint64_t, bool)>;
  using Completion = std::function<void()>;

  struct Settings {
    int width = 0;
    int height = 0;
    int fps = 60;
    int bitrateMbps = 20;
    // automatic is resolved by the caller; it encodes H.264.
    StreamVideoCodec codec = StreamVideoCodec::h264;
    StreamDynamicRange dynamicRange = StreamDynamicRange::sdr;
    StreamChromaSampling chromaSampling = StreamChromaSampling::yuv420;
    StreamColorRange colorRange = StreamColorRange::limited;
    // The format of the submitted pictures; none lets the encoder choose.
    std::optional<platform::FourCC> inputPixelFormat;
    StreamEncoderMode encoderMode = StreamEncoderMode::hardwarePreferred;
    StreamEncoderTuning tuning = StreamEncoderTuning::automatic;
    // Encode latency of each frame in milliseconds.
    std::function<void(double)> onEncodeLatency;
    // Require the encoder on this GPU.
    std::optional<std::uint64_t> gpuRegistryID;
    // H.264 High profile (else Main).
    bool h264High = false;
    Output output;
  };

  // What the encoder stands on; tests replace both.
  struct Platform {
    codec::EncodeSessionFactory sessions = codec::libavEncodeSessionFactory();
    // Empty: the stored device inspection answers.
    H264444Verification h264444;
  };

  // Creates and prepares the session. Throws platform::DomainFailure of
  // domain "ZYLVideoToolbox": code 444 for the 4:4:4 refusals, the session's
  // status when no session could be created.
  explicit HardwareVideoEncoder(Settings settings);
  HardwareVideoEncoder(Settings settings, Platform platform);
  ~HardwareVideoEncoder();
  HardwareVideoEncoder(const HardwareVideoEncoder&) = delete;
  HardwareVideoEncoder& operator=(const HardwareVideoEncoder&) = delete;

  // Submits one picture. `completion` runs once the frame was encoded (after
  // its output) or dropped; at once without a session or when the session
  // refuses the frame.
  void encode(const platform::PixelBuffer& picture, platform::MediaTime presentationTime, bool forceKeyFrame,
              Completion completion);

  // Expected frame rate and rate control of the running session. Refused
  // (false, nothing changed) without a session, for a bit rate outside
  // 1…100,000,000 or a frame rate that is not finite, above 0 and at most
  // fps. True when all three properties were accepted.
  bool updateRates(std::int64_t bitsPerSecond, double framerate);
  // Average bit rate and data-rate ceiling; true when both were accepted.
  bool applyRateControl(std::int64_t bitsPerSecond);

  // Completes every pending frame, invalidates the session and drops it.
  void invalidate();
  bool hasSession() const;

  std::uint32_t validationMask() const { return validationMask_; }
  bool hardwareAccelerated() const { return hardwareAccelerated_; }
  const std::string& backendName() const { return backendName_; }
  const std::string& capabilitySummary() const { return capabilitySummary_; }
  const std::string& appliedTuningSummary() const { return appliedTuningSummary_; }
  const VideoEncoderTuningPolicy& tuningPolicy() const { return tuningPolicy_; }
  std::int64_t frameNumber() const;

  static std::set<StreamEncoderTuning> supportedTunings(
      StreamVideoCodec codec, StreamEncoderMode encoderMode,
      const codec::EncodeSessionFactory& sessions = codec::libavEncodeSessionFactory());
  static platform::FourCC pixelFormat(StreamChromaSampling chromaSampling, StreamColorRange colorRange,
                                      StreamDynamicRange dynamicRange);
  static std::set<std::string, std::less<>> supportedPropertyKeys(const codec::VideoEncodeSession& session);
  // The tuning properties among `keys`, joined with ", "; "No tuning
  // properties reported" for none.
  static std::string capabilitySummary(const std::set<std::string, std::less<>>& keys);
  static std::optional<std::string> high444Profile(const codec::VideoEncodeSession& session);
  // Encodes one 128×72 4:4:4 frame with the High 4:4:4 profile; true only
  // when its SPS says chroma_format_idc 3. Blocks for up to 2 s.
  static bool performH264444Probe(StreamEncoderMode encoderMode, StreamColorRange colorRange,
                                  const codec::EncodeSessionFactory& sessions = codec::libavEncodeSessionFactory());
  // The encoder's error: domain "ZYLVideoToolbox", code 444, `text`.
  static platform::DomainFailure encoderError(std::string text);

 private:
  std::shared_ptr<codec::VideoEncodeSession> currentSession() const;
  void didEncode(const codec::EncodedSample& sample);
  std::optional<std::vector<std::uint8_t>> annexB(const codec::EncodedSample& sample, bool keyFrame) const;

  const Output output_;
  const int fps_;
  const codec::EncodeCodec codecType_;
  const bool h264High_;
  const StreamDynamicRange dynamicRange_;
  const StreamChromaSampling chromaSampling_;
  const StreamColorRange colorRange_;
  const VideoEncoderTuningPolicy tuningPolicy_;
  const std::function<void(double)> onEncodeLatency_;

  mutable std::mutex sessionLock_;
  std::shared_ptr<codec::VideoEncodeSession> session_;

  // Presentation time in µs → monotonic ns at submission; bounded, so that
  // frames the encoder drops cannot make it grow.
  mutable std::mutex timingLock_;
  std::map<std::int64_t, std::uint64_t> encodeStarted_;
  std::int64_t frameNumber_ = 0;  // under timingLock_

  std::string backendName_;
  std::uint32_t validationMask_ = 0;
  bool hardwareAccelerated_ = false;
  std::string capabilitySummary_ = "Encoder properties unavailable";
  std::string appliedTuningSummary_ = "Automatic";
};

}  // namespace zyl::host
