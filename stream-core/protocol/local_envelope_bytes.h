#pragma once
// C entry point of the local desktop session: the canonical bytes of one
// local access envelope. Stateless; callable from any thread.
#include <stddef.h>

#include "stream-core/protocol/zyl_apple_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parses `input` (one JSON value; trailing white space such as a line feed is
// allowed) as a local access envelope and produces its canonical bytes.
// Returns 0 when a pointer is null, `length` is 0, `capacity` < `length`, or
// anything fails (JSON syntax, a refused envelope, text that cannot be
// written). Otherwise returns the canonical length, and copies the bytes
// (without a terminator) only when that length is below `capacity`: the
// caller compares the result with the capacity.
ZYL_APPLE_EXPORT size_t zyl_apple_local_envelope_bytes(const char* input, size_t length, char* output, size_t capacity);

#ifdef __cplusplus
}
#endif
