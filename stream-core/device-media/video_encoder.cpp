/*
 * Turns captured images into Annex-B access units through an encode session that it configures
 * once and rebuilds when the session turns invalid. compressionProperties derives the settings
 * from the configuration, and makeSession applies them and checks what was refused, both at
 * construction and during recovery in encode. A frame passes from encode through an optional fit
 * to submit; the session's answer comes back through a shared link to callback, emit and annexB,
 * and ends in output_. The link is what separates the session from the encoder: invalidate drains
 * the session first, then clears the link, so that finished frames still get out.
 * firstFrameLatency runs this whole path once to time it.
 */
#include "stream-core/device-media/video_encoder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <string_view>

#include "stream-core/device-media/annexb_access_unit.hpp"
#include "stream-core/device-services/declared_host_capabilities.hpp"
#include "stream-core/device-media/host_video_log.hpp"
#include "stream-core/device-media/impl/frame_fitter.hpp"

namespace zyl::core {
namespace {

// Property keys by their text, as refusals name them.
constexpr std::string_view kKeyProfileLevel = "ProfileLevel";
constexpr std::string_view kKeyExpectedFrameRate = "ExpectedFrameRate";
constexpr std::string_view kKeyAverageBitRate = "AverageBitRate";
constexpr std::string_view kKeyMaxKeyFrameInterval = "MaxKeyFrameInterval";
constexpr std::string_view kKeyYCbCrMatrix = "YCbCrMatrix";
constexpr std::string_view kInspectedPropertiesChanged = "Inspected encoder properties changed";
// H.273 code point of ITU-R BT.709.
constexpr int kBT709 = 1;
constexpr auto kFirstFrameWait = std::chrono::milliseconds(2000);

codec::EncodeCodec sessionCodec(ZYLVideoEncoderCodec codec) {
  return codec == ZYLVideoEncoderCodec::hevc ? codec::EncodeCodec::hevc : codec::EncodeCodec::h264;
}

// Saturates where a plain cast would change the value: 3,000,000,000 gives 2,147,483,647.
int clampedInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Seconds × 1,000,000, truncated; negative and invalid times give 0.
std::uint64_t timestampMicros(platform::MediaTime time) {
  // This test also keeps negative values away from the unsigned result. The product below needs
  // 128 bits, because value × 1,000,000 leaves the 64-bit range once value passes about 9.2e12,
  // some 2.5 hours at a nanosecond timescale. Example: 1/30 s gives 33,333.
  if (!time.isValid() || time.value <= 0) return 0;
  return static_cast<std::uint64_t>(static_cast<__int128>(time.value) * 1'000'000 / time.timescale);
}

// The "HardwareEncode" interval's identifier: the presentation time in
// microseconds plus 1.
std::uint64_t frameIdentifier(platform::MediaTime time) {
  // encode begins the interval and emit ends it on another thread; both compute the identifier
  // from the presentation time, so nothing has to be carried along, but the two must keep using
  // this one formula. A frame at time 0 gets 1.
  return static_cast<std::uint64_t>(time.roundedMicroseconds()) + 1;
}

// The properties a session can do without. Refusal of a key not listed here makes applyProperties
// throw, so adding a key turns a hard failure into an entry in unavailableProperties.
bool refusalMayBeRecorded(std::string_view key) {
  return key == codec::kPropertyMaxFrameDelayCount || key == codec::kPropertyPrioritizeEncodingSpeedOverQuality ||
         key == codec::kPropertyDataRateLimits;
}

// Ends a partly made session when its making fails.
class InvalidateUnlessKept {
 public:
  explicit InvalidateUnlessKept(codec::VideoEncodeSession& session) : session_(&session) {}
  ~InvalidateUnlessKept() {
    if (session_ != nullptr) session_->invalidate();
  }
  InvalidateUnlessKept(const InvalidateUnlessKept&) = delete;
  InvalidateUnlessKept& operator=(const InvalidateUnlessKept&) = delete;
  void keep() { session_ = nullptr; }

