/* libzylpairing: the code pairing exchange behind a C interface.
 *
 * A handle is one exchange, used by one thread at a time. Call order per
 * handle: create, write (round 1), read (peer's round 1), write (round 2),
 * read (peer's round 2), then proof any number of times, then destroy.
 * Nothing throws or logs; every failure is a null handle or -1. After a
 * failed call the exchange cannot be trusted to complete: destroy it. */
#ifndef ZYL_PAIRING_H
#define ZYL_PAIRING_H

#include <stddef.h>
#include <stdint.h>

#define ZYL_PAIRING_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* A new exchange for `code` (4 bytes of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789",
 * NUL-terminated); requester != 0 on the side that typed the code. */
ZYL_PAIRING_EXPORT void* zyl_pairing_create(int32_t requester, const char* code);

/* Null is allowed. Wipes the shared secret. */
ZYL_PAIRING_EXPORT void zyl_pairing_destroy(void* handle);

/* Produces this side's next message. The round is used up even when the
 * destination is missing or too small (at most 1024 bytes are needed). */
ZYL_PAIRING_EXPORT int32_t zyl_pairing_write(void* handle, uint8_t* destination, size_t capacity, size_t* length);

/* Accepts the peer's next message of 1 to 1024 bytes. */
ZYL_PAIRING_EXPORT int32_t zyl_pairing_read(void* handle, const uint8_t* message, size_t length);

/* Writes the 32-byte requester proof (requester_proof != 0) or target proof.
 * Fingerprints are 64 lower-case hex characters, device identifiers 1 to 128
 * bytes; always requester first, whichever side asks. */
ZYL_PAIRING_EXPORT int32_t zyl_pairing_proof(void* handle, int32_t requester_proof, const char* requester_key,
                                             const char* target_key, const char* requester_id,
                                             const char* target_id, uint8_t* destination, size_t capacity,
                                             size_t* length);

#ifdef __cplusplus
}
#endif

#endif
