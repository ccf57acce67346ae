/*
 * Turns the WebRTC library's C hooks into calls on one decoder object and matches each decoded
 * picture with the times of the frame it came from. decode() files the times under a fresh
 * sequence number and sends that number through the hardware decoder; deliver() uses the number
 * that comes back to take the times out again and builds the record for the session. The two sides
 * share only the Stamps record, under its lock. initialize() must succeed before decode() takes a
 * frame, and again after release().
 */
#include "smart-client/session/smart_video_decoder.hpp"

#include <span>
#include <utility>

#include "codec-preparation/annexb.hpp"
#include "smart-client/session/smart_frame_lease.hpp"
#include "smart-client/session/smart_media_settings.hpp"
#include "smart-client/session/smart_session.hpp"

namespace zyl::smart {

namespace {

ZYLSmartVideoDecoder* of(void* owner) { return static_cast<ZYLSmartVideoDecoder*>(owner); }

std::int32_t initializeHook(void* owner, const char* description, std::uint32_t length) {
  if (owner == nullptr || description == nullptr) return -1;
  return of(owner)->initialize(std::string_view(description, length));
}

std::int32_t decodeHook(void* owner, void*, const zyl_webrtc_encoded* frame) {
  if (owner == nullptr || frame == nullptr) return -1;
  return of(owner)->decode(*frame);
}

void releaseHook(void* owner) {
  if (owner != nullptr) of(owner)->release();
}

std::int32_t resetHook(void* owner) { return owner == nullptr ? -1 : of(owner)->reset(); }

// The codec number of the checked settings; none for an H.264 stream that
// is not High profile.
std::optional<std::uint8_t> codecNumber(const ZYLSmartMediaSettings& settings, const std::string& codec) {
  if (codec == "h264") {
    if (settings.text("codec_profile") != "high") return std::nullopt;
    return codec::kCodecH264;
  }
  if (codec == "hevc") return codec::kCodecHEVC;
  return codec::kCodecAV1;
}

}  // namespace

ZYLSmartVideoDecoder::ZYLSmartVideoDecoder(std::weak_ptr<ZYLSmartSession> owner,
                                           codec::DecodeSessionFactory sessions)
    : sessions_(std::move(sessions)) {
  stamps_->owner = std::move(owner);
}

ZYLSmartVideoDecoder::~ZYLSmartVideoDecoder() = default;

zyl_webrtc_decoder_backend ZYLSmartVideoDecoder::hooks() {
  return zyl_webrtc_decoder_backend{this, &initializeHook, &decodeHook, &releaseHook, &resetHook};
}

// An ended session counts as not permitted. initialize(), decode() and deliver() each ask anew, so
// a withdrawn permission stops the next frame or picture; release() and reset() do not ask, so
// cleaning up works without a session.
bool ZYLSmartVideoDecoder::permitted() const {
  const auto session = stamps_->owner.lock();
  return session && session->permitted();
}

std::int32_t ZYLSmartVideoDecoder::initialize(std::string_view description) {
  if (description.size() > kLargestDescription) return -1;
  if (!permitted()) return -1;
  const auto settings = ZYLSmartMediaSettings::checked(description);
  if (!settings) return -1;
  const auto width = settings->integer("width");
  const auto height = settings->integer("height");
  const auto codecText = settings->text("codec");
  if (!width || !height || !codecText) return -1;
  const auto codec = codecNumber(*settings, *codecText);
  if (!codec) return -1;

  // The engine bounds the size far inside 32 bits.
  const auto pictureWidth = static_cast<std::int32_t>(*width);
  const auto pictureHeight = static_cast<std::int32_t>(*height);
  // Each decoder's output carries the size it was set up with, so a late picture of an earlier
  // decoder is measured against its own size, not the new one. The stamps are held weakly and
  // `this` not at all, so a picture on its way back keeps neither alive.
  auto output = [stamps = std::weak_ptr<Stamps>(stamps_), pictureWidth, pictureHeight](platform::PixelBuffer picture,
                                                                                     std::uint64_t sequence) {
    deliver(stamps, pictureWidth, pictureHeight, std::move(picture), sequence);
  };
  // The earlier decoder ends here, on the library's thread; its frames'
  // stamps stay until their pictures come back or a reset.
  decoder_ = std::make_unique<codec::ZYLHardwareVideoDecoder>(*codec, *width, *height, false, false, std::nullopt,
                                                              std::move(output), sessions_);
  return 1;
}

std::int32_t ZYLSmartVideoDecoder::decode(const zyl_webrtc_encoded& frame) {
  if (!permitted() || !decoder_ || frame.bytes == nullptr || frame.size < 1 || frame.size > kLargestFrame) return -1;
  std::uint64_t sequence;
  {
    // The lock ends with this block: pictures return through take(), which needs the same lock,
    // perhaps before decode() is back. For that reason the stamp is also stored first. With 16
    // stamps stored, the next frame gets 0 and uses up no number.
    const std::lock_guard hold(stamps_->lock);
    if (stamps_->inFlight.size() >= kMostInFlight) return 0;
    sequence = ++stamps_->sequence;
    stamps_->inFlight.emplace(sequence, Stamp{frame.rtp_timestamp, frame.media_epoch, frame.capture_us});
  }
  bool taken = false;
  try {
    // The sequence number rides through the decoder in the time-stamp slot.
    taken = decoder_->decode(std::span(static_cast<const std::uint8_t*>(frame.bytes), frame.size), sequence);
  } catch (...) {
    // The stamp of a frame that was not taken must go, or it would fill one of the 16 places until
    // a reset.
    stamps_->take(sequence);
    return -1;
  }
  if (!taken) {
    // The hardware decoder holds its own bound of frames in flight.
    stamps_->take(sequence);
    return 0;
  }
  return 1;
}

void ZYLSmartVideoDecoder::release() {
  if (decoder_) decoder_->invalidate();
  decoder_.reset();
  stamps_->clear();
}

std::int32_t ZYLSmartVideoDecoder::reset() {
  if (decoder_) decoder_->invalidate();
  stamps_->clear();
  return 1;
}

std::optional<ZYLSmartVideoDecoder::Stamp> ZYLSmartVideoDecoder::Stamps::take(std::uint64_t number) {
  const std::lock_guard hold(lock);
  const auto found = inFlight.find(number);
  if (found == inFlight.end()) return std::nullopt;
  const Stamp stamp = found->second;
  inFlight.erase(found);
  return stamp;
}

// The sequence goes on counting: if frames 1 to 5 are cleared, the next is 6, and a late picture 5
// finds no stamp instead of another frame's times.
void ZYLSmartVideoDecoder::Stamps::clear() {
  const std::lock_guard hold(lock);
  inFlight.clear();
}

void ZYLSmartVideoDecoder::deliver(const std::weak_ptr<Stamps>& weak, std::int32_t width, std::int32_t height,
                                   platform::PixelBuffer picture, std::uint64_t sequence) {
  const auto stamps = weak.lock();
  if (!stamps) return;
  const auto session = stamps->owner.lock();
  if (!session || !session->permitted()) return;
  // Taken before the picture is checked, so that an empty or wrongly sized picture still frees its
  // place among the 16.
  const auto stamp = stamps->take(sequence);
  if (!stamp || !picture || picture.width() != width || picture.height() != height ||
      picture.format() != platform::kPixelFormat420v)
    return;
  const auto lease = ZYLSmartFrameLease::make(std::move(picture));
  zyl_webrtc_frame record = lease->frame(stamp->capture, stamp->rtp, stamp->epoch);
  // A bare pointer: the local `lease` keeps it valid until decoded() returns.
  record.lifetime = lease.get();
  session->decoded(record);
}

}  // namespace zyl::smart