 private:
  codec::VideoEncodeSession* session_;
};

}  // namespace

ZYLCompressionProperties compressionProperties(const ZYLVideoEncoderConfiguration& configuration) {
  ZYLCompressionProperties properties;
  properties.realTime = true;
  properties.allowFrameReordering = false;
  // The order decides: HEVC ignores both H.264 switches, and low-latency rate control wins over
  // mainProfile.
  if (configuration.codec == ZYLVideoEncoderCodec::hevc)
    properties.profileLevel = codec::kProfileHEVCMain;
  else if (configuration.lowLatencyRateControl)
    properties.profileLevel = codec::kProfileH264ConstrainedHigh;
  else if (configuration.mainProfile)
    properties.profileLevel = codec::kProfileH264Main;
  else
    properties.profileLevel = codec::kProfileH264Baseline;
  properties.expectedFrameRate = static_cast<double>(configuration.framesPerSecond);
  const std::int64_t bitRate = std::max<std::int64_t>(configuration.bitrate, 1);
  properties.averageBitRate = bitRate;
  // Eight frame times in seconds, with a rate below 1 counted as 1. The factor 0.125 turns bits
  // into bytes: 60 fps at 8,000,000 bit/s gives a window of 0.1333 s and 133,333 bytes. Very low
  // rates truncate to 0 and are raised to 1.
  const double window = 8.0 / static_cast<double>(std::max<std::int64_t>(configuration.framesPerSecond, 1));
  const double bytes = std::trunc(window * static_cast<double>(bitRate) * 0.125);
  properties.dataRateLimitBytes = std::max<std::int64_t>(static_cast<std::int64_t>(bytes), 1);
  properties.dataRateLimitSeconds = window;
  // As many frames as one second holds, so at a steady rate a key frame comes at least once a
  // second. The limit in seconds below is 1.0 for a positive rate; for a rate of 0 both are 0, and
  // applyProperties then sets neither.
  properties.maxKeyFrameInterval = clampedInt(configuration.framesPerSecond);
  properties.maxKeyFrameIntervalSeconds =
      static_cast<double>(configuration.framesPerSecond) /
      static_cast<double>(std::max<std::int64_t>(configuration.framesPerSecond, 1));
  // With low-latency rate control both optionals stay empty, so these properties are never sent
  // and cannot appear among the refused ones.
  if (!configuration.lowLatencyRateControl) {
    properties.maxFrameDelayCount = clampedInt(std::max<std::int64_t>(configuration.maximumFrameDelayCount, 0));
    properties.prioritizeEncodingSpeedOverQuality = configuration.prioritizeEncodingSpeed;
  }
  return properties;
}

ZYLVideoEncoder::ZYLVideoEncoder(const ZYLVideoEncoderConfiguration& configuration, Output output, Failure failure,
                                 ForceKeyFrame forceKeyFrame, codec::EncodeSessionFactory sessions)
    : configuration_(configuration),
      output_(std::move(output)),
      failure_(std::move(failure)),
      shouldForceKeyFrame_(std::move(forceKeyFrame)),
      sessions_(std::move(sessions)),
      compressionProperties_(compressionProperties(configuration)),
      link_(std::make_shared<CallbackLink>()),
      fitter_(std::make_unique<FrameFitter>()) {
  link_->encoder.store(this);
  // Comes last because makeSession reads the members initialized above. If it throws, the
  // destructor does not run, so makeSession itself has to end a session it could not finish.
  session_ = makeSession();
}

ZYLVideoEncoder::~ZYLVideoEncoder() { invalidate(); }

// Appends refused optional keys in the order they are applied; makeSession sorts them. The first
// refusal that is not tolerated throws and leaves the session partly configured, for the caller's
// guard to end.
void ZYLVideoEncoder::applyProperties(codec::VideoEncodeSession& session, std::vector<std::string>& refused) const {
  const ZYLCompressionProperties& p = compressionProperties_;
  const auto apply = [&](std::string_view key, std::int32_t status) {
    if (status == 0) return;
    // Even an optional key is tolerated only with the "not supported" status; any other error from
    // it throws like a required one.
    if (status == codec::kEncodePropertyNotSupported && refusalMayBeRecorded(key)) {
      refused.emplace_back(key);
      return;
    }
    throw ZYLAppleHostError::encoderPropertyUnavailable(std::string(key), status);
  };
  apply(codec::kPropertyRealTime, session.setRealTime(p.realTime));
  apply(codec::kPropertyAllowFrameReordering, session.setAllowFrameReordering(p.allowFrameReordering));
  apply(kKeyProfileLevel, session.setProfileLevel(p.profileLevel));
  // The platform reads 0 as "no hint" and "no limit"; the session has no such value.
  if (p.expectedFrameRate > 0) apply(kKeyExpectedFrameRate, session.setExpectedFrameRate(p.expectedFrameRate));
  apply(kKeyAverageBitRate, session.setAverageBitRate(p.averageBitRate));
  apply(codec::kPropertyDataRateLimits, session.setDataRateLimits(p.dataRateLimitBytes, p.dataRateLimitSeconds));
  if (p.maxKeyFrameInterval > 0)
    apply(kKeyMaxKeyFrameInterval, session.setMaxKeyFrameInterval(p.maxKeyFrameInterval, p.maxKeyFrameIntervalSeconds));
  // One call sets three values, so a refusal of any of them is reported under this single key.
  apply(kKeyYCbCrMatrix, session.setColorDescription({kBT709, kBT709, kBT709}));
  // Tests whether a value is present, not what it is: a delay count of 0 is still sent, and so is
  // a false for the speed preference below.
  if (p.maxFrameDelayCount)
    apply(codec::kPropertyMaxFrameDelayCount, session.setMaxFrameDelayCount(*p.maxFrameDelayCount));
  if (p.prioritizeEncodingSpeedOverQuality)
    apply(codec::kPropertyPrioritizeEncodingSpeedOverQuality,
          session.setPrioritizeEncodingSpeedOverQuality(*p.prioritizeEncodingSpeedOverQuality));
}

// Returns a session that is configured, prepared and accepted, or throws. It does not touch
// session_, so a failed rebuild in encode leaves that pointer empty.
std::unique_ptr<codec::VideoEncodeSession> ZYLVideoEncoder::makeSession() {
  const auto inInt32 = [](std::int64_t side) {
    return side >= std::numeric_limits<std::int32_t>::min() && side <= std::numeric_limits<std::int32_t>::max();
  };
  // Has to precede the narrowing casts below, which would turn a width of 3,000,000,000 into a
  // negative number. Zero and negative sides pass this check and are left to the session factory.
  if (!inInt32(configuration_.width) || !inInt32(configuration_.height))
    throw ZYLAppleHostError::encoderUnavailable(codec::kEncodeParameterError);
  codec::EncodeSessionSettings settings;
  settings.codec = sessionCodec(configuration_.codec);
  settings.width = static_cast<std::int32_t>(configuration_.width);
  settings.height = static_cast<std::int32_t>(configuration_.height);
  if (!configuration_.lowLatencyRateControl) settings.pixelFormat = platform::kPixelFormatBGRA;
  settings.hardwareChoice.enableHardwareAcceleration = true;
  settings.hardwareChoice.requireHardwareAcceleration = true;
  settings.lowLatencyRateControl = configuration_.lowLatencyRateControl;

  std::unique_ptr<codec::VideoEncodeSession> session;
  try {
    session = sessions_(settings);
  } catch (const codec::EncodeSessionError& error) {
    throw ZYLAppleHostError::encoderUnavailable(error.status());
  }
  if (!session) throw ZYLAppleHostError::encoderUnavailable(codec::kEncodeNoEncoder);
  // Declared after session, so on a throw it is destroyed first and invalidates an object that
  // still exists.
  InvalidateUnlessKept guard(*session);

  std::vector<std::string> refused;
  applyProperties(*session, refused);
  if (const std::int32_t prepared = session->prepareToEncodeFrames(); prepared != 0)
    throw ZYLAppleHostError::encoderUnavailable(prepared);
  std::sort(refused.begin(), refused.end());
  // No list means no check, while an empty list demands that nothing was refused. Both sides are
  // sorted, so order does not matter: expecting only DataRateLimits fails if MaxFrameDelayCount
  // was refused as well.
  if (configuration_.expectedUnavailableProperties) {
    std::vector<std::string> expected = *configuration_.expectedUnavailableProperties;
    std::sort(expected.begin(), expected.end());
    if (expected != refused)
      throw ZYLAppleHostError::encoderPropertyUnavailable(std::string(kInspectedPropertiesChanged),
                                                          codec::kEncodePropertyNotSupported);
  }
  unavailableProperties_ = std::move(refused);
  // Any answer but true rejects the session. A low-latency session is not asked; for it the flag
  // set below rests on the hardware requirement in the settings.
  if (!configuration_.lowLatencyRateControl && session->usingHardwareAcceleratedEncoder() != true) {
    usesHardwareEncoder_ = false;
    throw ZYLAppleHostError::encoderUnavailable(kEncodeNoHardwareEncoder);
  }
  usesHardwareEncoder_ = true;
  // From here the caller owns the session; without this call the guard would invalidate it on
  // return.
  guard.keep();
  return session;
}

// The pool is made on first need, so a stream whose images already fit never allocates one. If
// making it throws, pool_ stays empty and the next frame tries again; encode skips the current
// frame.
std::optional<platform::PixelBuffer> ZYLVideoEncoder::targetBuffer() {
  try {
    if (!pool_)
      pool_.emplace(platform::kPixelFormatBGRA, static_cast<int>(configuration_.width),
                    static_cast<int>(configuration_.height));
    return pool_->make();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::int32_t ZYLVideoEncoder::encode(const ZYLVideoSample& sample, ZYLImageOrientation orientation,
                                     const std::optional<ZYLImageRect>& sourceRect, bool forceKeyFrame) {
  // Also the answer to every frame after a failed recovery. failure_ is not called here, so it
  // hears of the lost session once, from the frame that hit it.
  if (!session_) return codec::kEncodeInvalidSession;
  if (!sample.image || !*sample.image) return 0;
  const platform::PixelBuffer& image = *sample.image;

  const std::uint64_t transform = host_video::freshIdentifier();
  host_video::beginInterval("Transform", transform);
  const std::optional<FrameCrop> crop = frameCrop(image.width(), image.height(), sourceRect);
  if (!crop) {
    host_video::endInterval("Transform", transform);
    return 0;
  }
  platform::PixelBuffer picture;
  // An upright, uncropped image of the stream's size goes to the session as it is, without fitter
  // or pool. A 1080×1920 image for a 1920×1080 stream takes the other branch.
  if (orientation == kImageOrientationUp && crop->whole && image.width() == configuration_.width &&
      image.height() == configuration_.height) {
    picture = image;
  } else {
    std::optional<platform::PixelBuffer> target = targetBuffer();
    if (!target || !fitter_->render(image, crop->pixels, orientation, *target)) {
      host_video::endInterval("Transform", transform);
      return 0;
    }
    picture = std::move(*target);
  }
  host_video::endInterval("Transform", transform);

  const std::uint64_t frame = frameIdentifier(sample.presentation);
  host_video::beginInterval("HardwareEncode", frame);
  // When the caller already forces a key frame, the callback is not asked.
  const bool keyFrame = forceKeyFrame || (shouldForceKeyFrame_ && shouldForceKeyFrame_());
  std::int32_t status = submit(picture, sample, keyFrame);
  // Recovery is tried once per frame: a second invalid status from the retry is reported like any
  // other failure. The old session is invalidated without waiting for its frames in flight.
  if (status == codec::kEncodeInvalidSession) {
    session_->invalidate();
    session_.reset();
    try {
      session_ = makeSession();
    } catch (const ZYLAppleHostError& error) {
      // Errors of another kind, such as a changed set of refused properties, are reported as the
      // missing hardware encoder.
      status = error.kind() == ZYLAppleHostError::Case::encoderUnavailable ? error.status() : kEncodeNoHardwareEncoder;
    }
    if (session_) {
      {
        std::lock_guard lock(parameterSetsLock_);
        parameterSets_.clear();
      }
      // Forced, because a new session has no earlier frame that a delta frame could refer to.
      status = submit(picture, sample, true);
    }
  }
  if (status == 0) return 0;  // "HardwareEncode" ends when the frame is emitted
  host_video::endInterval("HardwareEncode", frame, status);
  if (failure_) failure_(status);
  return status;
}

std::int32_t ZYLVideoEncoder::submit(const platform::PixelBuffer& picture, const ZYLVideoSample& sample, bool keyFrame) {
  // The lambda holds the link by shared ownership and never the encoder itself, so an answer that
  // arrives after invalidate finds a null pointer and is dropped.
  return session_->encodeFrame(picture, sample.presentation, keyFrame,
                               [link = link_](std::int32_t status, const codec::EncodedSample* encoded) {
                                 if (ZYLVideoEncoder* encoder = link->encoder.load(std::memory_order_acquire))
                                   encoder->callback(status, encoded);
                               });
}

// Errors that arrive here, after a successful submission, are only logged; failure_ hears only of
// failures during encode. A dropped frame is tested first so that it is not logged as a failure.
void ZYLVideoEncoder::callback(std::int32_t status, const codec::EncodedSample* sample) {
  if (status == codec::kEncodeFrameDropped) {
    host_video::event("EncodeFrameDrop");
    return;
  }
  if (status != 0) {
    host_video::event("EncodeCallbackFailure", status);
    return;
  }
  if (sample != nullptr) emit(*sample);
}

void ZYLVideoEncoder::emit(const codec::EncodedSample& sample) {
  host_video::endInterval("HardwareEncode", frameIdentifier(sample.presentationTime));
  const bool keyFrame = !sample.notSync;
  const std::uint64_t conversion = host_video::freshIdentifier();
  host_video::beginInterval("AnnexB", conversion);
  std::optional<std::vector<std::uint8_t>> bytes = annexB(sample, keyFrame);
  host_video::endInterval("AnnexB", conversion);
  if (!bytes) return;
  // output_ is called without a test for emptiness, unlike the two optional callbacks, so the
  // constructor must be given a callable one.
  output_(std::move(*bytes), timestampMicros(sample.presentationTime), keyFrame);
}

std::optional<std::vector<std::uint8_t>> ZYLVideoEncoder::annexB(const codec::EncodedSample& sample, bool keyFrame) {
  if (!keyFrame) return annexBAccessUnit({}, sample.data);
  // Read from each key frame's own format, so the sets follow a rebuilt session by themselves. If
  // they cannot be read, the frame is not output.
  std::optional<std::vector<std::uint8_t>> sets = annexBParameterSets(sample.format.get(), configuration_.codec);
  if (!sets) return std::nullopt;
  {
    std::lock_guard lock(parameterSetsLock_);
    parameterSets_ = *sets;
  }
  return annexBAccessUnit(*sets, sample.data);
}

void ZYLVideoEncoder::invalidate() {
  // Must run while the link is still set; with the link cleared first, the frames completed here
  // would be lost. A second call finds no session and changes nothing, which lets the destructor
  // follow an explicit call.
  if (session_) session_->completeFrames();
  link_->encoder.store(nullptr, std::memory_order_release);
  if (!session_) return;
  session_->invalidate();
  session_.reset();
}

std::string ZYLVideoEncoder::backendName() const { return session_ ? session_->backendName() : std::string(); }

bool ZYLVideoEncoder::recommendsLowLatencyRateControl(std::int64_t width, std::int64_t height) {
  // Orientation does not matter: 1920×1080 and 1080×1920 pass, while 1440×1440 fails on the
  // smaller side and 2560×1080 on the larger.
  return width >= 1 && height >= 1 && std::min(width, height) <= 1080 && std::max(width, height) <= 1920;
}

platform::Json ZYLVideoEncoder::declaredCapabilities(bool captureAvailable, const ZYLDeviceCodecProfile& profile,
                                                    std::optional<ZYLVideoEncoderCodec> codec) {
  return declaredHostCapabilities(captureAvailable, profile, codec);
}

double ZYLVideoEncoder::firstFrameLatency(std::int64_t width, std::int64_t height, std::int64_t framesPerSecond,
                                          std::int64_t bitrateMbps, codec::EncodeSessionFactory sessions) {
  struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    bool output = false;
  };
  // Shared with the output lambda, so the mutex and condition live as long as either side can use
  // them.
  const auto signal = std::make_shared<Signal>();
  constexpr std::int64_t kMaximumMbps = std::numeric_limits<std::int64_t>::max() / 1'000'000;
  ZYLVideoEncoderConfiguration configuration;
  configuration.codec = ZYLVideoEncoderCodec::h264;
  configuration.width = width;
  configuration.height = height;
  configuration.framesPerSecond = framesPerSecond;
  // The upper bound keeps the multiplication within 64 bits; 0 or a negative rate counts as 1
  // Mbit/s.
  configuration.bitrate = std::clamp<std::int64_t>(bitrateMbps, 1, kMaximumMbps) * 1'000'000;
  configuration.mainProfile = false;
  configuration.maximumFrameDelayCount = 0;
  configuration.prioritizeEncodingSpeed = true;
  configuration.lowLatencyRateControl = recommendsLowLatencyRateControl(width, height);
  ZYLVideoEncoder encoder(
      configuration,
      [signal](std::vector<std::uint8_t>, std::uint64_t, bool) {
        std::lock_guard lock(signal->lock);
        signal->output = true;
        signal->changed.notify_all();
      },
      {}, {}, std::move(sessions));

  ZYLVideoSample sample;
  try {
    // Made at the stream's size, so encode passes it on without fitting and the measured time
    // holds no scaling.
    sample.image = platform::PixelBuffer::create(platform::kPixelFormatBGRA, clampedInt(width), clampedInt(height));
  } catch (const std::exception&) {
    throw ZYLAppleHostError::mediaUnavailable();
  }
  sample.presentation = {0, 1};
  sample.duration = {1, static_cast<std::int32_t>(std::clamp<std::int64_t>(framesPerSecond, 0, INT32_MAX))};

  // Starts after the encoder is built, so session setup is not part of the latency.
  const auto started = std::chrono::steady_clock::now();
  // The status is not looked at and no failure callback was given, so a failed submission shows up
  // only as the wait running out.
  encoder.encode(sample, kImageOrientationUp, std::nullopt, true);
  bool delivered;
  {
    std::unique_lock lock(signal->lock);
    // The predicate covers an output that arrived before the wait began, as well as spurious
    // wakeups.
    delivered = signal->changed.wait_for(lock, kFirstFrameWait, [&] { return signal->output; });
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  // Follows the time measurement, so draining the session is not counted. An output that arrives
  // only during this call does not change delivered, and the function still throws.
  encoder.invalidate();
  if (!delivered) throw ZYLAppleHostError::mediaUnavailable();
  return elapsed.count();
}

}  // namespace zyl::core
