#ifndef ZYL_MAC_LOADERS_H
#define ZYL_MAC_LOADERS_H
/* The loaders of the two session libraries: each opens the library at an
 * absolute path, resolves its exports into a table of function pointers in
 * a fixed order and checks its interface version before handing the table
 * out. A table is never half filled; on any failure the library is closed
 * again and the loader answers NULL. Every loaded table is unloaded once,
 * after the last call through it. Any thread. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defined by the session libraries' own headers. */
struct zyl_webrtc_callbacks;
struct zyl_webrtc_video_backend;
struct zyl_webrtc_decoder_backend;
struct zyl_webrtc_frame;
struct zyl_webrtc_encoded;
struct zyl_signaling_callbacks;

/* The WebRTC peer library: each function member is its export
 * "zyl_webrtc_" followed by the member's name. */
typedef struct zyl_mac_rtc_api {
  void* library;
  uint32_t (*abi)(void);               /* 3 */
  uint32_t (*contract_revision)(void); /* 12 */
  uint32_t (*codec_mask)(void);
  uint32_t (*connection_modes)(void); /* holds 1 and 2 */
  int64_t (*now_us)(void);
  void* (*create)(const char* config, uint32_t length, struct zyl_webrtc_callbacks callbacks,
                  struct zyl_webrtc_video_backend video, struct zyl_webrtc_decoder_backend decoder);
  int32_t (*offer)(void* handle, int32_t restart);
  int32_t (*description)(void* handle, const char* type, const char* sdp, int32_t negotiation_epoch);
  int32_t (*candidate)(void* handle, const char* mid, int32_t mline_index, const char* candidate,
                       int32_t negotiation_epoch);
  int32_t (*open)(void* handle, const char* kind, const char* stream_id);
  int32_t (*write)(void* handle, const char* stream_id, const void* bytes, uint32_t length);
  int32_t (*close_stream)(void* handle, const char* stream_id);
  int32_t (*input)(void* handle, const void* bytes, uint32_t length);
  int32_t (*note_input)(void* handle, uint64_t stamp, uint32_t media_epoch);
  int32_t (*bind)(void* handle, const char* binding, uint32_t length);
  int32_t (*video)(void* handle, const struct zyl_webrtc_frame* frame);
  int32_t (*encoded_frame)(void* handle, const struct zyl_webrtc_encoded* frame);
  int32_t (*drop_encoded)(void* handle, uint32_t rtp_timestamp, uint32_t media_epoch);
  int32_t (*decoded_frame)(void* handle, const struct zyl_webrtc_frame* frame);
  int32_t (*audio)(void* handle, const int16_t* pcm, uint32_t frames, int64_t capture_us);
  void (*cancel)(void* handle);
  void (*destroy)(void* handle);
} zyl_mac_rtc_api;

/* The signaling client library: each function member is its export
 * "zyl_signaling_" followed by the member's name. */
typedef struct zyl_mac_signaling_api {
  void* library;
  uint32_t (*abi)(void); /* 2 */
  void* (*create)(const char* json, uint32_t length, struct zyl_signaling_callbacks callbacks, void* context);
  int32_t (*send)(void* handle, const char* json, uint32_t length);
  void (*cancel)(void* handle);
  void (*destroy)(void* handle);
} zyl_mac_signaling_api;

/* NULL for a NULL or relative path (nothing is opened), a library that does
 * not open, lacks an export, or whose abi is not 3, contract revision not
 * 12 or connection modes lack 1 or 2. */
zyl_mac_rtc_api* zyl_mac_rtc_load(const char* path);
/* Closes the library and frees the table; NULL is allowed. */
void zyl_mac_rtc_unload(zyl_mac_rtc_api* api);

/* NULL like zyl_mac_rtc_load; the one check is an abi of 2. */
zyl_mac_signaling_api* zyl_mac_signaling_load(const char* path);
void zyl_mac_signaling_unload(zyl_mac_signaling_api* api);

#ifdef __cplusplus
}
#endif
#endif
