#pragma once
// Reading the JSON object a receiver answers to GET "/v1/capabilities",
// apart from the exchange that fetched it. Stateless.
#include "platform/json.hpp"
#include "stream-core/control/receiver_casts.hpp"

namespace zyl::core::ZYLControlClient {

// The capabilities in `answer`. A missing "h264" or "display" object, or
// stream settings out of range, with another codec than the evidence
// selected, or asking for HDR or full range, is invalidResponse; a missing
// or mistyped integer or flag among the settings is invalidRequest. Other
// members are ignored; a malformed "nativeIOS" leaves evidence and settings
// absent.
ZYLReceiverCapabilities readReceiverCapabilities(const platform::Json& answer);

}  // namespace zyl::core::ZYLControlClient
