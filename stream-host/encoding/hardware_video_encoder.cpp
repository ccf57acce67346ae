#include "stream-host/encoding/hardware_video_encoder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>

#include "platform/clock.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/encoding/h264_sequence_parameter_set.hpp"

namespace zyl::host {
namespace {

constexpr std::int64_t kMaximumBitsPerSecond = 100'000'000;
constexpr int kKeyFrameIntervalSeconds = 600;
constexpr int kProbeWidth = 128;
constexpr int kProbeHeight = 72;
constexpr auto kH264444ProbeLimit = std::chrono::seconds(2);
constexpr std::uint8_t kHighProfile = 100;
constexpr std::uint8_t kSequenceParameterSet = 7;
// H.273 code points of HDR10.
constexpr codec::EncodeColorDescription kHDR10Color{9, 16, 9};

codec::EncodeCodec codecTypeOf(StreamVideoCodec codec) {
  return codec == StreamVideoCodec::hevc ? codec::EncodeCodec::hevc : codec::EncodeCodec::h264;
}

const char* libraryName(codec::EncodeCodec codec) { return codec == codec::EncodeCodec::hevc ? "libx265" : "libx264"; }

std::string codecName(StreamVideoCodec codec) {
  switch (codec) {
    case StreamVideoCodec::h264:
      return "H.264";
    case StreamVideoCodec::hevc:
      return "HEVC";
    case StreamVideoCodec::automatic:
      return Tr("mac_codec_automatic");
  }
  return "H.264";
}

codec::EncoderHardwareChoice hardwareChoiceOf(StreamEncoderMode mode, std::optional<std::uint64_t> gpu) {
  return {mode != StreamEncoderMode::softwareOnly, mode == StreamEncoderMode::hardwareOnly, gpu};
}

std::uint64_t monotonicNanoseconds() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

void appendStartCode(std::vector<std::uint8_t>& out) { out.insert(out.end(), {0, 0, 0, 1}); }

}  // namespace

VideoEncoderTuningPolicy VideoEncoderTuningPolicy::of(StreamEncoderTuning tuning) {
  switch (tuning) {
    case StreamEncoderTuning::automatic:
      return {0, 8, std::nullopt, std::nullopt};
    case StreamEncoderTuning::lowestLatency:
      return {0, 4, std::nullopt, true};
    case StreamEncoderTuning::balanced:
      return {1, 8, std::nullopt, std::nullopt};
    case StreamEncoderTuning::quality:
      return {2, 16, 0.75, false};
  }
  return {};
}

DataRateLimit dataRateLimit(std::int64_t bitsPerSecond, int rateWindowFrames, int fps) {
  const double window = static_cast<double>(rateWindowFrames) / std::max(1, fps);
  const double bytes = std::floor(static_cast<double>(bitsPerSecond) / 8.0 * window);
  return {std::max<std::int64_t>(1, static_cast<std::int64_t>(bytes)), window};
}

platform::DomainFailure HardwareVideoEncoder::encoderError(std::string text) {
  return platform::DomainFailure({kVideoToolboxErrorDomain, kChroma444ErrorCode, std::move(text)});
}

HardwareVideoEncoder::HardwareVideoEncoder(Settings settings) : HardwareVideoEncoder(std::move(settings), Platform{}) {}

HardwareVideoEncoder::HardwareVideoEncoder(Settings settings, Platform platform)
    : output_(std::move(settings.output)),
      fps_(settings.fps),
      codecType_(codecTypeOf(settings.codec)),
      h264High_(settings.h264High),
      dynamicRange_(settings.dynamicRange),
      chromaSampling_(settings.chromaSampling),
      colorRange_(settings.colorRange),
      tuningPolicy_(VideoEncoderTuningPolicy::of(settings.tuning)),
      onEncodeLatency_(std::move(settings.onEncodeLatency)),
      backendName_(std::string("FFmpeg ") + libraryName(codecTypeOf(settings.codec)) + " software") {
  const bool hdr = settings.dynamicRange == StreamDynamicRange::hdr;
  const bool full = settings.colorRange == StreamColorRange::full;

  // 4:4:4 only where it was proven to work.
  if (settings.chromaSampling == StreamChromaSampling::yuv444) {
    if (settings.codec != StreamVideoCodec::h264 || hdr) throw encoderError(Tr("mac_error_444_h264_sdr"));
    const bool verified = platform.h264444 ? platform.h264444(settings.encoderMode, settings.colorRange)
                                           : RuntimeVideoCapabilities::h264444(settings.encoderMode, settings.colorRange);
    if (!verified) throw encoderError(Tr("mac_error_444_encoder"));
  }
  const platform::FourCC format = settings.inputPixelFormat.value_or(
      pixelFormat(settings.chromaSampling, settings.colorRange, settings.dynamicRange));

  std::shared_ptr<codec::VideoEncodeSession> session;
  try {
    session = platform.sessions(codec::EncodeSessionSettings{
        codecType_, settings.width, settings.height, format,
        hardwareChoiceOf(settings.encoderMode, settings.gpuRegistryID), full});
  } catch (const codec::EncodeSessionError& failure) {
    throw platform::DomainFailure({kVideoToolboxErrorDomain, failure.status(),
                                   "Encoder " + codecName(settings.codec) + " " + title(settings.encoderMode) +
                                       " tidak tersedia"});
  }
  if (!session) throw platform::DomainFailure({kVideoToolboxErrorDomain, codec::kEncodeNoEncoder,
                                               "Encoder " + codecName(settings.codec) + " " +
                                                   title(settings.encoderMode) + " tidak tersedia"});

  const auto keys = supportedPropertyKeys(*session);
  capabilitySummary_ = capabilitySummary(keys);
  validationMask_ = kValidationSessionCreated | kValidationPrepared;

  const std::int32_t realTime = session->setRealTime(true);
  const std::int32_t reordering = session->setAllowFrameReordering(false);

  std::string profile;
  if (codecType_ == codec::EncodeCodec::hevc) {
    profile = hdr ? codec::kProfileHEVCMain10 : codec::kProfileHEVCMain;
  } else if (settings.chromaSampling == StreamChromaSampling::yuv444) {
    const auto high444 = high444Profile(*session);
    if (!high444) throw encoderError(Tr("mac_error_444_profile"));
    profile = *high444;
  } else {
    profile = settings.h264High ? codec::kProfileH264High : codec::kProfileH264Main;
  }
  if (session->setProfileLevel(profile) == 0) validationMask_ |= kValidationProfileLevel;

  if (hdr) session->setColorDescription(kHDR10Color);

  session->setExpectedFrameRate(settings.fps);
  const std::int32_t delay = session->setMaxFrameDelayCount(tuningPolicy_.maximumFrameDelay);
  if (realTime == 0 && reordering == 0 && (delay == 0 || delay == codec::kEncodePropertyNotSupported))
    validationMask_ |= kValidationRealTime;
  if (tuningPolicy_.quality && keys.contains(codec::kPropertyQuality)) session->setQuality(*tuningPolicy_.quality);
  if (tuningPolicy_.prioritizesSpeed && keys.contains(codec::kPropertyPrioritizeEncodingSpeedOverQuality))
    session->setPrioritizeEncodingSpeedOverQuality(*tuningPolicy_.prioritizesSpeed);
  appliedTuningSummary_ = title(settings.tuning) + ": delay " + std::to_string(tuningPolicy_.maximumFrameDelay) +
                          ", VBV " + std::to_string(tuningPolicy_.rateWindowFrames) + " frames";

  session->setMaxKeyFrameInterval(settings.fps * kKeyFrameIntervalSeconds, kKeyFrameIntervalSeconds);
  {
    std::lock_guard lock(sessionLock_);
    session_ = session;
  }
  applyRateControl(static_cast<std::int64_t>(std::max(1, settings.bitrateMbps)) * 1'000'000);
  if (session->prepareToEncodeFrames() != 0) validationMask_ &= ~kValidationPrepared;

  // The platform codec layer is this build's hardware path; the backend name
  // still says which software encoder does the work.
  if (const std::optional<bool> hardware = session->usingHardwareAcceleratedEncoder()) {
    hardwareAccelerated_ = *hardware;
    const bool placed = !settings.gpuRegistryID ||
                        (*hardware && session->usingGPURegistryID() == settings.gpuRegistryID);
    if (placed) validationMask_ |= kValidationPlacement;
  }
}

HardwareVideoEncoder::~HardwareVideoEncoder() { invalidate(); }

std::shared_ptr<codec::VideoEncodeSession> HardwareVideoEncoder::currentSession() const {
  std::lock_guard lock(sessionLock_);
  return session_;
}

bool HardwareVideoEncoder::hasSession() const { return currentSession() != nullptr; }

std::int64_t HardwareVideoEncoder::frameNumber() const {
  std::lock_guard lock(timingLock_);
  return frameNumber_;
}

void HardwareVideoEncoder::invalidate() {
  std::shared_ptr<codec::VideoEncodeSession> session;
  {
    std::lock_guard lock(sessionLock_);
    session.swap(session_);
  }
  if (!session) return;
  session->completeFrames();
  session->invalidate();
}

void HardwareVideoEncoder::encode(const platform::PixelBuffer& picture, platform::MediaTime presentationTime,
                                  bool forceKeyFrame, Completion completion) {
  const auto session = currentSession();
  if (!session) {
    if (completion) completion();
    return;
  }
  const std::int64_t key = presentationTime.roundedMicroseconds();
  {
    // The frame counts as submitted before the session sees it: its answer
    // may come (and may drop this encoder) before encodeFrame returns.
    std::lock_guard lock(timingLock_);
    encodeStarted_[key] = monotonicNanoseconds();
    const std::size_t limit = fps_ <= 15 ? 32 : static_cast<std::size_t>(std::max(32, 2 * fps_));
    if (encodeStarted_.size() > limit) encodeStarted_.erase(encodeStarted_.begin());
    ++frameNumber_;
  }
  const std::int32_t status = session->encodeFrame(
      picture, presentationTime, forceKeyFrame,
      [this, completion](std::int32_t frameStatus, const codec::EncodedSample* sample) {
        if (frameStatus == 0 && sample != nullptr) didEncode(*sample);
        if (completion) completion();
      });
  if (status != 0 && completion) completion();
}

bool HardwareVideoEncoder::updateRates(std::int64_t bitsPerSecond, double framerate) {
  const auto session = currentSession();
  if (!session) return false;
  if (bitsPerSecond < 1 || bitsPerSecond > kMaximumBitsPerSecond) return false;
  if (!std::isfinite(framerate) || framerate <= 0 || framerate > fps_) return false;
  const bool rate = session->setExpectedFrameRate(framerate) == 0;
  const bool control = applyRateControl(bitsPerSecond);
  return rate && control;
}

bool HardwareVideoEncoder::applyRateControl(std::int64_t bitsPerSecond) {
  const auto session = currentSession();
  if (!session) return false;
  const bool average = session->setAverageBitRate(bitsPerSecond) == 0;
  const DataRateLimit limit = dataRateLimit(bitsPerSecond, tuningPolicy_.rateWindowFrames, fps_);
  const bool limits = session->setDataRateLimits(limit.bytes, limit.seconds) == 0;
  return average && limits;
}

std::optional<std::vector<std::uint8_t>> HardwareVideoEncoder::annexB(const codec::EncodedSample& sample,
                                                                      bool keyFrame) const {
  std::vector<std::uint8_t> out;
  if (keyFrame && sample.format) {
    const auto& sets = sample.format->parameterSets;
    if (codecType_ == codec::EncodeCodec::h264 && h264High_) {
      const bool high = !sets.empty() && sets.front().size() >= 4 &&
                        (sets.front()[0] & 0x1F) == kSequenceParameterSet && sets.front()[1] == kHighProfile;
      if (!high) return std::nullopt;
    }
    std::size_t total = 0;
    for (const auto& set : sets) total += 4 + set.size();
    out.reserve(total + sample.data.size());
    for (const auto& set : sets) {
      appendStartCode(out);
      out.insert(out.end(), set.begin(), set.end());
    }
  }
  const auto& data = sample.data;
  std::size_t position = 0;
  while (position + 4 <= data.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(data[position]) << 24 |
                                 static_cast<std::uint32_t>(data[position + 1]) << 16 |
                                 static_cast<std::uint32_t>(data[position + 2]) << 8 | data[position + 3];
    position += 4;
    if (length == 0 || length > data.size() - position) return std::nullopt;
    appendStartCode(out);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(position),
               data.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
  }
  return out;
}

void HardwareVideoEncoder::didEncode(const codec::EncodedSample& sample) {
  const bool keyFrame = !sample.notSync;
  std::optional<std::vector<std::uint8_t>> bytes = annexB(sample, keyFrame);
  if (!bytes) return;
  const std::int64_t key = sample.presentationTime.roundedMicroseconds();
  std::optional<std::uint64_t> started;
  {
    std::lock_guard lock(timingLock_);
    if (const auto found = encodeStarted_.find(key); found != encodeStarted_.end()) {
      started = found->second;
      encodeStarted_.erase(found);
    }
  }
  if (started && onEncodeLatency_)
    onEncodeLatency_(static_cast<double>(monotonicNanoseconds() - *started) / 1'000'000.0);
  // Last: the output may drop this encoder.
  if (output_) output_(std::move(*bytes), static_cast<std::uint64_t>(std::max<std::int64_t>(0, key)), keyFrame);
}

std::set<StreamEncoderTuning> HardwareVideoEncoder::supportedTunings(StreamVideoCodec codec,
                                                                     StreamEncoderMode encoderMode,
                                                                     const codec::EncodeSessionFactory& sessions) {
  std::set<StreamEncoderTuning> tunings{StreamEncoderTuning::automatic};
  std::unique_ptr<codec::VideoEncodeSession> session;
  try {
    session = sessions(
        {codecTypeOf(codec), kProbeWidth, kProbeHeight, std::nullopt, hardwareChoiceOf(encoderMode, std::nullopt)});
  } catch (const codec::EncodeSessionError&) {
    return tunings;
  }
  if (!session) return tunings;
  const auto keys = supportedPropertyKeys(*session);
  session->invalidate();
  if (keys.contains(codec::kPropertyMaxFrameDelayCount) && keys.contains(codec::kPropertyDataRateLimits)) {
    tunings.insert(StreamEncoderTuning::lowestLatency);
    tunings.insert(StreamEncoderTuning::balanced);
    if (keys.contains(codec::kPropertyQuality)) tunings.insert(StreamEncoderTuning::quality);
  }
  return tunings;
}

platform::FourCC HardwareVideoEncoder::pixelFormat(StreamChromaSampling chromaSampling, StreamColorRange colorRange,
                                                   StreamDynamicRange dynamicRange) {
  if (dynamicRange == StreamDynamicRange::hdr) return platform::kPixelFormatX420;
  const bool full = colorRange == StreamColorRange::full;
  if (chromaSampling == StreamChromaSampling::yuv444) return full ? platform::kPixelFormat444f : platform::kPixelFormat444v;
  return full ? platform::kPixelFormat420f : platform::kPixelFormat420v;
}

std::set<std::string, std::less<>> HardwareVideoEncoder::supportedPropertyKeys(const codec::VideoEncodeSession& session) {
  return session.supportedPropertyKeys();
}

std::string HardwareVideoEncoder::capabilitySummary(const std::set<std::string, std::less<>>& keys) {
  static constexpr std::string_view kTuningProperties[] = {
      codec::kPropertyRealTime, codec::kPropertyAllowFrameReordering, codec::kPropertyMaxFrameDelayCount,
      codec::kPropertyDataRateLimits, codec::kPropertyQuality, codec::kPropertyPrioritizeEncodingSpeedOverQuality};
  std::string summary;
  for (const std::string_view key : kTuningProperties) {
    if (!keys.contains(key)) continue;
    if (!summary.empty()) summary += ", ";
    summary += key;
  }
  return summary.empty() ? "No tuning properties reported" : summary;
}

std::optional<std::string> HardwareVideoEncoder::high444Profile(const codec::VideoEncodeSession& session) {
  for (const std::string& level : session.supportedProfileLevels()) {
    std::string lower(level);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("high444") != std::string::npos || lower.find("high_4_4") != std::string::npos) return level;
  }
  return std::nullopt;
}

