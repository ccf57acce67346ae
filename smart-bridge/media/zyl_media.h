#pragma once
/* C records of media profiles, selections and preferences, and the media
 * rules every media decision applies. Pure functions of their arguments:
 * callable from any thread, never failing (an out-of-range record answers 0,
 * an empty mask or reason 1).
 *
 * Numbers used below (all unsigned 32-bit):
 *   codec   0 automatic (any codec), 1 unrecognised, 2 H.264, 3 HEVC, 4 AV1
 *   mode    0 normal (frame rate capped at the profile's fps), 1 uncapped
 *   route   0 local native engine, 1 local smart engine, 2 internet
 *   codec mask bits: H.264 0x002, HEVC 0x008, AV1 0x100 (0x10A together) */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codec numbers, operations and probe verdicts as the records carry them. */
typedef uint32_t ZYLVideoCodec;
enum {
  ZYLVideoCodecAutomatic = 0,
  ZYLVideoCodecUnrecognised = 1,
  ZYLVideoCodecH264 = 2,
  ZYLVideoCodecHEVC = 3,
  ZYLVideoCodecAV1 = 4
};

typedef uint32_t ZYLCodecOperation;
enum { ZYLCodecOperationEncode = 0, ZYLCodecOperationDecode = 1 };

typedef uint32_t ZYLCodecSupport;
enum { ZYLCodecSupportUnknown = 0, ZYLCodecSupportUnsupported = 1, ZYLCodecSupportSupported = 2 };

typedef struct ZYLCodecProfile {
  uint32_t width;
  uint32_t height;
  uint32_t fps;
  uint32_t bitDepth; /* 8 or 10 */
  uint32_t bitrate;  /* bits per second */
  uint8_t lowLatency;
  uint8_t hdr;
  uint8_t chroma444;
} ZYLCodecProfile;

/* What one encode or decode probe saw. `validated` holds one bit per check
 * the probe proved (bits 0..5; 0x3F when all passed); `hardware` is non-zero
 * when a hardware codec served the probe. */
typedef struct ZYLCodecObservation {
  ZYLVideoCodec codec;
  ZYLCodecOperation operation;
  ZYLCodecSupport support; /* as the probe reported it */
  ZYLCodecProfile profile; /* the profile the probe actually ran */
  uint32_t validated;
  uint8_t hardware;
} ZYLCodecObservation;

typedef struct ZYLMediaSelection {
  uint32_t codec;
  uint32_t mode;
  ZYLCodecProfile profile;
  uint8_t fullRange;
} ZYLMediaSelection;

/* The player's streaming preference in numbers. */
typedef struct ZYLMediaPreference {
  uint8_t fixedResolution; /* 1 explicit size, 0 automatic */
  uint32_t width;
  uint32_t height;
  uint32_t fps;
  uint32_t codec;
  uint32_t bitrateMode;  /* 0 automatic, 1 fixed value, 2 limit */
  uint32_t bitrateValue; /* Mbit/s, mode 1 */
  uint32_t bitrateLimit; /* Mbit/s, mode 2 */
} ZYLMediaPreference;

/* 1 when the selection is malformed (codec not 2..4, mode above 1, width or
 * height outside 1..16384, fps outside 1..1000, bit depth not 8 or 10, a flag
 * above 1, HDR without bit depth 10, bitrate outside 1..100,000,000); 2 when
 * the media product rule does not admit its codec; 0 when it does. */
uint32_t ZYLMediaProductReason(const ZYLMediaSelection* selection);

/* The OR of the bits of the codecs the media product rule admits for the
 * selection, trying AV1, HEVC and H.264; codec 0 lets every codec be tried. */
uint16_t ZYLMediaProductMask(const ZYLMediaSelection* selection);

/* The support an observation proves: unsupported for a codec other than 2..4,
 * an operation above 1, a profile outside 1..16384 × 1..16384 at 1..1000 fps,
 * a bit depth other than 8 or 10, a flag above 1, HDR without bit depth 10,
 * or a stored support of 1; unknown for a stored support other than 2 or a
 * validation mask missing any of its six bits; supported otherwise. The
 * bitrate is not judged. */
ZYLCodecSupport ZYLCodecEffectiveSupport(ZYLCodecObservation observation);

/* 1 when the observation proves exactly the requested profile: every field
 * of its profile (bitrate included) equals the request's, it is within the
 * bounds above, and it is supported with all six checks; else 0 (also for a
 * null pointer). */
uint8_t ZYLCodecUsable(const ZYLCodecObservation* observation, const ZYLCodecProfile* requested);

/* The automatic bitrate of a route in Mbit/s (3..100), 0 when none applies. */
uint32_t ZYLMediaAutoBitrate(uint32_t route, const ZYLMediaSelection* selection);

#ifdef __cplusplus
}
#endif
