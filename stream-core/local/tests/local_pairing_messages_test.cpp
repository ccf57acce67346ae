/*
 * Checks how a receiver validates one request line and how it writes the reply. requestFor()
 * builds a message that is valid for a given role and profile() describes the receiver; both use
 * the same id and key, so they agree until a test changes something. The request goes through
 * messages::check as text, and the checked form it returns is what messages::reply needs to
 * answer. Refusals must come out as ZYLControlError.
 */
#include "stream-core/local/local_pairing_messages.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/tests/local_pairing_peers.hpp"

namespace zyl::core {
namespace {

using platform::Json;
namespace messages = ZYLLocalPairingMessages;

// Shared by the request's targetKey and the receiver's profile. The mismatch case uses 64 times
// 'b', so just the value differs and not the length.
const std::string kReceiverKey(64, 'a');

// The role is the receiver's; localRequest gives the initiator the opposite one.
Json requestFor(const std::string& command, ZYLLocalRole receiverRole) {
  return test::localRequest(command, receiverRole, "receiver", kReceiverKey);
}

messages::ReceiverProfile profile(ZYLLocalRole role, bool androidPlayers, bool launches) {
  return {.id = "receiver", .key = kReceiverKey, .role = role, .acceptsAndroidPlayer = androidPlayers, .launches = launches};
}

TEST(LocalPairingMessages, RequestCheckTable) {
  // The profiles vary the two switches that decide which commands a role takes: Android players
  // for first streams at a host, and a launch handler for commits at a player.
  const auto host = profile(ZYLLocalRole::host, false, false);
  const auto androidHost = profile(ZYLLocalRole::host, true, false);
  const auto player = profile(ZYLLocalRole::player, false, true);
  const auto playerWithoutLaunch = profile(ZYLLocalRole::player, false, false);
  struct Case {
    const char* name;
    messages::ReceiverProfile receiver;
    std::string command;
    // Edits an otherwise valid request in a single place, so a refusal can be traced to that one
    // edit. Cases that use `nothing` depend on the command and the receiver's profile alone.
    std::function<void(Json&)> change;
    bool accepted;
  };
  const auto nothing = [](Json&) {};
  // An empty targetId passes for inspect but not for pairingStatus, while a wrong id fails even
  // for inspect. The version must be the number 4 itself: "4" has the wrong type, true is no
  // number, and 4.5 would turn into 4 if it were cut to an integer. Members that belong to another
  // command, such as a label on pairingStatus, are refused just like missing ones.
  const std::vector<Case> cases = {
      {"pairing at a host", host, "requestPairing", nothing, true},
      {"inspect with empty targetId", host, "inspect", [](Json& r) { r["targetId"] = ""; }, true},
      {"inspect with another targetId", host, "inspect", [](Json& r) { r["targetId"] = "other"; }, false},
      {"status with empty targetId", host, "pairingStatus", [](Json& r) { r["targetId"] = ""; }, false},
      {"label on pairingStatus", host, "pairingStatus", [](Json& r) { r["label"] = "Requester"; }, false},
      {"missing nonce", host, "pairingStatus", [](Json& r) { r.erase("nonce"); }, false},
      {"version as string", host, "inspect", [](Json& r) { r["version"] = "4"; }, false},
      {"version 4.5", host, "inspect", [](Json& r) { r["version"] = 4.5; }, false},
      {"version true", host, "inspect", [](Json& r) { r["version"] = true; }, false},
      {"version 3", host, "inspect", [](Json& r) { r["version"] = 3; }, false},
      {"other product", host, "inspect", [](Json& r) { r["product"] = "ZYLStream"; }, false},
      {"upper-case requestId", host, "inspect",
       [](Json& r) { r["requestId"] = "0123456789ABCDEF0123456789ABCDEF"; }, false},
      {"initiator in the receiver's role", host, "inspect", [](Json& r) { r["initiatorRole"] = "host"; }, false},
      {"another targetKey", host, "inspect", [](Json& r) { r["targetKey"] = std::string(64, 'b'); }, false},
      {"unknown command", host, "pairingStatus", [](Json& r) { r["command"] = "hello"; }, false},
      {"first stream at a host without Android players", host, "requestFirstStream", nothing, false},
      {"cancel first stream at a host without Android players", host, "cancelFirstStream", nothing, false},
      {"first stream at a host with Android players", androidHost, "requestFirstStream", nothing, true},
      {"cancel first stream at a host with Android players", androidHost, "cancelFirstStream", nothing, true},
      {"commit at a host", androidHost, "commitStream", nothing, false},
      {"stream request at a host", androidHost, "requestStream", nothing, false},
      {"first stream at a player", player, "requestFirstStream", nothing, true},
      {"first stream at a player without its source", player, "requestFirstStream",
       [](Json& r) { r.erase("sourceName"); }, false},
      {"stream request at a player", player, "requestStream", nothing, true},
      {"commit at a player", player, "commitStream", nothing, true},
      {"commit at a player without launch handler", playerWithoutLaunch, "commitStream", nothing, false},
      {"revoke", player, "revokePairing", nothing, true},
      {"revoke without revision", player, "revokePairing", [](Json& r) { r.erase("revision"); }, false},
  };
  for (const auto& c : cases) {
    // Built for the receiver's own role, so targetRole and initiatorRole are right unless the case
    // changes them.
    Json request = requestFor(c.command, c.receiver.role);
    c.change(request);
    // check() takes the raw line, so the edited request is turned back into text and its types are
    // judged as they would arrive.
    const std::string line = platform::writeJsonSorted(request);
    if (c.accepted) {
      const auto checked = messages::check(line, c.receiver);
      EXPECT_EQ(checked.command, c.command) << c.name;
      EXPECT_EQ(checked.requestId, request["requestId"]) << c.name;
    } else {
      try {
        messages::check(line, c.receiver);
        ADD_FAILURE() << c.name << " was accepted";
      } catch (const ZYLControlError& error) {
        // Every refusal in the table has the same kind, so the requester is not told which rule it
        // broke. An exception of another type would leave the loop and fail the test.
        EXPECT_EQ(error.kind(), ZYLControlError::Case::invalidRequest) << c.name;
      }
    }
  }
}

TEST(LocalPairingMessages, OversizedLineIsRefusedByTheObjectReader) {
  Json request = requestFor("inspect", ZYLLocalRole::host);
  std::string line = platform::writeJsonSorted(request);
  // The padding goes in before the closing brace, so the line is still a well-formed object. With
  // n characters at the start, it gains 16384 - n of padding and 9 of syntax, which makes 16393 in
  // total whatever n was.
  line.insert(line.size() - 1, ",\"pad\":\"" + std::string(16384 - line.size(), 'x') + "\"");
  EXPECT_THROW(messages::check(line, profile(ZYLLocalRole::host, false, false)), ZYLControlError);
  // Valid JSON, but an array where an object is needed.
  EXPECT_THROW(messages::check("[1]", profile(ZYLLocalRole::host, false, false)), ZYLControlError);
}

TEST(LocalPairingMessages, ReplyCarriesTheFixedKeysAndThisPlatform) {
  const auto receiver = profile(ZYLLocalRole::host, true, false);
  const auto request = messages::check(platform::writeJsonSorted(requestFor("requestFirstStream", ZYLLocalRole::host)),
                                       receiver);
  // The key of 64 times 'c' stands for the one presented on the connection. The request has no
  // such member, so the reply's initiatorKey can come from this argument alone.
  const std::string pending = messages::reply(request, std::string(64, 'c'), receiver, "pending");
  ASSERT_EQ(pending.back(), '\n');
  const Json reply = platform::parseJson(pending);
  // Comparing the whole object also catches extra members: a pending reply has no record and no
  // inputDevices. The identifiers are the request's own, which lets the requester match the reply
  // to its question.
  EXPECT_EQ(reply, (Json{{"product", "ZYLStreamLocalAccess"},
                         {"version", 4},
                         {"requestId", "0123456789abcdef0123456789abcdef"},
                         {"nonce", "fedcba9876543210fedcba9876543210"},
                         {"initiatorId", "requester"},
                         {"initiatorKey", std::string(64, 'c')},
                         {"targetId", "receiver"},
                         {"targetRole", "host"},
                         {"targetKey", kReceiverKey},
                         {"targetPlatform", "linux"},
                         {"state", "pending"}}));
  // Fixes the exact bytes too: sorted members and a single newline at the end.
  EXPECT_EQ(pending, platform::writeJsonSorted(reply) + "\n");

  ZYLLocalTrustRecord record;
  record.id = "requester";
  record.key = std::string(64, 'c');
  record.platform = "android";
  record.pairID = "00112233445566778899aabbccddeeff";
  record.revision = "ffeeddccbbaa99887766554433221100";
  record.epoch = "initial";
  // The device set passed here is empty but present, so it must be written out. Leaving the
  // argument away, as in the pending reply above, omits the member.
  const Json accepted =
      platform::parseJson(messages::reply(request, record.key, receiver, "accepted", record, ZYLLocalInputDevices{}));
  EXPECT_EQ(accepted["record"], record.json());
  EXPECT_EQ(accepted["inputDevices"], ZYLLocalInputDevices{}.json());
}

}  // namespace
}  // namespace zyl::core
