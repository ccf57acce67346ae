#pragma once
// Documents of one local host and player pair: their configurations and the
// events and frames their negotiation carries. For tests only.
#include <string>

#include "platform/json.hpp"

namespace zyl::test::negotiation {

using platform::Json;

inline const std::string kHostKey(64, 'a');
inline const std::string kPlayerKey(64, 'b');

// A local configuration accepted by webrtc::local_config, with "media" and
// "role" "host" or "player".
Json configuration(const char* role);

// A media record and an RTC identity the binding readers accept.
Json media();
Json identity();

// An SDP in trickle form.
std::string sdp(const char* kind);

Json offer(int epoch = 1);
Json answer(int epoch = 1);
Json candidate(int epoch, int index);
// The host's binding of `configuration` (either side's), granting screen and
// audio, with the digest of its compact text.
Json bindingEvent(const Json& configuration);

// {"sequence", "event"}.
Json message(unsigned long long sequence, Json event);

// A request frame to the host of configuration("host") and an answer frame to
// its player.
Json requestFrame(unsigned long long acknowledged, Json messages);
Json answerFrame(unsigned long long acknowledged, Json messages);

}  // namespace zyl::test::negotiation
