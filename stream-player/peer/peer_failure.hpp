#pragma once
// How an attempt's error reads to the user.
#include <exception>
#include <optional>
#include <string>

namespace zyl::player {

// The detail text of a failed attempt; nothing for a cancellation.
std::optional<std::string> peerFailureText(std::exception_ptr error);

}  // namespace zyl::player
