/*
 * Connects the WebRTC library's C-style encoder hooks to a hardware encoder. Each accepted frame
 * leaves a stamp in a ledger keyed by capture time, and whichever comes first, the encoder's
 * output or its completion, takes that stamp out and so decides between delivery and a drop
 * report. Those answers hold the ledger weakly and never touch the backend object. Encoding needs
 * a successful initialize() first, and release() returns the backend to the state without an
 * encoder.
 */
#include "stream-host/smart/smart_video_backend.hpp"

#include <utility>

#include "smart-client/session/smart_media_settings.hpp"

namespace zyl::host {

namespace {

ZYLSmartVideoBackend* of(void* owner) { return static_cast<ZYLSmartVideoBackend*>(owner); }

// The entries recover the backend from the opaque owner pointer that encoderHooks() put in the
// table; a null owner is answered with -1.
std::int32_t initializeEntry(void* owner, const char* json, std::uint32_t length) {
  return owner == nullptr ? -1 : of(owner)->initialize(json, length);
}

std::int32_t encodeEntry(void* owner, void*, const zyl_webrtc_frame* frame, std::int32_t keyFrame) {
  return owner == nullptr ? -1 : of(owner)->encode(frame, keyFrame != 0);
}

std::int32_t setRatesEntry(void* owner, std::uint32_t bitsPerSecond, double framesPerSecond) {
  return owner == nullptr ? -1 : of(owner)->setRates(bitsPerSecond, framesPerSecond);
}

void releaseEntry(void* owner) {
  if (owner != nullptr) of(owner)->release();
}

}  // namespace

std::shared_ptr<ZYLSmartVideoBackend> ZYLSmartVideoBackend::make(std::weak_ptr<smart::ZYLSmartSession> owner,
                                                                 HardwareVideoEncoder::Platform platform) {
  return std::make_shared<ZYLSmartVideoBackend>(Passkey{}, std::move(owner), std::move(platform));
}

smart::ZYLSmartSession::MakeEncoder ZYLSmartVideoBackend::factory() {
  return [](const std::shared_ptr<smart::ZYLSmartSession>& session) -> std::shared_ptr<smart::ZYLSmartEncoder> {
    return make(session);
  };
}

ZYLSmartVideoBackend::ZYLSmartVideoBackend(Passkey, std::weak_ptr<smart::ZYLSmartSession> owner,
                                           HardwareVideoEncoder::Platform platform)
    : platform_(std::move(platform)) {
  ledger_->owner = std::move(owner);
}

// The encoder ends first (declared last): its pending frames complete
// against the ledger while it is still here.
ZYLSmartVideoBackend::~ZYLSmartVideoBackend() = default;

// The table carries a raw pointer and keeps nothing alive. The const_cast is needed because the C
// struct takes a mutable owner while this method is const.
zyl_webrtc_video_backend ZYLSmartVideoBackend::encoderHooks() const {
  return zyl_webrtc_video_backend{const_cast<ZYLSmartVideoBackend*>(this), &initializeEntry, &encodeEntry,
                                  &setRatesEntry, &releaseEntry};
}

// False once the session is gone, so a library call arriving late is refused.
bool ZYLSmartVideoBackend::permitted() const {
  const auto session = ledger_->owner.lock();
  return session && session->permitted();
}

std::int32_t ZYLSmartVideoBackend::initialize(const char* json, std::uint32_t length) {
  if (json == nullptr || !permitted()) return -1;
  // The explicit length means the JSON needs no terminating zero.
  const auto settings = smart::ZYLSmartMediaSettings::checked(std::string_view(json, length));
  if (!settings) return -1;
  const auto width = settings->integer("width");
  const auto height = settings->integer("height");
  const auto fps = settings->integer("fps");
  const auto bitrate = settings->integer("bitrate_mbps");
  const auto codecText = settings->text("codec");
  if (!width || !height || !fps || !bitrate || !codecText) return -1;
  std::optional<StreamVideoCodec> codec;
  if (*codecText == "h264") {
    // H.264 is accepted in the high profile alone, which matches h264High below; HEVC has no
    // profile check here.
    if (settings->text("codec_profile") != "high") return -1;
    codec = StreamVideoCodec::h264;
  } else if (*codecText == "hevc") {
    codec = StreamVideoCodec::hevc;
  }
  // The engine bounds every number far inside an int.
  width_ = static_cast<int>(*width);
  height_ = static_cast<int>(*height);
  if (!codec) return -1;

  HardwareVideoEncoder::Settings encoderSettings;
  encoderSettings.width = width_;
  encoderSettings.height = height_;
  encoderSettings.fps = static_cast<int>(*fps);
  encoderSettings.bitrateMbps = static_cast<int>(*bitrate);
  encoderSettings.codec = *codec;
  encoderSettings.dynamicRange = StreamDynamicRange::sdr;
  encoderSettings.chromaSampling = StreamChromaSampling::yuv420;
  encoderSettings.colorRange = StreamColorRange::limited;
  encoderSettings.encoderMode = StreamEncoderMode::hardwareOnly;
  encoderSettings.tuning = StreamEncoderTuning::lowestLatency;
  encoderSettings.h264High = true;
  // The output captures the ledger weakly and not `this`, so an answer that outlives the backend
  // finds nothing to lock and ends quietly.
  encoderSettings.output = [ledger = std::weak_ptr<Ledger>(ledger_)](std::vector<std::uint8_t> bytes,
                                                                      std::uint64_t capture, bool keyFrame) {
    encoded(ledger, std::move(bytes), capture, keyFrame);
  };
  try {
    // A live earlier encoder ends here, its frames completed.
    encoder_ = std::make_unique<HardwareVideoEncoder>(std::move(encoderSettings), platform_);
  } catch (...) {
    return -1;
  }
  // Creating an encoder is not enough: one that runs without hardware is shut down and dropped
  // again, so encode() refuses frames after the -1.
  if (encoder_->hardwareAccelerated()) return 1;
  encoder_->invalidate();
  encoder_.reset();
  return -1;
}

// Answers 1 for accepted, 0 for "not now" and -1 for refused. The checks that can refuse or skip
// come before retain(), so those paths have nothing to release.
std::int32_t ZYLSmartVideoBackend::encode(const zyl_webrtc_frame* frame, bool forceKeyFrame) {
  if (frame == nullptr || !permitted() || !encoder_) return -1;
  if (frame->native_texture == nullptr || frame->lifetime == nullptr || frame->retain == nullptr ||
      frame->release == nullptr)
    return -1;
  // The size must equal the one given to initialize(): after 1280x720, a 1920x1080 frame is
  // refused. A capture time of at least 1 also keeps the cast to unsigned below from wrapping.
  if (frame->width != width_ || frame->height != height_ || frame->capture_us < 1) return -1;
  const auto capture = static_cast<std::uint64_t>(frame->capture_us);
  {
    const std::lock_guard hold(ledger_->lock);
    // With two stamps held, a third frame gets 0 until an output or completion takes one out.
    if (ledger_->encoding.size() >= kMostInFlight) return 0;
    // A second frame of the same capture time would take the first one's
    // stamp: its output would carry the wrong RTP time and it would vanish
    // without a drop report. It waits for the library's next frame instead.
    if (ledger_->encoding.contains(capture)) return 0;
    // The stamp goes in before the encoder sees the frame, since its answer may come on another
    // thread before encode() returns and would find no entry.
    ledger_->encoding.emplace(capture, Stamp{frame->rtp_timestamp, frame->media_epoch, frame->capture_us});
  }
  // Paired with the release in the completion. The completion copies the function pointer and the
  // lifetime handle, so it does not depend on the frame struct after this call.
  frame->retain(frame->lifetime);
  auto completion = [ledger = std::weak_ptr<Ledger>(ledger_), release = frame->release, lifetime = frame->lifetime,
                     capture] {
    // The release follows unconditionally, even when the ledger is gone or the stamp was already
    // taken.
    completed(ledger, capture);
    release(lifetime);
  };
  // The capture time is passed in microseconds: 2500000 at a timescale of 1000000 is 2.5 s. The
  // output's capture value must come back in the same unit, as it is the ledger key.
  encoder_->encode(*static_cast<const platform::PixelBuffer*>(frame->native_texture),
                   platform::MediaTime{frame->capture_us, static_cast<std::int32_t>(kTimescale)}, forceKeyFrame,
                   std::move(completion));
  return 1;
}

std::int32_t ZYLSmartVideoBackend::setRates(std::uint32_t bitsPerSecond, double framesPerSecond) {
  // Zero for both rates is accepted without touching the encoder, even when none exists; other
  // values need an encoder that takes them.
  if (bitsPerSecond == 0 && framesPerSecond == 0) return 1;
  return encoder_ && encoder_->updateRates(bitsPerSecond, framesPerSecond) ? 1 : -1;
}

void ZYLSmartVideoBackend::release() {
  // Invalidating comes before the clear, so completions that run meanwhile still find their stamps
  // and can report the drop. Clearing first would lose those reports.
  if (encoder_) encoder_->invalidate();
  encoder_.reset();
  const std::lock_guard hold(ledger_->lock);
  ledger_->encoding.clear();
}

// Finding and erasing under one lock lets a stamp be taken once; the second caller gets nullopt.
// The stamp is returned by value, so callers reach the session without holding the lock.
std::optional<ZYLSmartVideoBackend::Stamp> ZYLSmartVideoBackend::Ledger::take(std::uint64_t capture) {
  const std::lock_guard hold(lock);
  const auto found = encoding.find(capture);
  if (found == encoding.end()) return std::nullopt;
  const Stamp stamp = found->second;
  encoding.erase(found);
  return stamp;
}

void ZYLSmartVideoBackend::encoded(const std::weak_ptr<Ledger>& weak, std::vector<std::uint8_t> bytes,
                                   std::uint64_t capture, bool keyFrame) {
  const auto ledger = weak.lock();
  if (!ledger) return;
  const auto session = ledger->owner.lock();
  // Leaving before take() keeps the stamp in the ledger, so the completion can still report this
  // frame as dropped.
  if (!session || !session->permitted()) return;
  const auto stamp = ledger->take(capture);
  if (!stamp) return;
  // The record points into `bytes`, which ends with this function, so the pointer is valid only
  // during the call below.
  zyl_webrtc_encoded record{bytes.data(), static_cast<std::uint32_t>(bytes.size()), stamp->rtp, stamp->capture,
                            keyFrame ? 1 : 0, stamp->epoch};
  session->encoded(record);
}

void ZYLSmartVideoBackend::completed(const std::weak_ptr<Ledger>& weak, std::uint64_t capture) {
  const auto ledger = weak.lock();
  if (!ledger) return;
  // After a delivered output the stamp is gone and nothing is reported. If it is still here, the
  // encoder finished without a delivery and the frame counts as dropped.
  const auto stamp = ledger->take(capture);
  if (!stamp) return;
  if (const auto session = ledger->owner.lock()) session->droppedEncoding(stamp->rtp, stamp->epoch);
}

}  // namespace zyl::host
