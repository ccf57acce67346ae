/*
 * Turns a host's JSON replies into results the caller can act on. The small readers at the top
 * give nothing for a missing or mistyped member, and the three public functions then decide
 * whether that means a default, a refusal or an invalid response. Status texts are compared
 * exactly, and nothing is kept between calls.
 */
#include "stream-core/control/impl/host_replies.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

using platform::Json;

constexpr const char* kDefaultRefusal = "The Host rejected the streaming request.";
constexpr std::int64_t kDefaultAnswerMilliseconds = 60'000;
// Far beyond any real answer time, small enough to add to a clock reading.
constexpr std::int64_t kLongestAnswerMilliseconds = 1'000'000'000'000;

std::optional<std::string> textMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::int64_t> integerMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  // This test comes first because is_number_integer() is also true for unsigned values. A number
  // above the signed range is capped, not wrapped: 2^63 becomes 2^63 - 1 and fails a range check
  // as too large, where a plain cast would make it negative. A number with a fraction part, even
  // 60.0, counts as absent.
  if (found->is_number_unsigned()) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(found->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

bool inRange(const std::optional<std::int64_t>& value, std::int64_t lowest, std::int64_t highest) {
  return value && *value >= lowest && *value <= highest;
}

}  // namespace

ZYLStartCastResult startCastResult(const Json& reply) {
  const auto status = textMember(reply, "status");
  // An absent status equals no text, so it falls through to the last line as unavailable.
  if (status == "accepted") return ZYLStartCastResult::accepted();
  if (status == "busy") return ZYLStartCastResult::busy(textMember(reply, "activeReceiver").value_or(""));
  return ZYLStartCastResult::unavailable(textMember(reply, "message").value_or(kDefaultRefusal));
}

std::optional<ZYLStartCastResult> invitationAnswer(const Json& answer) {
  const auto status = textMember(answer, "status");
  if (status == "busy") return ZYLStartCastResult::busy(textMember(answer, "activeReceiver").value_or(""));
  // A missing status also lands here and is rejected; busy has to be sorted out before this test.
  if (status != "accepted")
    throw ZYLControlError::rejected(0, textMember(answer, "error").value_or("Host invitation rejected"));
  return std::nullopt;
}

InvitationStep invitationStep(const Json& reply, std::string_view requestID) {
  const auto status = textMember(reply, "status");
  // A missing "requestId" differs from any request id, so an answer that names no invitation is
  // refused like one for another invitation.
  if (textMember(reply, "requestId") != requestID || !status) throw ZYLControlError::invalidResponse();
  if (status == "pending" || status == "approved" || status == "starting") return InvitationPoll{};
  if (status == "recommendation") {
    const auto width = integerMember(reply, "width");
    const auto height = integerMember(reply, "height");
    const auto rate = integerMember(reply, "fps");
    // inRange() is false for an absent value, which makes the dereferences below valid. 1920 x
    // 1080 at 60 passes; 1920 x 1080 at 0 does not.
    if (!inRange(width, 320, 7680) || !inRange(height, 240, 4320) || !inRange(rate, 1, 240))
      throw ZYLControlError::invalidResponse();
    // A missing or mistyped time becomes 60,000 ms, while zero or a negative one becomes 1 ms, so
    // the proposal is still delivered with a positive time to answer.
    const auto answer = std::clamp<std::int64_t>(
        integerMember(reply, "remainingMs").value_or(kDefaultAnswerMilliseconds), 1, kLongestAnswerMilliseconds);
    return InvitationRecommendation{{*width, *height, *rate}, answer};
  }
  if (status == "streaming") return ZYLStartCastResult::accepted();
  if (status == "cancelled") return ZYLStartCastResult::cancelled();
  if (status == "expired") return ZYLStartCastResult::unavailable("The Android Host invitation expired.");
  if (status == "failed") return ZYLStartCastResult::unavailable("The Android Host could not start streaming.");
  throw ZYLControlError::invalidResponse();
}

}  // namespace zyl::core::ZYLControlClient
