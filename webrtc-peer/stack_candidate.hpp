#pragma once
// The connection filter applied to a candidate as the WebRTC stack holds it.
#include <string>
#include <vector>

#include "api/candidate.h"
#include "p2p/base/port.h"
#include "webrtc-peer/sdp_text.hpp"

namespace zyl::internet::webrtc {

// The stack names host candidates "local".
inline bool stack_candidate_allowed(const cricket::Candidate& candidate, bool local_connection,
                                    const std::vector<std::string>& addresses) {
  return candidate_allowed(local_connection, candidate.protocol(), candidate.type() == cricket::LOCAL_PORT_TYPE,
                           candidate.address().ipaddr().ToString(), addresses);
}

}  // namespace zyl::internet::webrtc
