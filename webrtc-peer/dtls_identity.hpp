#pragma once
// The DTLS certificate digest a description announces.
#include <string>

#include "api/jsep.h"

namespace zyl::internet::webrtc {

// "RTC_DESCRIPTION_MISSING" without a description, else sdp_fingerprint()
// of its text (std::invalid_argument with that function's codes).
std::string dtls_fingerprint(const ::webrtc::SessionDescriptionInterface* description);

}  // namespace zyl::internet::webrtc
