#pragma once
// Contract numbers the smart engine and its peers agree on.
#include <cstdint>

namespace zyl::contract {

// The transport contract shared with the WebRTC and signaling libraries.
inline constexpr std::uint32_t transport = 12;
// The control and desktop revisions of desktop documents.
inline constexpr std::uint32_t control = 3;
inline constexpr std::uint32_t desktop = 3;
// The local access envelope and the local trust record.
inline constexpr std::int64_t local_access = 4;
inline constexpr std::int64_t local_trust = 3;

}  // namespace zyl::contract
