// A peer's reply line to one local access request, through the requester's
// checks: the JSON object reader, the reply's state against the request,
// the record it carries and the input devices it grants. The first byte
// sets what the request asked (the command, this device's role, the input
// devices). Whatever passes describes this device as the peer sees it and
// grants no more than was asked and recorded.
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

using namespace zyl::core;
namespace wire = ZYLLocalWire;
using zyl::platform::Json;

const std::string kLocalKey(64, 'a');
const std::string kPeerKey(64, 'b');
constexpr std::string_view kLocalID = "player-1";
// Exactly four entries, so that the index setup & 3 stays in range.
constexpr std::string_view kCommands[4] = {"requestFirstStream", "requestPairing", "pairingStatus", "cancelPairing"};

// An implication: what is not granted passes, while a granted device must be both asked for and
// recorded. Granted and asked but not recorded gives false.
bool within(bool granted, bool asked, bool recorded) { return !granted || (asked && recorded); }

}  // namespace

ZYL_FUZZ_TARGET(local_exchange) {
  zyl::fuzz::FuzzInput in(input);
  // Bits 0 and 1 pick the command, bit 2 the role, bits 3 to 6 the input devices; bit 7 is not
  // read. For example, 0x2C is requestFirstStream as host, asking for mouse and gamepad.
  const std::uint8_t setup = in.u8();
  const std::string_view command = kCommands[setup & 3];
  const ZYLLocalRole role = (setup & 4) != 0 ? ZYLLocalRole::host : ZYLLocalRole::player;
  const ZYLLocalInputDevices asked{.mouse = (setup & 8) != 0, .keyboard = (setup & 16) != 0,
                                   .gamepad = (setup & 32) != 0, .touchScreen = (setup & 64) != 0};
  const auto text = in.rest();

  Json reply;
  try {
    reply = wire::object({reinterpret_cast<const char*>(text.data()), text.size()}, wire::kMaximumLine);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse);
    return;
  } catch (const zyl::platform::JsonError&) {
    return;
  }

  // Must agree with the context given to checkedReply below: same id, same role and same peer key,
  // with the target in the opposite role.
  const Json request = {{"product", wire::kProduct},       {"version", wire::kContractVersion},
                        {"command", command},              {"requestId", std::string(32, '1')},
                        {"nonce", std::string(32, '2')},   {"initiatorId", kLocalID},
                        {"initiatorRole", role.wireText()}, {"targetId", "host-1"},
                        {"targetRole", role.peer().wireText()}, {"targetKey", kPeerKey}};
  const bool firstStream = command == "requestFirstStream";
  ZYLLocalPairing::ExchangeResult result;
  try {
    result = ZYLLocalPairing::checkedReply(
        reply, request, kPeerKey,
        {.localID = kLocalID, .localKey = kLocalKey, .role = role, .requestedInputs = asked, .firstStream = firstStream});
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidResponse ||
                   error.kind() == ZYLControlError::Case::invalidRequest);
    // Nothing to check after a refusal, since result still holds its default value.
    return;
  }
  ZYL_FUZZ_CHECK(result.key == kPeerKey && reply.at("state") == result.state);
  ZYL_FUZZ_CHECK(reply.at("requestId") == request.at("requestId") && reply.at("nonce") == request.at("nonce"));
  ZYL_FUZZ_CHECK(reply.at("initiatorKey") == kLocalKey && reply.at("targetKey") == kPeerKey);
  // The grant check below dereferences the record for an accepted first stream, so this has to
  // hold first.
  if (result.state == "accepted") ZYL_FUZZ_CHECK(result.record.has_value());
  if (result.record) {
    const auto& record = *result.record;
    // The record is written from the peer's side: it names this device's id and key, but localRole
    // is the peer's own role. If this device is the player, the record must say host.
    ZYL_FUZZ_CHECK(record.id == kLocalID && record.key == kLocalKey && record.localRole == role.peer());
    ZYL_FUZZ_CHECK(!record.revoked);
  }
  const auto& granted = result.inputs;
  if (firstStream && result.state == "accepted") {
    const auto& held = result.record->inputDevices;
    // Each device is checked on its own, so a grant for the mouse cannot be covered by a recorded
    // keyboard.
    ZYL_FUZZ_CHECK(within(granted.mouse, asked.mouse, held.mouse) &&
                   within(granted.keyboard, asked.keyboard, held.keyboard) &&
                   within(granted.gamepad, asked.gamepad, held.gamepad) &&
                   within(granted.touchScreen, asked.touchScreen, held.touchScreen));
  } else {
    // In every other case nothing may be granted, even if the request asked for devices: this
    // covers the pairing commands, accepted or not, and a first stream that is not accepted.
    ZYL_FUZZ_CHECK(granted == ZYLLocalInputDevices{});
  }
}
