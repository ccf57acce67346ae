#pragma once
// What the zyl_mac_broker and zyl_mac_attempt handles hold. The broker
// refers to its account without owning it; an attempt handle shares its
// runtime with the broker.
#include <cstdint>
#include <memory>

#include "smart-bridge/broker/issued_stream_intents.hpp"
#include "smart-bridge/broker/native_broker.hpp"
#include "smart-bridge/interface/account_handle.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"

struct zyl_mac_broker {
  zyl_mac_broker(zyl_mac_account& account, std::uint16_t codec_mask)
      : broker(account.client, account.role, {codec_mask}, true), account(account) {}

  zyl::internet::pilot::MacBroker broker;
  zyl_mac_account& account;
  // The stream intents this host has issued; its lock is its own.
  zyl::internet::IssuedStreamIntents issued;
};

struct zyl_mac_attempt {
  std::shared_ptr<zyl::internet::pilot::MacBrokerRuntime> runtime;
};

namespace zyl::internet {

// Runs one broker command; the reply envelope is the caller's.
platform::Json broker_command(zyl_mac_broker& broker, const platform::Json& request);

}  // namespace zyl::internet
