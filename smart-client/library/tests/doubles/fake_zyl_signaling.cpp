// A stand-in for the signaling client library: its five loaded exports and
// abi 2 (DOUBLE_ABI changes it). Sessions are refused; nothing here talks.
#include <cstdint>

#include "signaling/zyl_signaling.h"

#ifndef DOUBLE_ABI
#define DOUBLE_ABI 2
#endif

extern "C" {

uint32_t zyl_signaling_abi(void) { return DOUBLE_ABI; }
uint32_t zyl_signaling_contract_revision(void) { return 12; }
void* zyl_signaling_create(const char*, uint32_t, zyl_signaling_callbacks, void*) { return nullptr; }
int32_t zyl_signaling_send(void*, const char*, uint32_t) { return -1; }
void zyl_signaling_cancel(void*) {}
void zyl_signaling_destroy(void*) {}

}  // extern "C"
