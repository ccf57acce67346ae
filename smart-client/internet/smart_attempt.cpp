#include "smart-client/internet/smart_attempt.hpp"

#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {

ZYLSmartAttempt::ZYLSmartAttempt(Private, zyl_mac_attempt* handle, Entries entries)
    : handle_(handle), entries_(entries) {}

std::shared_ptr<ZYLSmartAttempt> ZYLSmartAttempt::adopt(zyl_mac_attempt* handle) { return adopt(handle, Entries{}); }

std::shared_ptr<ZYLSmartAttempt> ZYLSmartAttempt::adopt(zyl_mac_attempt* handle, Entries entries) {
  return std::make_shared<ZYLSmartAttempt>(Private{}, handle, entries);
}

// Drops only the handle's reference; the broker's own stays.
ZYLSmartAttempt::~ZYLSmartAttempt() { entries_.destroy(handle_); }

platform::Json ZYLSmartAttempt::call(const Json& command) const {
  return ZYLSmartJSON::call(command, [this](const char* request) { return entries_.call(handle_, request); });
}

bool ZYLSmartAttempt::permitted() const { return entries_.permitted(handle_) == 1; }

void ZYLSmartAttempt::fence() const {
  try {
    call(Json{{"op", "fence"}});
  } catch (...) {
    // Fencing is best effort: the runtime answers from its own state.
  }
}

}  // namespace zyl::smart
