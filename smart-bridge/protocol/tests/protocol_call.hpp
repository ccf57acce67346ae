#pragma once
// The dispatcher's C entry as the tests call it, and the replies they compare.
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/protocol/zyl_mac.h"

namespace zyl::internet::test {

struct StringFree {
  void operator()(char* text) const { zyl_mac_string_free(text); }
};

inline std::string protocol(const platform::Json& request) {
  const std::unique_ptr<char, StringFree> reply(zyl_mac_protocol(request.dump().c_str()));
  return reply ? std::string(reply.get()) : "<null>";
}

inline std::string ok(const platform::Json& value) {
  return R"({"ok":true,"value":)" + platform::writeJsonSorted(value) + "}";
}

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

}  // namespace zyl::internet::test
