#pragma once
// The application's handle on one local-network WebRTC negotiation held by
// the engine: owns the engine's handle, turns commands into calls and
// replies into values or ZYLSmartError, and answers the engine's permission
// question from a ZYLSmartFence.
//
// Calls block until the engine answers and may come from any thread; the
// engine guards the negotiation's state. The engine may ask for permission
// on any of its threads while the object lives; closing the fence makes it
// answer no from then on without ending the handle. Only destruction ends
// the handle, so no call can still be running on it then.
#include <cstdint>
#include <memory>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_fence.hpp"

struct zyl_mac_exchange;

namespace zyl::smart {

class ZYLSmartNegotiation {
 public:
  // `config`: the local session configuration; `remainingMilliseconds`: the
  // negotiation's time budget, 1..120,000. Throws ZYLSmartError
  // "contract_limit" for a configuration over 2 MiB or not UTF-8 once
  // written, and "local_rtc_invalid_attempt" when the engine refuses to
  // create the negotiation (budget out of range included).
  ZYLSmartNegotiation(const platform::Json& config, std::int64_t remainingMilliseconds,
                      std::shared_ptr<ZYLSmartFence> fence);
  ~ZYLSmartNegotiation();
  ZYLSmartNegotiation(const ZYLSmartNegotiation&) = delete;
  ZYLSmartNegotiation& operator=(const ZYLSmartNegotiation&) = delete;

  // One command {"op", ...}: "request", "pending", "push", "accept",
  // "exchange", "take", "established" or "close". Answers the reply's
  // "value"; a failure reply is thrown as its ZYLSmartError ("invalid_contract"
  // for every refusal of the negotiation, the empty code for an unknown op).
  platform::Json call(const platform::Json& command);

 private:
  static std::int32_t permitted(void* context);

  // Declared first so it outlives the handle the engine reads it through.
  const std::shared_ptr<ZYLSmartFence> fence_;
  zyl_mac_exchange* const handle_;
};

}  // namespace zyl::smart
