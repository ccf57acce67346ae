/*
 * Creates an engine negotiation, passes it commands as JSON text and destroys it with the object.
 * The raw fence pointer handed over at creation comes back to permitted(), which answers from the
 * fence's state at that moment.
 */
#include "smart-client/negotiation/smart_negotiation.hpp"

#include <limits>
#include <string>
#include <utility>

#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {

namespace {

zyl_mac_exchange* created(const platform::Json& config, std::int64_t remainingMilliseconds, void* context,
                          zyl_mac_permission permission) {
  // Encoding runs first, so an oversized configuration fails with its own code whatever the budget
  // is.
  const std::string text = ZYLSmartJSON::encoded(config);
  // A budget beyond 32 bits is out of the engine's range like any other.
  if (remainingMilliseconds < std::numeric_limits<std::int32_t>::min() ||
      remainingMilliseconds > std::numeric_limits<std::int32_t>::max())
    throw ZYLSmartError("local_rtc_invalid_attempt", false, 0);
  // Without the range check, a budget of 2^32 + 1 would narrow to 1 here and look valid.
  zyl_mac_exchange* handle =
      zyl_mac_exchange_create(text.c_str(), static_cast<std::int32_t>(remainingMilliseconds), context, permission);
  if (handle == nullptr) throw ZYLSmartError("local_rtc_invalid_attempt", false, 0);
  return handle;
}

}  // namespace

// If created() throws, the destructor does not run, so there is never a null handle to destroy.
ZYLSmartNegotiation::ZYLSmartNegotiation(const platform::Json& config, std::int64_t remainingMilliseconds,
                                         std::shared_ptr<ZYLSmartFence> fence)
    : fence_(std::move(fence)), handle_(created(config, remainingMilliseconds, fence_.get(), &permitted)) {}

ZYLSmartNegotiation::~ZYLSmartNegotiation() { zyl_mac_exchange_destroy(handle_); }

platform::Json ZYLSmartNegotiation::call(const platform::Json& command) {
  return ZYLSmartJSON::call(command, [this](const char* text) { return zyl_mac_exchange_call(handle_, text); });
}

std::int32_t ZYLSmartNegotiation::permitted(void* context) {
  // No fence means no permission.
  if (context == nullptr) return 0;
  return static_cast<const ZYLSmartFence*>(context)->current() ? 1 : 0;
}

}  // namespace zyl::smart
