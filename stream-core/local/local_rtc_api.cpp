#include "stream-core/local/local_rtc_api.hpp"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zyl_apple_rtc_signals {
  std::mutex lock;
  std::deque<std::vector<std::uint8_t>> events;
  std::deque<std::vector<std::uint8_t>> candidates;
  std::function<void()> callback;
  std::string json;
};

extern "C" void zyl_apple_rtc_unload(zyl_apple_rtc_api* api) {
  if (api == nullptr) return;
  if (api->library != nullptr) ::dlclose(api->library);
  std::free(api);  // NOLINT: the table is a C allocation
}

extern "C" void zyl_apple_rtc_signals_destroy(zyl_apple_rtc_signals* signals) {
  std::unique_ptr<zyl_apple_rtc_signals> owned(signals);
}
