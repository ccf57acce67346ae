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

/* One way to carry a stream: a selection with what the host's encoder and
 * the player's decoder are known to do with it. */
typedef struct ZYLMediaCandidate {
  ZYLMediaSelection media;
  ZYLCodecSupport encoder;
  ZYLCodecSupport decoder;
  /* 0 never unproven, 1 unproven only when the rules permit, 2 unproven allowed */
  uint8_t runtimeValidation;
} ZYLMediaCandidate;

/* What the player can show. */
typedef struct ZYLMediaConstraints {
  uint16_t codecMask;      /* codecs it decodes */
  uint32_t maxWidth;       /* 0 in either dimension: no size limit */
  uint32_t maxHeight;
  uint32_t capacityFps;    /* 0: none */
  uint32_t displayMilliHz; /* 0: unknown */
  uint8_t limitToDisplay;
  uint32_t maxFps;         /* 0: none */
  uint8_t sdrFallback;     /* an HDR request may be met by 8-bit SDR */
} ZYLMediaConstraints;

/* The player's own choices, when it made them. */
typedef struct ZYLMediaPlayerRules {
  uint32_t route;
  uint8_t sizeFree;       /* automatic resolution: any size that fits is welcome */
  uint8_t autoBitrateCap; /* automatic bitrate: nothing above the route's automatic bitrate */
} ZYLMediaPlayerRules;

typedef uint32_t ZYLMediaStatus;
enum {
  ZYLMediaStatusChosen = 0,
  ZYLMediaStatusChosenWithoutRules = 1,
  ZYLMediaStatusUnverified = 2,
  ZYLMediaStatusRefused = 3
};

typedef uint32_t ZYLMediaReason;
enum {
  ZYLMediaReasonNone = 0,
  ZYLMediaReasonInvalidInput = 1,
  ZYLMediaReasonOutsideProduct = 2,
  ZYLMediaReasonNotDecodable = 3, /* or a frame rate above the player's maximum */
  ZYLMediaReasonTooLarge = 4,     /* size or capacity above the player's limits */
  ZYLMediaReasonAboveDisplay = 5,
  ZYLMediaReasonEncoderUnsupported = 6,
  ZYLMediaReasonDecoderUnsupported = 7,
  ZYLMediaReasonUnverified = 8,
  ZYLMediaReasonBitrateLimit = 9
};

typedef struct ZYLMediaEvaluation {
  ZYLMediaStatus status;
  ZYLMediaReason reason;
  ZYLMediaSelection selection; /* all zero when nothing was chosen */
  uint8_t verified;
} ZYLMediaEvaluation;

/* The most candidates one evaluation looks at. */
#define ZYL_MEDIA_CANDIDATE_LIMIT 4096u

/* Ranks `count` candidates for the requested selection; `rules` may be NULL
 * (the choice is not the player's own). Never fails: a NULL request or
 * constraints, a malformed request, more than ZYL_MEDIA_CANDIDATE_LIMIT
 * candidates or a NULL list with a count answer status 3, reason 1. */
ZYLMediaEvaluation ZYLMediaEvaluateCandidates(const ZYLMediaSelection* selection,
                                              const ZYLMediaConstraints* constraints,
                                              const ZYLMediaCandidate* candidates, uint32_t count,
                                              const ZYLMediaPlayerRules* rules);

/* 1 when `a` is preferred to `b` for the request, else 0 (also on a tie and
 * for a NULL argument). `withRules` non-zero when the player's rules apply. */
uint8_t ZYLMediaBetter(const ZYLMediaSelection* a, const ZYLMediaSelection* b, const ZYLMediaSelection* requested,
                       uint8_t withRules);

#ifdef __cplusplus
}
#endif
