// What a desktop host answers a receiver that asks it to stream: the reply
// to "startCast", the first answer to an invitation and each status answer
// after it, read as the control client reads them (the JSON object reader,
// then the reply's own reader). The first byte picks the reader.
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/impl/host_replies.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace {

using namespace zyl::core;
using namespace zyl::core::ZYLControlClient;
using zyl::platform::Json;

// Passed to invitationStep as the invitation being polled and compared with the reply's
// "requestId", so a reply reaches the step checks only when it repeats these 32 characters.
constexpr std::string_view kRequestID = "0123456789abcdef0123456789abcdef";

// A missing member and one that is not a string both give nullopt, so a comparison such as status
// == "accepted" is simply false for {"status": 1} instead of throwing.
std::optional<std::string> textOf(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Nothing here catches an exception: startCastResult has to turn every JSON object into a result,
// even one without a status, which belongs to the last branch.
void startCast(const Json& reply) {
  const auto result = startCastResult(reply);
  const auto status = textOf(reply, "status");
  if (status == "accepted") {
    ZYL_FUZZ_CHECK(result == ZYLStartCastResult::accepted());
  } else if (status == "busy") {
    ZYL_FUZZ_CHECK(result.kind() == ZYLStartCastResult::Case::busy);
    // {"status":"busy","activeReceiver":5} has to give an empty text, the same as a reply without
    // that member.
    ZYL_FUZZ_CHECK(result.text() == textOf(reply, "activeReceiver").value_or(""));
  } else {
    // A refusal always has a text for the user: the host's own, else ours.
    ZYL_FUZZ_CHECK(result.kind() == ZYLStartCastResult::Case::unavailable);
    const auto message = textOf(reply, "message");
    // A message that is present but empty still counts as the host's own and comes back as "".
    // Only a missing or non-string message has to be replaced by a text that is not empty.
    ZYL_FUZZ_CHECK(message ? result.text() == *message : !result.text().empty());
  }
}

// The three outcomes are tied to the status: no value for "accepted", a busy result for "busy",
// and a rejected error for anything else, a missing status included.
void firstAnswer(const Json& answer) {
  const auto status = textOf(answer, "status");
  try {
    const auto ended = invitationAnswer(answer);
    // The conditional binds more loosely than &&, so everything after the colon is one test, and
    // `ended` is known to hold a value before it is dereferenced.
    ZYL_FUZZ_CHECK(status == "accepted" ? !ended : status == "busy" && ended &&
                                                        ended->kind() == ZYLStartCastResult::Case::busy);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::rejected && status != "accepted" && status != "busy");
  }
}

void statusAnswer(const Json& reply) {
  const auto status = textOf(reply, "status");
  try {
    const auto step = invitationStep(reply, kRequestID);
    // Only an answer for this very invitation is read.
    ZYL_FUZZ_CHECK(textOf(reply, "requestId") == kRequestID);
    if (std::holds_alternative<InvitationPoll>(step)) {
      ZYL_FUZZ_CHECK(status == "pending" || status == "approved" || status == "starting");
    } else if (const auto* proposal = std::get_if<InvitationRecommendation>(&step)) {
      ZYL_FUZZ_CHECK(status == "recommendation");
      const auto& asked = proposal->recommendation;
      // Together with the comparison against the reply below, this rules out clamping: for a width
      // of 8000 a result of 7680 would fail there and 8000 would fail here, which leaves an
      // invalidResponse error as the one passing outcome.
      ZYL_FUZZ_CHECK(asked.width >= 320 && asked.width <= 7680 && asked.height >= 240 && asked.height <= 4320);
      ZYL_FUZZ_CHECK(asked.framesPerSecond >= 1 && asked.framesPerSecond <= 240);
      ZYL_FUZZ_CHECK(proposal->answerMilliseconds >= 1 && proposal->answerMilliseconds <= 1'000'000'000'000);
      ZYL_FUZZ_CHECK(reply.at("width") == asked.width && reply.at("height") == asked.height &&
                     reply.at("fps") == asked.framesPerSecond);
    } else {
      const auto& result = std::get<ZYLStartCastResult>(step);
      switch (result.kind()) {
        case ZYLStartCastResult::Case::accepted: ZYL_FUZZ_CHECK(status == "streaming"); break;
        case ZYLStartCastResult::Case::cancelled: ZYL_FUZZ_CHECK(status == "cancelled"); break;
        case ZYLStartCastResult::Case::unavailable:
          ZYL_FUZZ_CHECK((status == "expired" || status == "failed") && !result.text().empty());
          break;
        // Being busy can be the first answer to an invitation, but no status answer may end in it.
        case ZYLStartCastResult::Case::busy: ZYL_FUZZ_CHECK(false); break;
      }
    }
  } catch (const ZYLControlError& error) {
    // An unknown status such as "paused" fits none of the branches above, so it has to arrive
    // here, as does a reply with another request's id.
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(host_replies) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t reader = in.u8();
  const auto text = in.rest();
  Json reply;
  try {
    reply = replyObject(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    return;
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  ZYL_FUZZ_CHECK(reply.is_object());
  // A byte of 7 leaves 1 and picks firstAnswer; a remainder of 2 takes the default.
  switch (reader % 3) {
    case 0: startCast(reply); break;
    case 1: firstAnswer(reply); break;
    default: statusAnswer(reply); break;
  }
}
