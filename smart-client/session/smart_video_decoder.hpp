#pragma once
// The player's receiving video decoder as the WebRTC library sees it: the
// hooks record handed over at the session's creation, with the decoder as
// owner. Until a decoding backend is attached every hook refuses (−1), so
// the library's decoder never configures and no frame is decoded.
#include <memory>

#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {

class ZYLSmartSession;

class ZYLSmartVideoDecoder {
 public:
  explicit ZYLSmartVideoDecoder(std::weak_ptr<ZYLSmartSession> owner) : owner_(std::move(owner)) {}
  ZYLSmartVideoDecoder(const ZYLSmartVideoDecoder&) = delete;
  ZYLSmartVideoDecoder& operator=(const ZYLSmartVideoDecoder&) = delete;

  // Valid while this decoder lives.
  zyl_webrtc_decoder_backend hooks();

 private:
  std::weak_ptr<ZYLSmartSession> owner_;
};

}  // namespace zyl::smart
