#pragma once
// The frame of the handle calls: a NULL handle is the empty-code error, the
// request is parsed with the engine's reader and its "op" compared, as a
// JSON value, with each command name in table order. Any thread.
#include <span>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/protocol/reply_envelope.hpp"

namespace zyl::internet {

template <typename Handle>
struct HandleCommand {
  std::string_view op;
  platform::Json (*run)(Handle& handle, const platform::Json& request);
};

// A request that is not an object or has no "op" fails in the JSON library
// ("invalid_contract"); an "op" naming no command, a non-string included,
// is the empty-code error.
template <typename Handle>
platform::Json run_command(Handle& handle, const platform::Json& request,
                           std::span<const HandleCommand<Handle>> table) {
  const platform::Json& op = request.at("op");
  for (const auto& command : table)
    if (op == platform::Json(command.op)) return command.run(handle, request);
  throw Error(false);
}

// The whole call, answered in the reply envelope.
template <typename Handle>
char* call(Handle* handle, const char* request, std::span<const HandleCommand<Handle>> table) noexcept {
  return protocol::reply([&] {
    if (handle == nullptr) throw Error(false);
    return run_command(*handle, parsed(request), table);
  });
}

}  // namespace zyl::internet
