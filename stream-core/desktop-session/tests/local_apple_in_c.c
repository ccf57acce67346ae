/* The local desktop entry points as a C caller reaches them: their header
 * compiles as C, and the five names resolve from the loaded program by their
 * plain C names. */
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

#include "stream-core/protocol/zyl_apple_local.h"
#include "stream-core/desktop-session/tests/local_apple_in_c.h"

const char* zyl_test_first_unresolved_apple_name(void) {
  static const char* const names[] = {"zyl_apple_local_bitrate", "zyl_apple_local_envelope_bytes",
                                      "zyl_apple_local_encoder_profiles", "zyl_apple_rtc_unload",
                                      "zyl_apple_rtc_signals_destroy"};
  void* program = dlopen(NULL, RTLD_NOW);
  const char* missing = NULL;
  size_t i;
  if (program == NULL) return "the program itself";
  for (i = 0; i < sizeof names / sizeof names[0] && missing == NULL; ++i)
    if (dlsym(program, names[i]) == NULL) missing = names[i];
  dlclose(program);
  return missing;
}

int32_t zyl_test_bitrate_through_symbol(uint32_t width, uint32_t height, uint32_t fps) {
  int32_t (*bitrate)(uint32_t, uint32_t, uint32_t) = NULL;
  void* program = dlopen(NULL, RTLD_NOW);
  void* symbol = program != NULL ? dlsym(program, "zyl_apple_local_bitrate") : NULL;
  int32_t result = -1;
  if (symbol != NULL) {
    memcpy(&bitrate, &symbol, sizeof bitrate);
    result = bitrate(width, height, fps);
  }
  if (program != NULL) dlclose(program);
  return result;
}

int zyl_test_profiles_refuse_null_in_c(void) {
  ZYLAppleLocalEncoderProfile record;
  size_t count = 7;
  const int refused = zyl_apple_local_encoder_profiles(NULL, 1, "{}", 2, 0, 0, &record, 1, &count) == 0;
  return refused && count == 7;
}
