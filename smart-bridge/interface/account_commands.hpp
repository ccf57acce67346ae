#pragma once
// The commands of zyl_mac_account_call, in the order "op" is compared with
// them. Each runs on the calling thread and blocks until the account's
// worker (or the linked self-service) has answered.
#include <span>

#include "smart-bridge/interface/account_handle.hpp"
#include "smart-bridge/interface/command_table.hpp"

namespace zyl::internet {

std::span<const HandleCommand<zyl_mac_account>> account_commands();

}  // namespace zyl::internet
