#pragma once
// What the peer reads out of session description text itself: the DTLS
// certificate digest and each media section's ICE user fragment. Pure
// functions over SDP text; any thread. Lines end at LF; one CR before it is
// dropped.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::internet::webrtc {

// The 64 lower-case hex digits of the description's "a=fingerprint:sha-256 "
// lines, which must all agree. Another algorithm (compared case-sensitively)
// is std::invalid_argument("RTC_FINGERPRINT_ALGORITHM"); a malformed value,
// disagreeing lines or no line at all is "RTC_FINGERPRINT".
std::string sdp_fingerprint(std::string_view sdp);

// Media section id -> its "a=ice-ufrag:" value, or the session-level one
// when the section has none. Sections without "a=mid:" are left out.
std::map<std::string, std::string> section_ufrags(std::string_view sdp);

// Whether a candidate may be used on this connection. Internet connections
// take every candidate (relay-only is the ICE transport type's job); local
// ones take UDP host candidates on a listed address only.
bool candidate_allowed(bool local_connection, std::string_view protocol, bool host,
                       std::string_view address, const std::vector<std::string>& addresses);

}  // namespace zyl::internet::webrtc
