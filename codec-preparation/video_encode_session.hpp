#pragma once
// The compression session the host's hardware video encoder drives: libx264
// and libx265 through libavcodec standing in for the platform encoder. This
// build counts that path as its hardware encoder (a session with hardware
// acceleration enabled reports it as used), while backendName() names the
// real software encoder so that diagnostics do not mislead.
//
// A session is configured property by property, like the platform's, and
// opens its encoder when asked to prepare (or at the first frame). Frames are
// encoded on the session's own worker thread; each accepted frame gets
// exactly one answer through its FrameOutput, on that thread: status 0 with
// the encoded sample, or a failure status without one (dropped, failed,
// invalidated). Property setters, encodeFrame, completeFrames and invalidate
// may be called from any thread; a rate change reaches the encoder before
// the next frame. Statuses: 0, the negative numbers below, or AVERROR values.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::codec {

enum class EncodeCodec { h264, hevc };

// Status numbers the host's probes and errors read (the platform encoder's).
inline constexpr std::int32_t kEncodePropertyNotSupported = -12900;
inline constexpr std::int32_t kEncodeParameterError = -12902;
inline constexpr std::int32_t kEncodeInvalidSession = -12903;
inline constexpr std::int32_t kEncodeNoEncoder = -12908;
// A frame refused because the session already holds its limit of frames.
inline constexpr std::int32_t kEncodeQueueFull = -12915;
// A frame the encoder took but never returned a picture for.
inline constexpr std::int32_t kEncodeFrameDropped = -12916;

// The tuning properties the session implements, by name.
inline constexpr std::string_view kPropertyRealTime = "RealTime";
inline constexpr std::string_view kPropertyAllowFrameReordering = "AllowFrameReordering";
inline constexpr std::string_view kPropertyMaxFrameDelayCount = "MaxFrameDelayCount";
inline constexpr std::string_view kPropertyDataRateLimits = "DataRateLimits";
inline constexpr std::string_view kPropertyQuality = "Quality";
inline constexpr std::string_view kPropertyPrioritizeEncodingSpeedOverQuality = "PrioritizeEncodingSpeedOverQuality";

// Profile levels a session may offer.
inline constexpr std::string_view kProfileH264Baseline = "H264_Baseline_AutoLevel";
inline constexpr std::string_view kProfileH264Main = "H264_Main_AutoLevel";
inline constexpr std::string_view kProfileH264High = "H264_High_AutoLevel";
// High without B-frames, whatever frame reordering allows.
inline constexpr std::string_view kProfileH264ConstrainedHigh = "H264_ConstrainedHigh_AutoLevel";
inline constexpr std::string_view kProfileH264High444 = "H264_High444_AutoLevel";
inline constexpr std::string_view kProfileHEVCMain = "HEVC_Main_AutoLevel";
inline constexpr std::string_view kProfileHEVCMain10 = "HEVC_Main10_AutoLevel";

// Whether the encoder may, or must, run on hardware, and on which GPU.
struct EncoderHardwareChoice {
  bool enableHardwareAcceleration = true;
  bool requireHardwareAcceleration = false;
  std::optional<std::uint64_t> requiredGPURegistryID;
};

struct EncodeSessionSettings {
  EncodeCodec codec = EncodeCodec::h264;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The format of the frames that will be submitted; none means '420v'.
  // 'BGRA' is converted to the encoder's YUV format (BT.709): 4:4:4 under
  // the High 4:4:4 profile, else 4:2:0.
  std::optional<platform::FourCC> pixelFormat;
  EncoderHardwareChoice hardwareChoice;
  // The range of the encoded stream when the frames are 'BGRA'; YUV frames
  // keep the range of their format.
  bool fullRange = false;
  // The platform's low-latency rate control: the encoder's zero-latency
  // tuning and a rate buffer of one frame, so that no frame is much larger
  // than its share of the average bit rate.
  bool lowLatencyRateControl = false;
};

// The parameter sets of the encoded stream: SPS, PPS for H.264; VPS, SPS, PPS
// for HEVC; each without start code or length.
struct EncodedFormatDescription {
  EncodeCodec codec = EncodeCodec::h264;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::vector<std::uint8_t>> parameterSets;
};

struct EncodedSample {
  std::shared_ptr<const EncodedFormatDescription> format;
  // NAL units, each behind its length as a 4-byte big-endian number.
  std::vector<std::uint8_t> data;
  platform::MediaTime presentationTime;
  // Not a sync sample (not a key frame).
  bool notSync = false;
};

// H.273 code points of the stream's colour description.
struct EncodeColorDescription {
  int primaries = 0;
  int transfer = 0;
  int matrix = 0;
};

class VideoEncodeSession {
 public:
  using FrameOutput = std::function<void(std::int32_t status, const EncodedSample* sample)>;

  virtual ~VideoEncodeSession() = default;

  // Names of the tuning properties (kProperty*) the session supports.
  virtual std::set<std::string, std::less<>> supportedPropertyKeys() const = 0;
  // The profile levels the session offers, in its order.
  virtual std::vector<std::string> supportedProfileLevels() const = 0;

  virtual std::int32_t setRealTime(bool realTime) = 0;
  virtual std::int32_t setAllowFrameReordering(bool allow) = 0;
  virtual std::int32_t setProfileLevel(std::string_view profileLevel) = 0;
  virtual std::int32_t setColorDescription(EncodeColorDescription color) = 0;
  virtual std::int32_t setExpectedFrameRate(double framesPerSecond) = 0;
  virtual std::int32_t setMaxFrameDelayCount(int frames) = 0;
  virtual std::int32_t setQuality(double quality) = 0;
  virtual std::int32_t setPrioritizeEncodingSpeedOverQuality(bool prioritize) = 0;
  virtual std::int32_t setMaxKeyFrameInterval(int frames, double seconds) = 0;
  virtual std::int32_t setAverageBitRate(std::int64_t bitsPerSecond) = 0;
  virtual std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) = 0;

  // Opens the encoder with the properties set so far.
  virtual std::int32_t prepareToEncodeFrames() = 0;
  // Whether the session runs on the hardware path; none when unknown.
  virtual std::optional<bool> usingHardwareAcceleratedEncoder() const = 0;
  // The GPU the session encodes on; none when it cannot say.
  virtual std::optional<std::uint64_t> usingGPURegistryID() const = 0;
  // The encoder that really runs, for people: "libx264 (software)".
  virtual std::string backendName() const = 0;

  // Queues one frame. 0: `done` will be called once; otherwise `done` is
  // never called.
  virtual std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation,
                                   bool forceKeyFrame, FrameOutput done) = 0;
  // Returns once every frame submitted so far has had its answer. Frames the
  // encoder still held are flushed; the next frame starts a new stream with
  // a key frame.
  virtual void completeFrames() = 0;
  // Ends the session: frames not yet answered are answered with
  // kEncodeInvalidSession, later frames are refused. Safe to call from a
  // FrameOutput (it then does not wait for the worker).
  virtual void invalidate() = 0;
};

// Creates a session or throws EncodeSessionError.
using EncodeSessionFactory = std::function<std::unique_ptr<VideoEncodeSession>(const EncodeSessionSettings&)>;

class EncodeSessionError : public std::exception {
 public:
  explicit EncodeSessionError(std::int32_t status) : status_(status) {}
  std::int32_t status() const { return status_; }
  const char* what() const noexcept override { return "encode session unavailable"; }

 private:
  std::int32_t status_;
};

// Sessions over libavcodec: "libx264" for H.264, "libx265" for HEVC.
EncodeSessionFactory libavEncodeSessionFactory();

}  // namespace zyl::codec
