/* The ranking and preference tables, in C so that the C test sees the
 * records exactly as C callers do. Included by one C and one C++ file. */
#ifndef ZYL_MEDIA_RANKING_CASES_H
#define ZYL_MEDIA_RANKING_CASES_H

#include <stdint.h>

#include "smart-bridge/media/zyl_media.h"

/* These repeat the codec numbers of media_rules.hpp, a C++ header that the C test cannot include.
   The two sets must stay equal. */
#define AUTO 0u
#define H264 2u
#define HEVC 3u
#define AV1 4u
/* The same numbers as normal_mode and uncapped_mode; a mode above 1 is malformed. */
#define NORMAL 0u
#define UNCAPPED 1u
/* Answers for the encoder and decoder of a candidate. Two SUPPORTED make it verified; an
   UNSUPPORTED one on an exact candidate can explain a refusal. */
#define UNKNOWN 0u
#define UNSUPPORTED 1u
#define SUPPORTED 2u

/* Low latency on, chroma 4:4:4 and full range off. */
#define MEDIA_BPS(codec, mode, w, h, fps, depth, bps, hdr) \
  { (codec), (mode), { (w), (h), (fps), (depth), (bps), 1, (hdr), 0 }, 0 }
/* An 8-bit SDR selection from whole Mbit/s; the unsigned factor keeps the product unsigned. Rates
   such as 2,500,000 bit/s need MEDIA_BPS. */
#define MEDIA(codec, mode, w, h, fps, mbps) MEDIA_BPS(codec, mode, w, h, fps, 8, (mbps) * 1000000u, 0)
/* Depth 10 and the HDR flag go together, since HDR at 8 bit would make the selection malformed.
   The mode is fixed to normal. */
#define HDR10(codec, w, h, fps, mbps) MEDIA_BPS(codec, NORMAL, w, h, fps, 10, (mbps) * 1000000u, 1)
/* The expected choice in rows where nothing is chosen, which are those with status 2 or 3. The
   inner braces hold the eight profile fields. */
#define NOTHING { 0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 }, 0 }
/* The selection comes last: its braces hold commas. */
#define CANDIDATE(encoder, decoder, runtime, ...) { __VA_ARGS__, (encoder), (decoder), (runtime) }
/* Fills the places of the four-element candidate array that a row does not use. */
#define NO_CANDIDATE CANDIDATE(0, 0, 0, NOTHING)
/* The runtime value is 0 because a verified candidate is chosen without it, whereas an unproven
   one with 0 is never tried. */
#define VERIFIED(...) CANDIDATE(SUPPORTED, SUPPORTED, 0, __VA_ARGS__)
/* mask, maxWidth, maxHeight, capacityFps, displayMilliHz, limitToDisplay, maxFps, sdrFallback */
#define LIMITS(mask, mw, mh, capacity, milliHz, limit, maxFps, sdr) \
  { (mask), (mw), (mh), (capacity), (milliHz), (limit), (maxFps), (sdr) }
/* 0x002 for H.264, 0x008 for HEVC and 0x100 for AV1 add up to 0x10A, the same bits the product
   mask uses. */
#define ALL_CODECS 0x10Au
/* Leaves 1080p60 requests unrestricted: the capacity of 0 sets no limit. The display limit is on,
   however, so 62 fps is refused for the 60,000 mHz display although the maximum frame rate is 120. */
#define ROOMY LIMITS(ALL_CODECS, 3840, 2160, 0, 60000, 1, 120, 0)
/* hasRules, then route, sizeFree, autoBitrateCap */
#define NO_RULES 0, { 0, 0, 0 }
/* Expands to two initializers, the has_rules member and the rules record behind it. The route is
   fixed to 1; only the free size and the bitrate cap vary between rows. */
#define RULES(size_free, cap) 1, { 1, (size_free), (cap) }

/* Rows are initialized by position, because the table has to compile as both C and C++. A member
   added or moved here shifts the values of each row. */
typedef struct ranking_case {
  const char* name;
  ZYLMediaSelection request;
  ZYLMediaConstraints constraints;
  uint8_t has_rules;
  ZYLMediaPlayerRules rules;
  /* May exceed the four stored candidates: the row with 4,097 expects the count to be refused,
     which has to happen before the list is read, as reading on would run past the array. */
  uint32_t count;
  /* Stored inside the row so that the table is one static constant. A row with more than four
     candidates needs a larger array here. */
  ZYLMediaCandidate candidates[4];
  /* In the rows, 0 comes with a choice that meets the request and 1 with one that falls short of
     it. With 2 nothing is chosen and the reason is 8; with 3 the request is refused for the reason
     given. */
  ZYLMediaStatus status;
  /* The refusing rows use 1 for invalid input, 2 for the product rule, 3 for a codec or frame rate
     the player lacks, 4 for its size or capacity, 5 for the display rate, 6 for an encoder that
     refuses and 9 for candidates above the requested bitrate. A choice can carry 8 as well, when
     it falls short or is unverified. */
  ZYLMediaReason reason;
  /* Compared field by field, so the bitrate has to match to the bit per second. */
  ZYLMediaSelection chosen;
  /* 1 when the chosen candidate is supported by both encoder and decoder. A choice that rests on
     runtime validation has 0, as does a row without a choice. */
  uint8_t verified;
} ranking_case;

