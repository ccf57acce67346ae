#ifndef ZYL_APPLE_LOCAL_H
#define ZYL_APPLE_LOCAL_H
/* C entry points of the local desktop session: the automatic bitrate, the
 * canonical local access envelope (local_envelope_bytes.h) and the host's
 * encoder profiles read from its capability reply. Text crosses as UTF-8
 * JSON with an explicit length; the caller owns every buffer and no pointer
 * is kept. Stateless and reentrant; no failure leaves in any form but the
 * documented return value. */
#include <stddef.h>
#include <stdint.h>

#include "stream-core/protocol/local_envelope_bytes.h"
#include "stream-core/protocol/zyl_apple_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One media row the host offers. Codec bits: 2 "h264", 8 "hevc", 256 "av1". */
typedef struct ZYLAppleLocalEncoderProfile {
  uint32_t width;
  uint32_t height;
  uint32_t bitrate_mbps;  /* 3..100 */
  uint16_t codec_mask;    /* codecs the host's encoder reports "Supported" for */
  uint16_t unknown_mask;  /* codecs listed with "Unknown" support */
} ZYLAppleLocalEncoderProfile;

/* The automatic bitrate in Mbit/s, 3..100: the tier of width x height
 * (counted in 64 bits) scaled by fps / 60. */
ZYL_APPLE_EXPORT int32_t zyl_apple_local_bitrate(uint32_t width, uint32_t height, uint32_t fps);

/* Reads the host's "connectionCapabilities" reply (1..65,536 bytes) against
 * the player's request as sent (1..4,096 bytes) and writes the rows offered
 * for that request into `profiles` (room for `capacity`). `smart`: the
 * session runs on the smart engine; `automatic_resolution`: rows of any
 * size are offered. Returns 1 and writes `*count` on success; 0 on any
 * failure (null pointer, bounds, JSON that is not strict, a reply that is
 * not this host's valid answer, a malformed media row, more offered rows
 * than `capacity`), leaving `*count` unwritten and the records written so
 * far in place. */
ZYL_APPLE_EXPORT int zyl_apple_local_encoder_profiles(const char* reply, size_t reply_length, const char* request,
                                                      size_t request_length, int smart, int automatic_resolution,
                                                      ZYLAppleLocalEncoderProfile* profiles, size_t capacity,
                                                      size_t* count);

#ifdef __cplusplus
}
#endif
#endif
