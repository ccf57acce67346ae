#include "smart-client/session/smart_video_decoder.hpp"

namespace zyl::smart {

namespace {

std::int32_t refuseInitialize(void*, const char*, std::uint32_t) { return -1; }
std::int32_t refuseDecode(void*, void*, const zyl_webrtc_encoded*) { return -1; }
void releaseNothing(void*) {}
std::int32_t refuseReset(void*) { return -1; }

}  // namespace

zyl_webrtc_decoder_backend ZYLSmartVideoDecoder::hooks() {
  return zyl_webrtc_decoder_backend{this, &refuseInitialize, &refuseDecode, &releaseNothing, &refuseReset};
}

}  // namespace zyl::smart
