/*
 * Implements the C functions for broker handles and for the attempt handles looked up through
 * them. Failures become a null handle, a 0 or an error in the reply envelope.
 */
#include <memory>
#include <string>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/interface/broker_handle.hpp"
#include "smart-bridge/protocol/reply_envelope.hpp"

using namespace zyl::internet;

namespace {

// The codecs a WebRTC session can carry: H.264, HEVC and AV1.
constexpr std::uint32_t kWebRtcCodecs = 0x10A;

}  // namespace

extern "C" {

zyl_mac_broker* zyl_mac_broker_create(zyl_mac_account* account, uint32_t codec_mask) {
  if (account == nullptr) return nullptr;
  try {
    // Bits outside the mask are dropped without an error: 0x3 becomes 0x2. The broker keeps a
    // reference to the account, so the account handle must outlive the commands run on it.
    return std::make_unique<zyl_mac_broker>(*account, static_cast<std::uint16_t>(codec_mask & kWebRtcCodecs))
        .release();
  } catch (...) {
    return nullptr;
  }
}

char* zyl_mac_broker_call(zyl_mac_broker* broker, const char* request) {
  return zyl::protocol::reply([&] {
    if (broker == nullptr) throw Error(false);
    return broker_command(*broker, parsed(request));
  });
}

void zyl_mac_broker_destroy(zyl_mac_broker* broker) { const std::unique_ptr<zyl_mac_broker> owned(broker); }

zyl_mac_attempt* zyl_mac_broker_attempt(zyl_mac_broker* broker, const char* access_id) {
  if (broker == nullptr || access_id == nullptr) return nullptr;
  try {
    // The new handle shares the runtime found here, so the runtime lives at least as long as that
    // handle; an unknown id gives null.
    auto runtime = broker->broker.find(access_id);
    if (!runtime) return nullptr;
    return std::make_unique<zyl_mac_attempt>(zyl_mac_attempt{std::move(runtime)}).release();
  } catch (...) {
    return nullptr;
  }
}

char* zyl_mac_attempt_call(zyl_mac_attempt* attempt, const char* request) {
  return zyl::protocol::reply([&] {
    if (attempt == nullptr) throw Error(false);
    return attempt->runtime->call(parsed(request));
  });
}

int32_t zyl_mac_attempt_permitted(zyl_mac_attempt* attempt) {
  // A null attempt reads as not permitted.
  return attempt != nullptr && attempt->runtime->permitted() ? 1 : 0;
}

void zyl_mac_attempt_destroy(zyl_mac_attempt* attempt) { const std::unique_ptr<zyl_mac_attempt> owned(attempt); }

}  // extern "C"
