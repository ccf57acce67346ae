#ifndef ZYL_LOCAL_APPLE_IN_C_H
#define ZYL_LOCAL_APPLE_IN_C_H
/* Test helpers compiled as C (local_apple_in_c.c). */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* NULL when all five entry points resolve by name, else the first that does not. */
const char* zyl_test_first_unresolved_apple_name(void);
/* zyl_apple_local_bitrate called through its resolved symbol; -1 when unresolved. */
int32_t zyl_test_bitrate_through_symbol(uint32_t width, uint32_t height, uint32_t fps);
/* 1 when the profile reader refuses a null reply and leaves the count alone. */
int zyl_test_profiles_refuse_null_in_c(void);

#ifdef __cplusplus
}
#endif
#endif
