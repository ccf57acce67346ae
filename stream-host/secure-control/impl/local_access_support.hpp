#pragma once
// Small helpers the local access handler's sources share.
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"

namespace zyl::host::impl {

// The handler's own failures.
[[noreturn]] inline void fail(const char* code) { throw smart::ZYLSmartError(code, false, 0); }

// A text member of a canonical envelope; "" when absent or not text.
inline std::string textMember(const platform::Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace zyl::host::impl
