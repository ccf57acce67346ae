#pragma once
// The C function table of the local WebRTC peer library and the two release
// functions of a local smart playback. The table's function members have the
// names and signatures of the core's zyl_mac_rtc_api members; the signal
// state is the core's local negotiation handle.
#include <cstdint>

#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/interface/zyl_mac_loaders.h"
#include "stream-core/protocol/zyl_apple_export.h"

extern "C" {

// The local WebRTC negotiation (its queues, lock, permission callback and
// configuration): one type and one release with the core's.
typedef struct zyl_mac_exchange zyl_apple_rtc_signals;

struct zyl_apple_rtc_api {
  void* library;  // handle of the opened library (dlopen), or null
  std::uint32_t (*codec_mask)(void);
  void* (*create)(const char* config, std::uint32_t length, struct zyl_webrtc_callbacks callbacks,
                  struct zyl_webrtc_video_backend video, struct zyl_webrtc_decoder_backend decoder);
  std::int32_t (*offer)(void* handle, std::int32_t restart);
  std::int32_t (*description)(void* handle, const char* type, const char* sdp, std::int32_t negotiation_epoch);
  std::int32_t (*candidate)(void* handle, const char* mid, std::int32_t mline_index, const char* candidate,
                            std::int32_t negotiation_epoch);
  std::int32_t (*bind)(void* handle, const char* binding, std::uint32_t length);
  std::int32_t (*open)(void* handle, const char* kind, const char* stream_id);
  std::int32_t (*write)(void* handle, const char* stream_id, const void* bytes, std::uint32_t length);
  std::int32_t (*close_stream)(void* handle, const char* stream_id);
  std::int32_t (*decoded_frame)(void* handle, const struct zyl_webrtc_frame* frame);
  void (*cancel)(void* handle);   // may be null
  void (*destroy)(void* handle);  // may be null
};

// Null is ignored; otherwise closes the table's library when it holds one
// and frees the table (allocated with malloc).
ZYL_APPLE_EXPORT void zyl_apple_rtc_unload(zyl_apple_rtc_api* api);
// Null is ignored; otherwise destroys the negotiation and frees it, as
// zyl_mac_exchange_destroy does.
ZYL_APPLE_EXPORT void zyl_apple_rtc_signals_destroy(zyl_apple_rtc_signals* signals);

}  // extern "C"
