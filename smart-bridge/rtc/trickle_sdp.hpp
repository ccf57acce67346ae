#pragma once
// The trickle form of a session description: candidates travel as events of
// their own, never inside the SDP. Pure function; any thread.
#include <string>
#include <string_view>

namespace zyl::internet::webrtc {

// The SDP without its "a=candidate:" and "a=end-of-candidates" lines. Every
// other line is kept as it stands: its LF, a CR before it, and a last line
// without LF. An empty SDP, one over 131,072 bytes or one holding a NUL
// byte is std::invalid_argument("RTC_LOCAL_SDP").
std::string local_trickle_sdp(std::string_view sdp);

}  // namespace zyl::internet::webrtc
