#include "smart-bridge/records/account_records.hpp"

namespace zyl::internet {

std::string_view role_name(Role role) { return role == Role::host ? "host" : "player"; }

}  // namespace zyl::internet
