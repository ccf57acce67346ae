#include "stream-core/local/local_rtc_api.hpp"

#include <dlfcn.h>

#include <cstdlib>

extern "C" void zyl_apple_rtc_unload(zyl_apple_rtc_api* api) {
  if (api == nullptr) return;
  if (api->library != nullptr) ::dlclose(api->library);
  std::free(api);  // NOLINT: the table is a C allocation
}

extern "C" void zyl_apple_rtc_signals_destroy(zyl_apple_rtc_signals* signals) {
  zyl_mac_exchange_destroy(signals);
}
