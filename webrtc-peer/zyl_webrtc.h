#ifndef ZYL_WEBRTC_H
#define ZYL_WEBRTC_H
/* libzyl_webrtc: one WebRTC peer connection per streaming session.
 *
 * Every function may be called from any thread and never throws. A peer is
 * named by the handle zyl_webrtc_create returns (a counter value, never an
 * address, never 0, never reused). Callbacks arrive on the peer's own
 * threads; zyl_webrtc_destroy blocks until both are stopped. The three hook
 * records are copied at creation. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZYL_WEBRTC_EXPORT __attribute__((visibility("default")))
#else
#define ZYL_WEBRTC_EXPORT
#endif

typedef struct zyl_webrtc_frame {
  void* native_texture;
  int32_t width;
  int32_t height;
  int64_t capture_us; /* on the zyl_webrtc_now_us clock */
  uint32_t rtp_timestamp;
  void* lifetime;
  void (*retain)(void* lifetime);
  void (*release)(void* lifetime);
  uint32_t media_epoch;
} zyl_webrtc_frame;

typedef struct zyl_webrtc_encoded {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t rtp_timestamp;
  int64_t capture_us;
  int32_t key_frame;
  uint32_t media_epoch;
} zyl_webrtc_encoded;

typedef struct zyl_webrtc_callbacks {
  void* owner;
  int32_t (*permitted)(void* owner); /* required; exactly 1 allows */
  int32_t (*verify_binding)(void* owner, const char* json, uint32_t length); /* required */
  void (*event)(void* owner, const char* json, uint32_t length);            /* required */
  void (*stream)(void* owner, const char* stream_id, const void* bytes, uint32_t length); /* required */
  void (*input_packet)(void* owner, const void* bytes, uint32_t length);
  void (*audio_output)(void* owner, const int16_t* pcm, uint32_t frames, int64_t elapsed_ms);
  void (*video_output)(void* owner, const zyl_webrtc_frame* frame);
  uint16_t (*playout_delay_ms)(void* owner);
} zyl_webrtc_callbacks;

typedef struct zyl_webrtc_video_backend {
  void* owner;
  int32_t (*initialize)(void* owner, const char* json, uint32_t length);
  int32_t (*encode)(void* owner, void* context, const zyl_webrtc_frame* frame, int32_t key_frame);
  int32_t (*set_rates)(void* owner, uint32_t bits_per_second, double frames_per_second);
  void (*release)(void* owner);
} zyl_webrtc_video_backend;

typedef struct zyl_webrtc_decoder_backend {
  void* owner;
  int32_t (*initialize)(void* owner, const char* json, uint32_t length);
  int32_t (*decode)(void* owner, void* context, const zyl_webrtc_encoded* frame);
  void (*release)(void* owner);
  int32_t (*reset)(void* owner);
} zyl_webrtc_decoder_backend;

ZYL_WEBRTC_EXPORT uint32_t zyl_webrtc_abi(void);
ZYL_WEBRTC_EXPORT uint32_t zyl_webrtc_connection_modes(void);
ZYL_WEBRTC_EXPORT uint32_t zyl_webrtc_contract_revision(void);
ZYL_WEBRTC_EXPORT uint32_t zyl_webrtc_codec_mask(void);
ZYL_WEBRTC_EXPORT int64_t zyl_webrtc_now_us(void);

/* The handle, or 0 on any failure. */
ZYL_WEBRTC_EXPORT void* zyl_webrtc_create(const char* config, uint32_t length,
                                          zyl_webrtc_callbacks callbacks,
                                          zyl_webrtc_video_backend video,
                                          zyl_webrtc_decoder_backend decoder);

/* Posting functions: 1 posted. zyl_webrtc_offer answers -1 for anything
 * else; the others 0 when the peer is closed or its queue is full, -1 for an
 * unknown handle or a refused argument. */
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_offer(void* handle, int32_t restart);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_description(void* handle, const char* type, const char* sdp,
                                                 int32_t negotiation_epoch);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_candidate(void* handle, const char* mid, int32_t mline_index,
                                               const char* candidate, int32_t negotiation_epoch);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_open(void* handle, const char* kind, const char* stream_id);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_close_stream(void* handle, const char* stream_id);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_bind(void* handle, const char* binding, uint32_t length);

ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_write(void* handle, const char* stream_id, const void* bytes,
                                           uint32_t length);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_input(void* handle, const void* bytes, uint32_t length);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_note_input(void* handle, uint64_t stamp, uint32_t media_epoch);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_video(void* handle, const zyl_webrtc_frame* frame);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_encoded_frame(void* handle, const zyl_webrtc_encoded* frame);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_drop_encoded(void* handle, uint32_t rtp_timestamp,
                                                  uint32_t media_epoch);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_decoded_frame(void* handle, const zyl_webrtc_frame* frame);
ZYL_WEBRTC_EXPORT int32_t zyl_webrtc_audio(void* handle, const int16_t* pcm, uint32_t frames,
                                           int64_t capture_us);

/* Withdraws permission at once and closes the session with "LOCAL_CANCELLED". */
ZYL_WEBRTC_EXPORT void zyl_webrtc_cancel(void* handle);
/* Ends the handle. From one of the peer's own threads it returns at once and
 * the peer's threads are stopped elsewhere. */
ZYL_WEBRTC_EXPORT void zyl_webrtc_destroy(void* handle);

#ifdef __cplusplus
}
#endif
#endif
