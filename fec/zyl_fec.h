#pragma once
/* The C interface of the parity kernel. Every function may run on any thread
 * at the same time; none keeps state besides tables built once per process,
 * and no exception crosses this boundary. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* dst[i] ^= coefficient * src[i] in GF(2^8) for every i below length; does
 * nothing when length or coefficient is 0. dst and src may not overlap unless
 * they are equal. */
void zyl_fec_mul_xor(uint8_t* dst, const uint8_t* src, size_t length, uint8_t coefficient);

/* Rebuilds the missing data shards of one block. `shards` holds
 * (dataCount + parityCount) * shardLength bytes, shard k at k * shardLength;
 * `present` one flag per shard (non-zero = present). Rebuilt data shards are
 * written into `shards` and their flags set to 1. Returns the number rebuilt
 * (0 when none was missing or too few parity shards are present), or -1 for a
 * null pointer, counts out of range or any other failure. */
int32_t zyl_fec_recover(uint8_t* shards, uint8_t* present, uint64_t dataCount, uint64_t parityCount,
                        uint64_t shardLength);

#ifdef __cplusplus
}
#endif
