/*
 * Finds out whether an encoder or decoder can handle a profile by running three frames through it
 * and timing them. Both probes fill a cell that starts as unknown, turn away impossible profiles
 * before any codec is created, then open the codec, send one frame at a time and wait for each
 * result on a semaphore that the codec's callback releases. A cell becomes supported only after
 * the last frame and the cadence check; a failure on the way returns the cell with a reason. The
 * MediaEngineProbeRunner methods at the end forward to these functions.
 */
#include "stream-host/probes/codec_probes.hpp"

#include <charconv>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <string>

#include "codec-preparation/hardware_decoder_error.hpp"
#include "platform/clock.hpp"
#include "stream-host/codecs/codec_probe_output.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/probes/codec_probe_sample.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace zyl::host {
namespace {

// Applies to each frame anew, so three slow frames may take up to about 1.8 s before the cadence
// check judges them.
constexpr auto kFrameDeadline = std::chrono::milliseconds(600);
constexpr int kProbeFrames = 3;
// The encoder probe adds this bit itself once the timing has held; the other bits of its mask come
// from the encoder.
constexpr std::uint32_t kCadenceProven = 0x02;
// The six low bits, kCadenceProven among them. Only the decoder probe sets them together, after
// its last check.
constexpr std::uint32_t kAllValidated = 0x3F;
// These three statuses separate "unsupported" from "unknown": an initialization failure with
// another code leaves the question open.
constexpr int kNoEncoderStatus = -12908;
constexpr std::int32_t kUnsupportedFormatStatus = -12910;
constexpr std::int32_t kNoDecoderStatus = -12906;

constexpr const char* kInvalidProfile = "Invalid video profile";
constexpr const char* kNoAV1Encoding = "This ZYL output path does not implement AV1 encoding";
constexpr const char* kH264Needs8BitSDR = "The Host H.264 output path requires 8-bit SDR";
constexpr const char* kSmartEngineNeedsSDR8 = "ZYL Smart Engine requires SDR8 4:2:0";
constexpr const char* kBitDepthNotValidated = "Requested bit depth is not validated by the Host input path";
constexpr const char* kSurfaceFailed = "Probe surface allocation failed";
constexpr const char* kNoCompleteFrame = "No complete native frame within the probe deadline";
constexpr const char* kFPSNotValidated = "Requested realtime FPS was not validated";
constexpr const char* kEncoderAccepted = "Host initialization and startup frames accepted this profile";
constexpr const char* kNoSample = "No initialization sample for this exact profile";
constexpr const char* kRealTimeRefused = "Realtime mode was not accepted";
constexpr const char* kNoHardware = "Backend did not confirm hardware acceleration";
constexpr const char* kOtherGPU = "Backend did not confirm the requested GPU";
constexpr const char* kNoMatchingFrame = "Decoder did not produce a matching hardware frame";
constexpr const char* kIncomplete = "Probe did not complete";
constexpr const char* kDecoderAccepted = "Hardware decoder produced matching frames at the requested cadence";

// Later steps lean on these ranges: fps of at least 1 keeps cadenceHolds() from dividing by zero,
// and the upper bounds let sizes and rate fit the narrower integer casts. HDR demands 10 bits, but
// 10 bits without HDR pass. The bitrate is not checked here.
bool validProfile(const RuntimeCodecProfile& p) {
  return p.width >= 1 && p.width <= 16384 && p.height >= 1 && p.height <= 16384 && p.fps >= 1 && p.fps <= 1000 &&
         (p.bitDepth == 8 || p.bitDepth == 10) && (!p.hdr || p.bitDepth == 10);
}

bool smartEngineProfile(const RuntimeCodecProfile& p) { return !p.hdr && p.bitDepth == 8 && !p.chroma444; }

RuntimeCodecCapability cellFor(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile, RuntimeCodecOperation operation,
                               std::string gpuID, std::string gpu, std::string backend, bool hardware) {
  RuntimeCodecCapability cell;
  cell.gpuID = std::move(gpuID);
  cell.gpu = std::move(gpu);
  cell.backend = std::move(backend);
  cell.codec = codec;
  cell.operation = operation;
  cell.profile = profile;
  cell.observation.codec = static_cast<ZYLVideoCodec>(codec);
  cell.observation.operation = native(operation);
  cell.observation.support = ZYLCodecSupportUnknown;
  cell.observation.profile = profile.native();
  cell.observation.validated = 0;
  cell.observation.hardware = hardware ? 1 : 0;
  return cell;
}

// Changes the caller's cell in place and leaves the validation mask and hardware flag as they are,
// so an unknown result still shows how far the probe got.
RuntimeCodecCapability& finish(RuntimeCodecCapability& cell, ZYLCodecSupport support, std::string reason) {
  cell.observation.support = support;
  cell.reason = std::move(reason);
  return cell;
}

// The whole id must be one decimal number that fits 64 bits: "42" gives 42, while "42a", an empty
// id or an overflowing one gives none.
std::optional<std::uint64_t> registryID(const CodecProbeGPU& gpu) {
  std::uint64_t value = 0;
  const auto* end = gpu.id.data() + gpu.id.size();
  const auto [last, error] = std::from_chars(gpu.id.data(), end, value);
  if (error != std::errc{} || last != end) return std::nullopt;
  return value;
}

// Waits for the next frame until `kFrameDeadline` has passed on the
// platform's monotonic clock, so a test clock decides the deadline; the real
// wait is sliced to notice it.
template <typename Semaphore>
bool frameWithinDeadline(Semaphore& ready) {
  const auto deadline = platform::monotonicNow() + kFrameDeadline;
  // A frame delivered before the wait began has left its permit in the semaphore and is taken at
  // once. The clock is read only after a slice of 20 ms without a frame, so a wait can overrun the
  // deadline by about one slice.
  while (!ready.try_acquire_for(std::chrono::milliseconds(20)))
    if (platform::monotonicNow() >= deadline) return false;
  return true;
}

// The three frames arrived within two frame periods of the first.
bool cadenceHolds(platform::Nanoseconds first, platform::Nanoseconds third, std::int64_t fps) {
  // At 60 fps the limit is 33'333'333 ns. Counting from the first result leaves the codec's
  // start-up time out. Since each frame is sent only after the one before has come back, the
  // second and third must together pass through the codec within that limit.
  return (third - first).count() <= 2'000'000'000 / fps;
}

// The encoder probe's frame sink: signalled once per delivered frame; an
// empty frame clears `accepted` for good.
struct EncodedFrameSink {
  std::counting_semaphore<> ready{0};
  std::mutex lock;
  // Guarded by `lock`, as the encoder's callback writes it while the probe reads it.
  bool accepted = true;

