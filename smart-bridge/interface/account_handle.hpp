#pragma once
// What a zyl_mac_account handle holds. The self-service reference is read
// and written only atomically; linking also holds the host's link mutex so
// two links never race to create two services.
#include <atomic>
#include <memory>
#include <mutex>

#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/account/self_service.hpp"
#include "smart-bridge/interface/callback_gate.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"

struct zyl_mac_account {
  zyl_mac_account(zyl::internet::Role role, std::shared_ptr<zyl::internet::Client> client,
                  std::shared_ptr<zyl::internet::CallbackGate> callbacks)
      : role(role), client(std::move(client)), callbacks(std::move(callbacks)) {}

  const zyl::internet::Role role;
  std::shared_ptr<zyl::internet::Client> client;
  std::atomic<std::shared_ptr<zyl::internet::SelfService>> self_service;
  // Closed by destroy: the client may live on, the application's context not.
  const std::shared_ptr<zyl::internet::CallbackGate> callbacks;
  std::mutex link;
};

namespace zyl::internet {

// Links `player` to `host`'s self-service, creating it on the first link:
// true when both share one afterwards. Wrong roles or the same account
// twice: false, nothing changes.
bool link_accounts(zyl_mac_account& host, zyl_mac_account& player);

}  // namespace zyl::internet
