#pragma once
// The reply envelope every JSON-returning zyl_mac_* call answers with, for
// the engine's C exports only. Pure; any thread.
#include <cstring>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::protocol {

inline constexpr const char* kInvalidContractReply = R"({"code":"invalid_contract","ok":false})";

// Runs `command` and answers its value as {"ok":true,"value":V}, an
// internet::Error as {"authentication","code","ok","status"} and anything
// else as "invalid_contract", in a strdup'd text; nothing escapes. Writing
// the success reply is inside the try, so a value that cannot be written
// (text that is not UTF-8) is an "invalid_contract" reply too.
template <typename Command>
char* reply(Command&& command) noexcept {
  try {
    try {
      return ::strdup(platform::writeJsonSorted(platform::Json{{"ok", true}, {"value", command()}}).c_str());
    } catch (const internet::Error& error) {
      return ::strdup(platform::writeJsonSorted(platform::Json{{"ok", false},
                                                               {"authentication", error.authentication()},
                                                               {"status", error.status()},
                                                               {"code", error.code()}})
                          .c_str());
    }
  } catch (...) {
    return ::strdup(kInvalidContractReply);
  }
}

}  // namespace zyl::protocol
