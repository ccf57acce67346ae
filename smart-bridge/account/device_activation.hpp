#pragma once
// The registration of one or two accounts' device identities with the
// backend in one exchange: challenge, text rebuilt and compared, every role
// signing, register, and the backend's answer checked to describe exactly
// the identities sent before any account keeps its device. Runs on the
// caller's thread and blocks on each account's worker in turn.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/account/account_client.hpp"

namespace zyl::internet {

// The backend's register reply. A wrong number of accounts, a fired stop
// token or a challenge expiring outside 2..62 s from now: plain Error; a
// challenge text that differs from the one built here or a reply that does
// not list one matching device per role: authentication Error. Account
// failures pass through unchanged.
platform::Json activate_installation(const std::vector<std::shared_ptr<Client>>& accounts, const std::string& label,
                                     const std::string& platform, std::stop_token stop);

}  // namespace zyl::internet
