// A stand-in for the WebRTC peer library: all 22 exports, the interface
// numbers the loader accepts (abi 3, contract revision 12, modes 3), codec
// mask 0x10A, and a count of live peers that tests read through
// fake_zyl_webrtc_live_peers. DOUBLE_ABI changes the abi;
// DOUBLE_WITHOUT_BIND leaves one export out.
#include <cstdint>
#include <mutex>
#include <set>

#include "webrtc-peer/zyl_webrtc.h"

#ifndef DOUBLE_ABI
#define DOUBLE_ABI 3
#endif

namespace {

std::mutex peersLock;
std::set<std::uintptr_t> peers;
std::uintptr_t lastPeer = 0;

}  // namespace

extern "C" {

ZYL_WEBRTC_EXPORT uint32_t fake_zyl_webrtc_live_peers(void) {
  const std::lock_guard lock(peersLock);
  return static_cast<uint32_t>(peers.size());
}

uint32_t zyl_webrtc_abi(void) { return DOUBLE_ABI; }
uint32_t zyl_webrtc_contract_revision(void) { return 12; }
uint32_t zyl_webrtc_codec_mask(void) { return 0x10A; }
uint32_t zyl_webrtc_connection_modes(void) { return 3; }
int64_t zyl_webrtc_now_us(void) { return 1; }
void* zyl_webrtc_create(const char* config, uint32_t length, zyl_webrtc_callbacks, zyl_webrtc_video_backend,
                        zyl_webrtc_decoder_backend) {
  if (config == nullptr || length < 1 || length > 16'384) return nullptr;
  const std::lock_guard lock(peersLock);
  peers.insert(++lastPeer);
  return reinterpret_cast<void*>(lastPeer);
}
int32_t zyl_webrtc_offer(void*, int32_t) { return 1; }
int32_t zyl_webrtc_description(void*, const char*, const char*, int32_t) { return 1; }
int32_t zyl_webrtc_candidate(void*, const char*, int32_t, const char*, int32_t) { return 1; }
int32_t zyl_webrtc_open(void*, const char*, const char*) { return 1; }
int32_t zyl_webrtc_write(void*, const char*, const void*, uint32_t) { return 1; }
int32_t zyl_webrtc_close_stream(void*, const char*) { return 1; }
int32_t zyl_webrtc_input(void*, const void*, uint32_t) { return 1; }
int32_t zyl_webrtc_note_input(void*, uint64_t, uint32_t) { return 1; }
#ifndef DOUBLE_WITHOUT_BIND
int32_t zyl_webrtc_bind(void*, const char*, uint32_t) { return 1; }
#endif
int32_t zyl_webrtc_video(void*, const zyl_webrtc_frame*) { return 1; }
int32_t zyl_webrtc_encoded_frame(void*, const zyl_webrtc_encoded*) { return 1; }
int32_t zyl_webrtc_drop_encoded(void*, uint32_t, uint32_t) { return 1; }
int32_t zyl_webrtc_decoded_frame(void*, const zyl_webrtc_frame*) { return 1; }
int32_t zyl_webrtc_audio(void*, const int16_t*, uint32_t, int64_t) { return 1; }
void zyl_webrtc_cancel(void*) {}
void zyl_webrtc_destroy(void* handle) {
  const std::lock_guard lock(peersLock);
  peers.erase(reinterpret_cast<std::uintptr_t>(handle));
}

}  // extern "C"