/* The codec is left automatic so that the ranking between codecs decides. Size, frame rate and
   bitrate equal those of the three 1080 selections below, which makes each of them an exact match. */
#define REQUEST_1080 MEDIA(AUTO, NORMAL, 1920, 1080, 60, 20)
#define H264_1080 MEDIA(H264, NORMAL, 1920, 1080, 60, 20)
#define HEVC_1080 MEDIA(HEVC, NORMAL, 1920, 1080, 60, 20)
#define AV1_1080 MEDIA(AV1, NORMAL, 1920, 1080, 60, 20)
/* Smaller than the 1080 request, so choosing it gives status 1. */
#define H264_720 MEDIA(H264, NORMAL, 1280, 720, 60, 10)
/* The encoder's answer is missing, so the outcome hangs on the runtime value. With 1 the candidate
   can be chosen, unverified, if the codec is named and size and bitrate are fixed; with 0 it is
   never tried. */
#define UNPROVEN(runtime, ...) CANDIDATE(UNKNOWN, SUPPORTED, runtime, __VA_ARGS__)

/* Several rows work as pairs that differ in one input. The verified 720p candidate wins both
   before and after a better unverified one, so list order does not decide. 61 fps passes on a
   60,000 mHz display while 62 fails, and 61 fails on 59,940, which pins the slack above the
   display rate. A bitrate of 2,500,000 bit/s is chosen without rules and never with them. A new
   row should change one thing against its neighbour in the same way. */
