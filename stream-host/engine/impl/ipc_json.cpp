#include "stream-host/engine/impl/ipc_json.hpp"

namespace zyl::host::ipc {

std::uint64_t unsigned64(const platform::Json& value, std::string_view key) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Values built in code rather than parsed may hold a non-negative signed integer.
  return static_cast<std::uint64_t>(strictInteger(value, key, 0, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace zyl::host::ipc
