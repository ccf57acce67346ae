#include "smart-bridge/protocol/zyl_mac.h"

#include <cstdlib>

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"
#include "smart-bridge/protocol/reply_envelope.hpp"

extern "C" {

void zyl_mac_string_free(char* text) { std::free(text); }

uint32_t zyl_mac_transport_revision(void) { return zyl::contract::transport; }

uint32_t zyl_apple_control_revision(void) { return zyl::contract::control; }

uint32_t zyl_apple_desktop_revision(void) { return zyl::contract::desktop; }

char* zyl_mac_protocol(const char* request) {
  return zyl::protocol::reply([request] { return zyl::protocol::dispatch(request); });
}

}  // extern "C"
