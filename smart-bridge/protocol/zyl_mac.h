#pragma once
/* The C interface of the smart engine: JSON text in, a newly allocated JSON
 * text out. Every JSON-returning call answers exactly one of
 *   {"ok":true,"value":V}
 *   {"authentication":A,"code":C,"ok":false,"status":S}   (the engine's internet error;
 *                                                         C is "" for the empty-code error)
 *   {"code":"invalid_contract","ok":false}                (any other failure)
 * compact, members in byte order. The caller owns the text and releases it
 * with zyl_mac_string_free. Every function may be called from any thread at
 * any time; no failure crosses this boundary in any other form. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Releases a reply text; NULL is harmless. */
void zyl_mac_string_free(char* text);

/* 12: the transport contract revision shared with the session libraries. */
uint32_t zyl_mac_transport_revision(void);
/* 3 and 3: the control and desktop revisions of desktop documents. */
uint32_t zyl_apple_control_revision(void);
uint32_t zyl_apple_desktop_revision(void);

/* Stateless protocol services. `request` is a NUL-terminated UTF-8 JSON object
 * {"op": ..., ...}, read only during the call. NULL or longer than 2,097,152
 * bytes: the empty-code error; not JSON, not an object or without "op":
 * "invalid_contract"; an "op" that is not a known string: the empty-code error. */
char* zyl_mac_protocol(const char* request);

#ifdef __cplusplus
}
#endif
