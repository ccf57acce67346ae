#pragma once
// Reading what a desktop host answers to a receiver that asks it to stream:
// the reply line to "startCast" and the answers of a host invitation, apart
// from the exchanges that fetched them. Stateless.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/json.hpp"
#include "stream-core/control/host_invitation.hpp"
#include "stream-core/control/receiver_casts.hpp"

namespace zyl::core::ZYLControlClient {

// "accepted", "busy" with its "activeReceiver", anything else unavailable
// with its "message" (or the default refusal). Never fails.
ZYLStartCastResult startCastResult(const platform::Json& reply);

// The host's first answer to an invitation: nothing when it accepted (the
// invitation goes on), busy as a result; any other status is
// ZYLControlError::rejected with the answer's "error".
std::optional<ZYLStartCastResult> invitationAnswer(const platform::Json& answer);

// What one status answer asks of the receiver.
struct InvitationPoll {};
struct InvitationRecommendation {
  ZYLHostInviteRecommendation recommendation;
  std::int64_t answerMilliseconds = 0;  // 1 .. 10^12
};
using InvitationStep = std::variant<InvitationPoll, InvitationRecommendation, ZYLStartCastResult>;

// A status answer for the invitation `requestID`: wait and poll again, let
// the user decide on a proposal, or the invitation's result. Another
// request id, no or an unknown status, or a proposal out of range is
// ZYLControlError::invalidResponse.
InvitationStep invitationStep(const platform::Json& reply, std::string_view requestID);

}  // namespace zyl::core::ZYLControlClient
