#pragma once
// One image lent to the WebRTC library. The library takes and gives back
// references through the frame record's retain and release entries, with
// the lease itself as `lifetime`; the completion runs exactly once, on
// whichever thread drops the last reference (the lender's or the
// library's). Any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/pixel_buffer.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {

class ZYLSmartFrameLease : public std::enable_shared_from_this<ZYLSmartFrameLease> {
 public:
  using Completion = std::function<void()>;

  static std::shared_ptr<ZYLSmartFrameLease> make(platform::PixelBuffer image, Completion completion = [] {});
  ~ZYLSmartFrameLease();
  ZYLSmartFrameLease(const ZYLSmartFrameLease&) = delete;
  ZYLSmartFrameLease& operator=(const ZYLSmartFrameLease&) = delete;

  const platform::PixelBuffer& image() const { return image_; }

  // The record for this image with `lifetime` null: the caller puts the
  // lease's own address there before handing the record on.
  zyl_webrtc_frame frame(std::int64_t captureMicroseconds, std::uint32_t rtp, std::uint32_t epoch) const;

  // The record's entries; null does nothing, and so does a release that
  // has no retain to match.
  static void retain(void* lifetime);
  static void release(void* lifetime);

 private:
  struct Passkey {};

 public:
  ZYLSmartFrameLease(Passkey, platform::PixelBuffer image, Completion completion);

 private:
  platform::PixelBuffer image_;
  Completion completion_;
  std::mutex lock_;
  std::int64_t libraryReferences_ = 0;
  // Holds the lease while the library holds any reference.
  std::shared_ptr<ZYLSmartFrameLease> heldByLibrary_;
};

}  // namespace zyl::smart