  bool stillAccepted() {
    std::lock_guard guard(lock);
    return accepted;
  }
};

}  // namespace

// Unsupported is returned for profiles ruled out by the checks below and for the one error that
// says no encoder exists; other failures give unknown. The checks run before the encoder is made,
// so a refused profile costs no codec session.
RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                    std::optional<StreamEncoderTuning> tuning,
                                    const HardwareVideoEncoder::Platform& platform) {
  const bool software = mode == StreamEncoderMode::softwareOnly;
  RuntimeCodecCapability cell =
      cellFor(codec, profile, RuntimeCodecOperation::encode,
              gpu ? gpu->id : std::string(software ? kSoftwareGPUID : kMediaEngineGPUID),
              gpu ? gpu->name : std::string(software ? kSoftwareGPUName : kMediaEngineGPUName),
              std::string(software ? kSoftwareBackend : kMediaEngineBackend), !software);

  if (!validProfile(profile)) return finish(cell, ZYLCodecSupportUnsupported, kInvalidProfile);
  if (codec == RuntimeVideoCodec::av1) return finish(cell, ZYLCodecSupportUnsupported, kNoAV1Encoding);
  if (codec == RuntimeVideoCodec::h264 && (profile.hdr || profile.bitDepth == 10))
    return finish(cell, ZYLCodecSupportUnsupported, kH264Needs8BitSDR);
  if (profile.rtp && !smartEngineProfile(profile)) return finish(cell, ZYLCodecSupportUnsupported, kSmartEngineNeedsSDR8);
  // validProfile() has tied HDR to 10 bits, and H.264, AV1 and rtp profiles with 10 bits have been
  // turned away above. What the next check still catches is 10-bit SDR HEVC.
  const bool hdr10 = profile.hdr && profile.bitDepth == 10;
  if (!profile.rtp && !hdr10 && profile.bitDepth != 8) return finish(cell, ZYLCodecSupportUnknown, kBitDepthNotValidated);

  // Shared with the output callback, which holds its own reference, so a late frame still finds
  // the sink after this function's reference has gone.
  auto sink = std::make_shared<EncodedFrameSink>();
  HardwareVideoEncoder::Settings settings;
  settings.width = static_cast<int>(profile.width);
  settings.height = static_cast<int>(profile.height);
  settings.fps = static_cast<int>(profile.fps);
  // Whole megabits, rounded down but at least 1: 20'500'000 gives 20, and 500'000 gives 1 where
  // the division alone would give 0.
  settings.bitrateMbps = static_cast<int>(std::max<std::int64_t>(1, profile.bitrate / 1'000'000));
  // AV1 has already returned, so two outcomes cover the codecs that get here.
  settings.codec = codec == RuntimeVideoCodec::hevc ? StreamVideoCodec::hevc : StreamVideoCodec::h264;
  settings.dynamicRange = profile.hdr ? StreamDynamicRange::hdr : StreamDynamicRange::sdr;
  settings.chromaSampling = profile.chroma444 ? StreamChromaSampling::yuv444 : StreamChromaSampling::yuv420;
  settings.colorRange = StreamColorRange::limited;
  settings.encoderMode = mode;
  // A tuning given by the caller wins over the profile's lowLatency flag.
  settings.tuning = tuning.value_or(profile.lowLatency ? StreamEncoderTuning::lowestLatency : StreamEncoderTuning::balanced);
  if (gpu) settings.gpuRegistryID = registryID(*gpu).value_or(0);
  settings.h264High = profile.rtp;
  settings.output = [sink](std::vector<std::uint8_t> bytes, std::uint64_t, bool) {
    {
      std::lock_guard guard(sink->lock);
      // Written before the release below, so once the probe has taken the permit it sees the
      // verdict on that frame. Releasing outside the lock keeps the woken probe from waiting for
      // it in stillAccepted().
      if (bytes.empty()) sink->accepted = false;
    }
    sink->ready.release();
  };

  std::unique_ptr<HardwareVideoEncoder> encoder;
  try {
    encoder = std::make_unique<HardwareVideoEncoder>(std::move(settings), platform);
  } catch (const platform::DomainFailure& failure) {
    // Both domain and code must match, as the same number in another domain would mean something
    // else.
    const bool noEncoder = failure.error().domain == kVideoToolboxErrorDomain && failure.error().code == kNoEncoderStatus;
    return finish(cell, noEncoder ? ZYLCodecSupportUnsupported : ZYLCodecSupportUnknown, failure.error().description);
  } catch (const std::exception& failure) {
    return finish(cell, ZYLCodecSupportUnknown, failure.what());
  }
  // Stored now so that the early returns below already carry what initialization proved; read
  // again after the frames.
  cell.observation.validated = encoder->validationMask();
  cell.observation.hardware = encoder->hardwareAccelerated() ? 1 : 0;
  // Completed and invalidated on every path from here.
  const struct Finish {
    // The encoder is declared earlier and so destroyed later, which keeps this reference valid
    // when the destructor runs.
    HardwareVideoEncoder& encoder;
    ~Finish() { encoder.invalidate(); }
  } finisher{*encoder};

  platform::PixelBuffer surface;
  try {
    surface = platform::PixelBuffer::create(profile.hdr ? platform::kPixelFormatX420 : platform::kPixelFormat420v,
                                            static_cast<int>(profile.width), static_cast<int>(profile.height));
  } catch (const std::exception&) {
    return finish(cell, ZYLCodecSupportUnknown, kSurfaceFailed);
  }

  platform::Nanoseconds first{};
  platform::Nanoseconds third{};
  for (int index = 0; index < kProbeFrames; ++index) {
    // The same surface serves all three frames; only the time advances, at 60 fps as 0/60, 1/60
    // and 2/60 s.
    encoder->encode(surface, platform::MediaTime{index, static_cast<std::int32_t>(profile.fps)}, true, nullptr);
    // The wait comes first: the sink's verdict counts only once a frame has arrived.
    if (!frameWithinDeadline(sink->ready) || !sink->stillAccepted())
      return finish(cell, ZYLCodecSupportUnknown, kNoCompleteFrame);
    if (index == 0) first = platform::monotonicNow();
    if (index == kProbeFrames - 1) third = platform::monotonicNow();
  }
  if (!cadenceHolds(first, third, profile.fps)) return finish(cell, ZYLCodecSupportUnknown, kFPSNotValidated);

  cell.observation.validated = encoder->validationMask() | kCadenceProven;
  // Tries the claim on a copy: ZYLCodecEffectiveSupport() judges whether this mask and hardware
  // flag bear out "supported". If not, the cell goes out as unknown with the mask in decimal, so
  // 0x0B reads as 11.
  ZYLCodecObservation proven = cell.observation;
  proven.support = ZYLCodecSupportSupported;
  if (ZYLCodecEffectiveSupport(proven) == ZYLCodecSupportSupported)
    return finish(cell, ZYLCodecSupportSupported, kEncoderAccepted);
  return finish(cell, ZYLCodecSupportUnknown,
                "Native initialization proof is incomplete (validation mask " +
                    std::to_string(cell.observation.validated) + ")");
}

RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                    std::optional<StreamEncoderTuning> tuning) {
  return probeEncoder(codec, profile, gpu, mode, tuning, HardwareVideoEncoder::Platform{});
}

// Unlike the encoder probe, it takes AV1 and 10-bit SDR when a sample exists, and needs a sample
// of the exact size. A missing sample gives unknown, since nothing was tried.
RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu,
                                    const codec::DecodeSessionFactory& sessions) {
  RuntimeCodecCapability cell =
      cellFor(codec, profile, RuntimeCodecOperation::decode, gpu ? gpu->id : std::string(kMediaEngineGPUID),
              gpu ? gpu->name : std::string(kMediaEngineGPUName), std::string(kMediaEngineBackend), true);
  if (!validProfile(profile)) return finish(cell, ZYLCodecSupportUnsupported, kInvalidProfile);
  if (profile.rtp && !smartEngineProfile(profile)) return finish(cell, ZYLCodecSupportUnsupported, kSmartEngineNeedsSDR8);
  const std::optional<CodecProbeSample> found = sample(codec, profile);
  if (!found) return finish(cell, ZYLCodecSupportUnknown, kNoSample);

  // Declared before the session: answers for frames still queued arrive
  // while the session is invalidated.
  CodecProbeOutput sink(profile);
  // The pixel format follows the bit depth, not the HDR flag, so 10-bit SDR asks for 10-bit
  // pictures too.
  const codec::DecodeSessionSettings settings{
      .pixelFormat = profile.bitDepth == 10 ? platform::kPixelFormatX420 : platform::kPixelFormat420v,
      .hdr = profile.hdr};
  std::unique_ptr<codec::VideoDecodeSession> session;
  std::int32_t status = 0;
  try {
    session = sessions(found->format, settings,
                       [&sink](std::optional<std::uint64_t>, std::int32_t frameStatus, platform::PixelBuffer picture) {
                         sink.receiveImage(picture, frameStatus);
                       });
  } catch (const codec::ZYLHardwareDecoderError& error) {
    // Folds the error kind and the libav codes into the two statuses tested below, so
    // AVERROR_INVALIDDATA counts as an unsupported format. Other codes pass through unchanged and
    // end up in the reason text.
    status = error.kind() == codec::ZYLHardwareDecoderError::Kind::unsupportedFormat ? kUnsupportedFormatStatus
             : error.status() == AVERROR_DECODER_NOT_FOUND                           ? kNoDecoderStatus
             : error.status() == AVERROR_INVALIDDATA                                 ? kUnsupportedFormatStatus
                                                                                     : error.status();
  } catch (const std::exception&) {
    status = AVERROR_UNKNOWN;
  }
  // Also covers a factory that returns null without throwing; the status is then still 0 and the
  // result unknown.
  if (!session) {
    const bool impossible = status == kUnsupportedFormatStatus || status == kNoDecoderStatus;
    return finish(cell, impossible ? ZYLCodecSupportUnsupported : ZYLCodecSupportUnknown,
                  "Decoder initialization: " + std::to_string(status));
  }
  const struct Finish {
    codec::VideoDecodeSession& session;
    ~Finish() {
      // Frames still in flight are waited for before the session is invalidated. Their callbacks
      // write to `sink`, which outlives this object and the session.
      session.waitForAsynchronousFrames();
      session.invalidate();
    }
  } finisher{*session};

  if (session->setRealTime(true) != 0) return finish(cell, ZYLCodecSupportUnknown, kRealTimeRefused);
  const std::optional<bool> hardware = session->usingHardwareAcceleratedDecoder();
  // No answer counts the same as a plain no.
  if (!hardware || !*hardware) return finish(cell, ZYLCodecSupportUnknown, kNoHardware);
  if (gpu) {
    const std::optional<std::uint64_t> used = session->usingGPURegistryID();
    // An id that registryID() cannot parse never equals the reported one, so such a GPU is refused
    // instead of being matched by accident.
    if (!used || used != registryID(*gpu)) return finish(cell, ZYLCodecSupportUnknown, kOtherGPU);
  }

  platform::Nanoseconds first{};
  platform::Nanoseconds third{};
  for (int index = 0; index < kProbeFrames; ++index) {
    std::optional<codec::CompressedBlock> block;
    try {
      // A new block for each frame, because decodeFrame() below takes it by move. The allocation
      // may throw, which ends the probe as incomplete.
      block.emplace(found->data.size());
    } catch (const std::exception&) {
      return finish(cell, ZYLCodecSupportUnknown, kIncomplete);
    }
    std::copy(found->data.begin(), found->data.end(), block->data());
    const std::int32_t decoded = session->decodeFrame(
        std::move(*block), platform::MediaTime{index, static_cast<std::int32_t>(profile.fps)},
        static_cast<std::uint64_t>(index));
    // A refused frame returns at once and does not sit out the deadline for a picture that will
    // not come. The same key frame is sent three times, which works because it needs no earlier
    // picture.
    if (decoded != 0 || !frameWithinDeadline(sink.ready()) || !sink.accepted())
      return finish(cell, ZYLCodecSupportUnknown, kNoMatchingFrame);
    if (index == 0) first = platform::monotonicNow();
    if (index == kProbeFrames - 1) third = platform::monotonicNow();
  }
  if (!cadenceHolds(first, third, profile.fps)) return finish(cell, ZYLCodecSupportUnknown, kFPSNotValidated);
  // Until here the mask is still the 0 from cellFor(), so a decoder cell carries either no proof
  // or all of it.
  cell.observation.validated = kAllValidated;
  return finish(cell, ZYLCodecSupportSupported, kDecoderAccepted);
}

RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu) {
  return probeDecoder(codec, profile, gpu, codec::libavDecodeSessionFactory());
}

RuntimeCodecCapability MediaEngineProbeRunner::probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                            const std::optional<CodecProbeGPU>& gpu,
                                                            StreamEncoderMode mode,
                                                            std::optional<StreamEncoderTuning> tuning) {
  // The namespace is needed: a bare probeEncoder would find this method first and not the free
  // function. The same holds for probeDecoder below.
  return host::probeEncoder(codec, profile, gpu, mode, tuning);
}

RuntimeCodecCapability MediaEngineProbeRunner::probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                            const std::optional<CodecProbeGPU>& gpu) {
  return host::probeDecoder(codec, profile, gpu);
}

bool MediaEngineProbeRunner::h264444(StreamEncoderMode mode, StreamColorRange range) {
  return HardwareVideoEncoder::performH264444Probe(mode, range);
}

// The runner's three methods above work from their arguments alone and share no state between
// calls.
void installMediaEngineProbes() { RuntimeVideoCapabilities::installRunner(std::make_shared<MediaEngineProbeRunner>()); }

}  // namespace zyl::host
