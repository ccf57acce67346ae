#pragma once
// Fixed items of the pairing proof transcript. Every build that must pair
// with another uses these exact bytes.
#include <string_view>

namespace zyl_pairing {

inline constexpr std::string_view kProofProtocolLabel = "ZYL-PAIRING-PROOF-V1";
inline constexpr std::string_view kRequesterRoleLabel = "REQUESTER";
inline constexpr std::string_view kTargetRoleLabel = "TARGET";

static_assert(kProofProtocolLabel.size() == 20);
static_assert(kRequesterRoleLabel.size() == 9);
static_assert(kTargetRoleLabel.size() == 6);

}  // namespace zyl_pairing
