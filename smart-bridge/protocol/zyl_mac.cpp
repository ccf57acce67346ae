#include "smart-bridge/protocol/zyl_mac.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"

namespace {

using zyl::platform::Json;

constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

char* copied(const std::string& text) { return strdup(text.c_str()); }

// Runs one command and writes its reply envelope; nothing escapes. Writing
// the success reply is inside the try, so a value that cannot be written
// (text that is not UTF-8) is an "invalid_contract" reply too.
template <typename Command>
char* reply(Command&& command) {
  try {
    try {
      return copied(zyl::platform::writeJsonSorted(Json{{"ok", true}, {"value", command()}}));
    } catch (const zyl::internet::Error& error) {
      return copied(zyl::platform::writeJsonSorted(Json{{"ok", false},
                                                        {"authentication", error.authentication()},
                                                        {"status", error.status()},
                                                        {"code", error.code()}}));
    }
  } catch (...) {
    return strdup(kInvalidContract);
  }
}

}  // namespace

extern "C" {

void zyl_mac_string_free(char* text) { std::free(text); }

uint32_t zyl_mac_transport_revision(void) { return zyl::contract::transport; }

uint32_t zyl_apple_control_revision(void) { return zyl::contract::control; }

uint32_t zyl_apple_desktop_revision(void) { return zyl::contract::desktop; }

char* zyl_mac_protocol(const char* request) {
  return reply([request] { return zyl::protocol::dispatch(request); });
}

}  // extern "C"