static const ranking_case ranking_cases[] = {
    {"the exact verified candidate", REQUEST_1080, ROOMY, RULES(0, 0), 1,
     {VERIFIED(H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 0, 0, H264_1080, 1},
    {"with rules 2.5 Mbit/s and 4,500,000 bit/s are never chosen", REQUEST_1080, ROOMY, RULES(1, 0), 2,
     {VERIFIED(MEDIA_BPS(H264, NORMAL, 1920, 1080, 60, 8, 2500000u, 0)),
      VERIFIED(MEDIA_BPS(H264, NORMAL, 1920, 1080, 60, 8, 4500000u, 0)), NO_CANDIDATE, NO_CANDIDATE},
     2, 8, NOTHING, 0},
    {"without rules a 2.5 Mbit/s candidate is chosen", REQUEST_1080, ROOMY, NO_RULES, 1,
     {VERIFIED(MEDIA_BPS(H264, NORMAL, 1920, 1080, 60, 8, 2500000u, 0)), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE},
     1, 8, MEDIA_BPS(H264, NORMAL, 1920, 1080, 60, 8, 2500000u, 0), 1},
    {"every verified candidate above the requested bitrate", MEDIA(H264, NORMAL, 1920, 1080, 60, 10), ROOMY,
     RULES(0, 0), 2, {VERIFIED(H264_1080), VERIFIED(MEDIA(H264, NORMAL, 1920, 1080, 60, 15)), NO_CANDIDATE,
                      NO_CANDIDATE},
     3, 9, NOTHING, 0},
    {"an unverified candidate above the bitrate blocks nothing", MEDIA(H264, NORMAL, 1920, 1080, 60, 10), ROOMY,
     RULES(0, 0), 1, {UNPROVEN(2, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"verified av1 over hevc over h264", REQUEST_1080, ROOMY, RULES(0, 0), 3,
     {VERIFIED(H264_1080), VERIFIED(AV1_1080), VERIFIED(HEVC_1080), NO_CANDIDATE}, 0, 0, AV1_1080, 1},
    {"verified hevc over h264", REQUEST_1080, ROOMY, NO_RULES, 2,
     {VERIFIED(HEVC_1080), VERIFIED(H264_1080), NO_CANDIDATE, NO_CANDIDATE}, 0, 0, HEVC_1080, 1},
    {"a verified candidate replaces a better unverified best", REQUEST_1080, ROOMY, NO_RULES, 2,
     {UNPROVEN(2, AV1_1080), VERIFIED(H264_720), NO_CANDIDATE, NO_CANDIDATE}, 1, 8, H264_720, 1},
    {"an unverified candidate never replaces a verified best", REQUEST_1080, ROOMY, NO_RULES, 2,
     {VERIFIED(H264_720), UNPROVEN(2, AV1_1080), NO_CANDIDATE, NO_CANDIDATE}, 1, 8, H264_720, 1},
    {"runtime validation 1 with a named codec and fixed size and bitrate", H264_1080, ROOMY, RULES(0, 0), 1,
     {UNPROVEN(1, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 0, 8, H264_1080, 0},
    {"runtime validation 1 without rules", H264_1080, ROOMY, NO_RULES, 1,
     {UNPROVEN(1, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 0, 8, H264_1080, 0},
    {"runtime validation 1 with an automatic size", H264_1080, ROOMY, RULES(1, 0), 1,
     {UNPROVEN(1, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"runtime validation 1 with an automatic bitrate", H264_1080, ROOMY, RULES(0, 1), 1,
     {UNPROVEN(1, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"runtime validation 1 with an automatic codec", REQUEST_1080, ROOMY, RULES(0, 0), 1,
     {UNPROVEN(1, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"runtime validation 0 is never tried", H264_1080, ROOMY, NO_RULES, 1,
     {UNPROVEN(0, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"an HDR request met by SDR with the fallback and no rules", HDR10(HEVC, 1920, 1080, 60, 20),
     LIMITS(ALL_CODECS, 3840, 2160, 0, 60000, 1, 120, 1), NO_RULES, 1,
     {VERIFIED(HEVC_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 1, 8, HEVC_1080, 1},
    {"an HDR request without the fallback", HDR10(HEVC, 1920, 1080, 60, 20), ROOMY, NO_RULES, 1,
     {VERIFIED(HEVC_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"an HDR request with the fallback under rules", HDR10(HEVC, 1920, 1080, 60, 20),
     LIMITS(ALL_CODECS, 3840, 2160, 0, 60000, 1, 120, 1), RULES(0, 0), 1,
     {VERIFIED(HEVC_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8, NOTHING, 0},
    {"61 fps on a 60,000 mHz display", MEDIA(AUTO, NORMAL, 1920, 1080, 61, 20), ROOMY, RULES(0, 0), 1,
     {VERIFIED(MEDIA(HEVC, NORMAL, 1920, 1080, 61, 20)), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 0, 0,
     MEDIA(HEVC, NORMAL, 1920, 1080, 61, 20), 1},
    {"62 fps on a 60,000 mHz display", MEDIA(AUTO, NORMAL, 1920, 1080, 62, 20), ROOMY, RULES(0, 0), 1,
     {VERIFIED(MEDIA(HEVC, NORMAL, 1920, 1080, 62, 20)), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 5, NOTHING,
     0},
    {"61 fps on a 59,940 mHz display", MEDIA(AUTO, NORMAL, 1920, 1080, 61, 20),
     LIMITS(ALL_CODECS, 3840, 2160, 0, 59940, 1, 120, 0), RULES(0, 0), 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 5, NOTHING, 0},
    {"a named codec outside the product rule", MEDIA(H264, NORMAL, 2560, 1440, 60, 20), ROOMY, RULES(0, 0), 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 2, NOTHING, 0},
    {"a named codec the player cannot decode", HEVC_1080, LIMITS(0x002, 3840, 2160, 0, 60000, 1, 120, 0), NO_RULES,
     0, {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 3, NOTHING, 0},
    {"a named codec above the player's capacity", HEVC_1080, LIMITS(ALL_CODECS, 0, 0, 30, 0, 0, 0, 0), NO_RULES, 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 4, NOTHING, 0},
    {"4,097 candidates", REQUEST_1080, ROOMY, NO_RULES, 4097,
     {VERIFIED(H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 1, NOTHING, 0},
    {"a malformed request", MEDIA_BPS(AUTO, NORMAL, 1920, 1080, 60, 8, 20000000u, 1), ROOMY, NO_RULES, 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 1, NOTHING, 0},
    {"a request larger than the player with a fixed size", MEDIA(HEVC, NORMAL, 3840, 2160, 60, 20),
     LIMITS(ALL_CODECS, 1080, 1920, 0, 60000, 1, 120, 0), RULES(0, 0), 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 4, NOTHING, 0},
    {"a request above the player's frame rate", MEDIA(HEVC, NORMAL, 1920, 1080, 120, 20),
     LIMITS(ALL_CODECS, 3840, 2160, 0, 0, 0, 60, 0), RULES(0, 0), 0,
     {NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 3, NOTHING, 0},
    {"an exact candidate the encoder refuses", REQUEST_1080, ROOMY, NO_RULES, 1,
     {CANDIDATE(UNSUPPORTED, SUPPORTED, 2, H264_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 6, NOTHING, 0},
    {"an exact candidate the decoder refuses beside an exact unverified one", REQUEST_1080, ROOMY, NO_RULES, 2,
     {UNPROVEN(0, HEVC_1080), CANDIDATE(SUPPORTED, UNSUPPORTED, 0, H264_1080), NO_CANDIDATE, NO_CANDIDATE}, 2, 8,
     NOTHING, 0},
    {"a supported candidate the player cannot decode explains the refusal", REQUEST_1080,
     LIMITS(0x002, 3840, 2160, 0, 60000, 1, 120, 0), NO_RULES, 1,
     {VERIFIED(AV1_1080), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 3, 3, NOTHING, 0},
    {"a supported candidate outside the product rule explains nothing", HDR10(AUTO, 1920, 1080, 60, 20), ROOMY,
     NO_RULES, 1, {VERIFIED(HDR10(H264, 1920, 1080, 60, 20)), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 2, 8,
     NOTHING, 0},
    {"uncapped request and choice of the same size", MEDIA(AV1, UNCAPPED, 1920, 1080, 240, 20),
     LIMITS(ALL_CODECS, 0, 0, 0, 0, 0, 0, 0), NO_RULES, 1,
     {VERIFIED(MEDIA(AV1, UNCAPPED, 1920, 1080, 144, 20)), NO_CANDIDATE, NO_CANDIDATE, NO_CANDIDATE}, 0, 0,
     MEDIA(AV1, UNCAPPED, 1920, 1080, 144, 20), 1},
};

/* One row per rule of the preference, in its order; `b` never wins over `a`. */
typedef struct preference_case {
  const char* name;
  /* Plain selections, not candidates: verification and runtime validation play no part in this
     comparison. */
  ZYLMediaSelection a;
  ZYLMediaSelection b;
  ZYLMediaSelection request;
  /* Changes the order of the rules: with it the exact size comes before the frame rate, and
     selections of the same codec are separated by width and then bitrate. */
  uint8_t with_rules;
  /* 0 marks a tie, not a win for the other side, because the tests also expect 0 with the two
     swapped. */
  uint8_t a_wins;
} preference_case;

#define HEVC_720 MEDIA(HEVC, NORMAL, 1280, 720, 60, 10)

/* Where it can, a row favours the second selection in a later rule, so that the first wins only if
   the named rule is applied earlier. For frame rate before area, H.264 720p at 60 fps meets AV1
   1080p at 30, which has the larger area and the better codec. In the width row 1280x720 and
   720x1280 have equal areas and the second has the higher bitrate, so only the width can decide
   for the first. */
static const preference_case preference_cases[] = {
    {"HDR as requested", AV1_1080, HDR10(AV1, 1920, 1080, 60, 20), REQUEST_1080, 0, 1},
    {"the named codec before a better one", HEVC_1080, AV1_1080, HEVC_1080, 0, 1},
    {"the requested mode", MEDIA(AV1, NORMAL, 1280, 720, 60, 10), MEDIA(AV1, UNCAPPED, 1920, 1080, 120, 20),
     REQUEST_1080, 0, 1},
    {"with rules the exact size before the frame rate", MEDIA(HEVC, NORMAL, 1920, 1080, 30, 10), HEVC_720,
     HEVC_1080, 1, 1},
    {"without rules the exact request before the codec", H264_1080, MEDIA(AV1, NORMAL, 1920, 1080, 60, 15),
     REQUEST_1080, 0, 1},
    {"uncapped: the larger area before the frame rate", MEDIA(AV1, UNCAPPED, 1920, 1080, 120, 20),
     MEDIA(AV1, UNCAPPED, 1280, 720, 240, 20), MEDIA(AV1, UNCAPPED, 1920, 1080, 240, 20), 0, 1},
    {"the higher frame rate before the area", MEDIA(H264, NORMAL, 1280, 720, 60, 10),
     MEDIA(AV1, NORMAL, 1920, 1080, 30, 10), REQUEST_1080, 0, 1},
    {"the larger area before the codec", MEDIA(H264, NORMAL, 1280, 720, 60, 10),
     MEDIA(AV1, NORMAL, 854, 480, 60, 10), REQUEST_1080, 0, 1},
    {"av1 over hevc", MEDIA(AV1, NORMAL, 1280, 720, 60, 10), HEVC_720, REQUEST_1080, 0, 1},
    {"hevc over h264", HEVC_720, MEDIA(H264, NORMAL, 1280, 720, 60, 10), REQUEST_1080, 0, 1},
    {"same codec without rules is a tie", HEVC_720, MEDIA(HEVC, NORMAL, 1280, 720, 60, 12), REQUEST_1080, 0, 0},
    {"same codec with rules: the larger width", HEVC_720, MEDIA(HEVC, NORMAL, 720, 1280, 60, 12), REQUEST_1080, 1,
     1},
    {"same codec with rules: then the higher bitrate", MEDIA(HEVC, NORMAL, 1280, 720, 60, 12), HEVC_720,
     REQUEST_1080, 1, 1},
};

#endif
