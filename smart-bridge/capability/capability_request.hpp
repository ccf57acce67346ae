#pragma once
// What a player asks the host before a session: its capability request turned
// into a codec evidence query, and whether an internet pairing record answers
// a code invitation. Pure functions; any thread.
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::internet {

namespace capability {

// The profile a "connectionCapabilities" request from `receiver` to `host`
// asks evidence for. Its header: internet::Error(false); "windows_sign_in"
// other than true: std::invalid_argument "RTC_SIGN_IN_PURPOSE"; then the
// refusals of the evidence request reader at frame-rate bound 1000.
ZYLCodecProfile profile(const platform::Json& request, std::string_view receiver, std::string_view host);

}  // namespace capability

// True only for a live, internet-enabled record of `invitation` (not empty)
// for `target` with "input_devices" 0..7. Never throws.
bool code_pair_matches(const platform::Json& pair, std::string_view invitation, std::string_view target) noexcept;

}  // namespace zyl::internet
