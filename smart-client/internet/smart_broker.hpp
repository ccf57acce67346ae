#pragma once
// The application's handle on the engine's session broker of one device
// account: its commands, synchronous or queued, and its attempts.
//
// Shared. call(), attempt() and close() run on the calling thread, any
// thread. perform() and performJSON() run one at a time, in the order they
// were submitted, on the broker's serial queue "zyl.smart.broker-rpc", and
// complete there; a queued command holds the broker.
//
// The broker holds its account. The last reference hands the engine
// broker's destruction (which stops the engine's worker) to a pool thread
// that holds the account until it has returned, so releasing never waits
// and the account outlives the engine broker.
//
// Failures: ZYLSmartError "broker_unavailable" and "attempt_not_found"
// (authentication false, status 0); commands fail as the JSON bridge
// decodes them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/internet/smart_attempt.hpp"

namespace zyl::smart {

class ZYLSmartBroker : public std::enable_shared_from_this<ZYLSmartBroker> {
  struct Private {};

 public:
  using Json = platform::Json;
  using Completion = ZYLSmartAccount::Completion;
  using JSONCompletion = ZYLSmartAccount::JSONCompletion;

  // A broker keeping the codec bits of `codecMask` the engine knows.
  static std::shared_ptr<ZYLSmartBroker> create(std::shared_ptr<ZYLSmartAccount> account, std::uint16_t codecMask);
  ZYLSmartBroker(Private, std::shared_ptr<ZYLSmartAccount> account, zyl_mac_broker* handle);
  ~ZYLSmartBroker();
  ZYLSmartBroker(const ZYLSmartBroker&) = delete;
  ZYLSmartBroker& operator=(const ZYLSmartBroker&) = delete;

  // A new handle on the attempt of the access request `id`.
  std::shared_ptr<ZYLSmartAttempt> attempt(const std::string& id) const;
  // One broker command ({"op": ...}); the reply's "value".
  Json call(const Json& command) const;
  // call() on the broker's queue; `completion` runs there with the failure,
  // else the value.
  void perform(Json command, Completion completion);
  // perform() for JSON bytes. The bytes are read here and their failure
  // thrown before anything is queued; the value comes back as sorted
  // compact JSON, a bare scalar as its own text ("contract_limit" past
  // 2 MiB).
  void performJSON(std::string_view bytes, JSONCompletion completion);
  // Asks the engine to end every attempt; the broker stays usable. Engine
  // errors are discarded.
  void close() const;

 private:
  const std::shared_ptr<ZYLSmartAccount> account_;
  zyl_mac_broker* const handle_;
  platform::SerialQueue queue_{"zyl.smart.broker-rpc"};
};

}  // namespace zyl::smart
