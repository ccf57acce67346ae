/*
 * Keeps an image alive while the lender or the library still needs it. The library's references
 * are counted separately, and together they hold one shared pointer that the lease keeps to
 * itself.
 */
#include "smart-client/session/smart_frame_lease.hpp"

#include <utility>

namespace zyl::smart {

std::shared_ptr<ZYLSmartFrameLease> ZYLSmartFrameLease::make(platform::PixelBuffer image, Completion completion) {
  return std::make_shared<ZYLSmartFrameLease>(Passkey{}, std::move(image), std::move(completion));
}

ZYLSmartFrameLease::ZYLSmartFrameLease(Passkey, platform::PixelBuffer image, Completion completion)
    : image_(std::move(image)), completion_(std::move(completion)) {}

ZYLSmartFrameLease::~ZYLSmartFrameLease() {
  // Calling an empty std::function would throw, here out of a destructor.
  if (completion_) completion_();
}

zyl_webrtc_frame ZYLSmartFrameLease::frame(std::int64_t captureMicroseconds, std::uint32_t rtp,
                                           std::uint32_t epoch) const {
  zyl_webrtc_frame record{};
  // Points at the lease's own member, so the record is usable only while the lease lives.
  record.native_texture = const_cast<platform::PixelBuffer*>(&image_);
  record.width = image_ ? image_.width() : 0;
  record.height = image_ ? image_.height() : 0;
  record.capture_us = captureMicroseconds;
  record.rtp_timestamp = rtp;
  record.lifetime = nullptr;
  record.retain = &ZYLSmartFrameLease::retain;
  record.release = &ZYLSmartFrameLease::release;
  record.media_epoch = epoch;
  return record;
}

void ZYLSmartFrameLease::retain(void* lifetime) {
  if (lifetime == nullptr) return;
  auto* lease = static_cast<ZYLSmartFrameLease*>(lifetime);
  const std::lock_guard hold(lease->lock_);
  // For retain, retain, release, release the count runs 1, 2, 1, 0: the first call stores the
  // pointer and the last takes it out. The first retain needs a lease that is still owned
  // elsewhere, or shared_from_this() throws.
  if (lease->libraryReferences_++ == 0) lease->heldByLibrary_ = lease->shared_from_this();
}

void ZYLSmartFrameLease::release(void* lifetime) {
  if (lifetime == nullptr) return;
  auto* lease = static_cast<ZYLSmartFrameLease*>(lifetime);
  std::shared_ptr<ZYLSmartFrameLease> last;
  {
    const std::lock_guard hold(lease->lock_);
    if (lease->libraryReferences_ == 0) return;
    if (--lease->libraryReferences_ == 0) last = std::move(lease->heldByLibrary_);
  }
  // `last` may be the final reference: the lease ends here, after its lock was let go.
}

}  // namespace zyl::smart
