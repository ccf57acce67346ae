/*
 * Exposes one WebRTC negotiation as a C handle driven by JSON commands. Creation fixes the
 * configuration, the deadline and the permission callback; after that each command goes through
 * the shared command frame to one method of the negotiation. Commands without a result of their
 * own answer true or an empty object.
 */
#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/clock.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/interface/command_table.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/negotiation/rtc_negotiation.hpp"

struct zyl_mac_exchange {
  zyl_mac_exchange(zyl::platform::Json configuration, zyl::platform::Nanoseconds deadline,
                   zyl::desktop::RtcNegotiation::Permission permission)
      : negotiation(std::move(configuration), deadline, std::move(permission)) {}

  zyl::desktop::RtcNegotiation negotiation;
};

namespace zyl::internet {

namespace {

using platform::Json;
using Command = HandleCommand<zyl_mac_exchange>;

constexpr std::int32_t kLongestBudgetMs = 120'000;

// The lambdas capture nothing, so each converts to the plain function pointer that a table entry
// holds.
const std::array kExchangeCommands{
    Command{"request", [](zyl_mac_exchange& handle, const Json&) { return handle.negotiation.request(); }},
    Command{"pending", [](zyl_mac_exchange& handle, const Json&) { return Json(handle.negotiation.pending()); }},
    Command{"push",
            [](zyl_mac_exchange& handle, const Json& request) {
              handle.negotiation.push(request.at("event"));
              return Json(true);
            }},
    Command{"accept",
            [](zyl_mac_exchange& handle, const Json& request) {
              handle.negotiation.accept(request.at("frame"));
              return Json(true);
            }},
    Command{"exchange",
            [](zyl_mac_exchange& handle, const Json& request) {
              // get_ref throws if the key is not a string; otherwise it refers into the request,
              // which lives until the command returns.
              return handle.negotiation.exchange(request.at("peer_key").get_ref<const std::string&>(),
                                                 request.at("frame"));
            }},
    Command{"take", [](zyl_mac_exchange& handle, const Json&) { return handle.negotiation.take(); }},
    Command{"established",
            [](zyl_mac_exchange& handle, const Json&) {
              handle.negotiation.established();
              return Json::object();
            }},
    Command{"close",
            [](zyl_mac_exchange& handle, const Json&) {
              handle.negotiation.close();
              return Json::object();
            }},
};

}  // namespace

}  // namespace zyl::internet

extern "C" {

zyl_mac_exchange* zyl_mac_exchange_create(const char* config, int32_t budget_ms, void* context,
                                          zyl_mac_permission permitted) {
  using namespace zyl;
  // Accepts 1 to 120000 ms, both ends included; 0 and 120001 give no handle.
  if (budget_ms < 1 || budget_ms > internet::kLongestBudgetMs) return nullptr;
  try {
    // Parsed inside the try block, so an unreadable configuration gives null instead of an
    // exception crossing into C.
    platform::Json configuration = internet::parsed(config);
    // A missing callback still makes a handle; every operation that asks is refused.
    auto permission = [permitted, context] { return permitted != nullptr && permitted(context) != 0; };
    // The budget runs from creation, not from the first command: 5000 puts the deadline five
    // seconds from now. The monotonic clock keeps it unaffected by changes to the system time.
    const auto deadline = platform::monotonicNow() + std::chrono::milliseconds(budget_ms);
    return std::make_unique<zyl_mac_exchange>(std::move(configuration), deadline, std::move(permission)).release();
  } catch (...) {
    return nullptr;
  }
}

char* zyl_mac_exchange_call(zyl_mac_exchange* exchange, const char* request) {
  // The span is spelled out because the template cannot deduce its handle type from a std::array.
  return zyl::internet::call(exchange, request, std::span<const zyl::internet::Command>(zyl::internet::kExchangeCommands));
}

// Null is accepted and does nothing. The permission callback's context must stay valid until the
// handle is gone.
void zyl_mac_exchange_destroy(zyl_mac_exchange* exchange) { const std::unique_ptr<zyl_mac_exchange> owned(exchange); }

}  // extern "C"