bool HardwareVideoEncoder::performH264444Probe(StreamEncoderMode encoderMode, StreamColorRange colorRange,
                                               const codec::EncodeSessionFactory& sessions) {
  const bool full = colorRange == StreamColorRange::full;
  const platform::FourCC format = full ? platform::kPixelFormat444f : platform::kPixelFormat444v;
  std::unique_ptr<codec::VideoEncodeSession> session;
  try {
    session = sessions({codec::EncodeCodec::h264, kProbeWidth, kProbeHeight, format,
                        hardwareChoiceOf(encoderMode, std::nullopt)});
  } catch (const codec::EncodeSessionError&) {
    return false;
  }
  if (!session) return false;

  struct Result {
    std::mutex lock;
    std::condition_variable signalled;
    bool done = false;
    bool value = false;
  } result;
  const auto answer = [&] {
    const auto profile = high444Profile(*session);
    if (!profile || session->setProfileLevel(*profile) != 0) return false;
    session->setRealTime(true);
    session->setAllowFrameReordering(false);

    platform::PixelBuffer picture;
    try {
      picture = platform::PixelBuffer::create(format, kProbeWidth, kProbeHeight);
    } catch (const std::exception&) {
      return false;
    }
    for (int row = 0; row < picture.planeHeight(0); ++row)
      std::fill_n(picture.plane(0) + row * picture.stride(0), kProbeWidth, full ? 0 : 16);
    for (int row = 0; row < picture.planeHeight(1); ++row)
      std::fill_n(picture.plane(1) + row * picture.stride(1), picture.stride(1), 128);

    session->prepareToEncodeFrames();
    const std::int32_t status = session->encodeFrame(
        picture, platform::MediaTime{0, 60}, false,
        [&result](std::int32_t frameStatus, const codec::EncodedSample* sample) {
          std::lock_guard lock(result.lock);
          if (frameStatus == 0 && sample != nullptr && sample->format && !sample->format->parameterSets.empty())
            result.value = H264SequenceParameterSet::chromaFormatIDC(sample->format->parameterSets.front()) == 3U;
          result.done = true;
          result.signalled.notify_all();
        });
    if (status != 0) return false;
    std::unique_lock lock(result.lock);
    if (!result.signalled.wait_for(lock, kH264444ProbeLimit, [&] { return result.done; })) return false;
    return result.value;
  }();
  session->invalidate();  // no answer can arrive after this
  return answer;
}

}  // namespace zyl::host
