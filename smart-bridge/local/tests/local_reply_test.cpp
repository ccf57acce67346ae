#include "smart-bridge/local/local_reply.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/local/desktop_error.hpp"

namespace {

using zyl::local::Envelope;
using zyl::platform::Json;

const std::string kPlayerKey(64, 'a');  // the initiator's
const std::string kHostKey(64, 'b');    // the target's

Json flags(bool mouse, bool keyboard, bool gamepad) {
  return Json{{"mouse", mouse}, {"keyboard", keyboard}, {"gamepad", gamepad}, {"touchScreen", false}};
}

Json request(const std::string& command) {
  Json value{{"product", "ZYLStreamLocalAccess"}, {"version", 4},
             {"command", command},                {"requestId", std::string(32, '1')},
             {"nonce", std::string(32, '2')},     {"initiatorId", "player-1"},
             {"initiatorRole", "player"},         {"targetId", command == "inspect" ? "" : "host-1"},
             {"targetRole", "host"},              {"targetKey", kHostKey}};
  if (command == "requestPairing" || command == "requestFirstStream") {
    value["label"] = "Laptop";
    value["platform"] = "linux";
    value["inputDevices"] = flags(true, true, false);
  }
  if (command == "desktop") {
    value["pairId"] = std::string(32, '3');
    value["revision"] = std::string(32, '4');
    value["payload"] = Json{{"command", "sessionStatus"}};
    value["inputDevices"] = flags(true, false, true);
    value["streamIntent"] = "";
  }
  return value;
}

// The host's own record of the player that asked.
Json record() {
  return Json{{"version", 3},        {"id", "player-1"},          {"key", kPlayerKey},
              {"name", "Laptop"},    {"address", "192.168.1.20"}, {"platform", "linux"},
              {"peerRole", "player"}, {"localRole", "host"},       {"pairId", std::string(32, '3')},
              {"revision", std::string(32, '4')}, {"inputDevices", flags(true, true, false)},
              {"autoJoin", false},   {"revoked", false},           {"remoteRevision", ""},
              {"availableInputs", flags(true, true, true)}, {"epoch", "epoch-1"}};
}

Json reply(const std::string& state) {
  return Json{{"product", "ZYLStreamLocalAccess"},
              {"version", 4},
              {"requestId", std::string(32, '1')},
              {"nonce", std::string(32, '2')},
              {"initiatorId", "player-1"},
              {"initiatorKey", kPlayerKey},
              {"targetId", "host-1"},
              {"targetKey", kHostKey},
              {"targetRole", "host"},
              {"targetPlatform", "linux"},
              {"state", state}};
}

Json with(Json value, const char* key, Json member) {
  value[key] = std::move(member);
  return value;
}

Json without(Json value, const char* key) {
  value.erase(key);
  return value;
}

std::string outcome(const Json& answer, const Json& asked) {
  try {
    zyl::local::validate_reply(answer, Envelope::parse(asked), kPlayerKey, kHostKey);
  } catch (const zyl::desktop::Error& error) {
    return error.what();
  }
  return "accepted";
}

TEST(LocalReply, ValidationTable) {
  struct Case {
    const char* name;
    Json reply;
    Json request;
    const char* expected;
  };
  const Json accepted = with(reply("accepted"), "record", record());
  const Json grant = with(accepted, "inputDevices", flags(true, false, false));
  const Json authorized =
      with(with(reply("authorized"), "payload", Json{{"status", "pending"}}), "inputDevices", flags(true, false, true));
  const Case cases[] = {
      {"pending pairing", reply("pending"), request("requestPairing"), "accepted"},
      {"a busy table", reply("pairing_busy"), request("requestPairing"), "accepted"},
      {"a busy table with a record", with(reply("pairing_busy"), "record", record()), request("requestPairing"),
       "invalid_local_reply"},
      {"accepted without a grant", accepted, request("requestPairing"), "accepted"},
      {"first stream granted", grant, request("requestFirstStream"), "accepted"},
      {"pairing status granted", grant, request("pairingStatus"), "accepted"},
      {"desktop authorized", authorized, request("desktop"), "accepted"},
      {"inspect answered by another id", with(reply("ready"), "targetId", "host-9"), request("inspect"), "accepted"},
      {"first stream accepted without a grant", accepted, request("requestFirstStream"), "invalid_local_reply"},
      {"grant to a pairing request", grant, request("requestPairing"), "invalid_local_reply"},
      {"ready with a record", with(reply("ready"), "record", record()), request("inspect"), "invalid_local_reply"},
      {"accepted without a record", reply("accepted"), request("requestPairing"), "invalid_local_reply"},
      {"record naming the target", with(reply("accepted"), "record", with(record(), "id", "host-1")),
       request("requestPairing"), "invalid_local_reply"},
      {"record under another key", with(reply("accepted"), "record", with(record(), "key", std::string(64, 'd'))),
       request("requestPairing"), "invalid_local_reply"},
      {"record with the roles swapped",
       with(reply("accepted"), "record", with(with(record(), "peerRole", "host"), "localRole", "player")),
       request("requestPairing"), "invalid_local_reply"},
      {"revoked record", with(reply("accepted"), "record", with(record(), "revoked", true)),
       request("requestPairing"), "invalid_local_reply"},
      {"grant beyond the record", with(accepted, "inputDevices", flags(true, true, true)),
       request("pairingStatus"), "invalid_local_reply"},
      {"grant beyond the request", with(with(reply("accepted"), "record",
                                             with(record(), "inputDevices", flags(true, true, true))),
                                        "inputDevices", flags(false, false, true)),
       request("requestFirstStream"), "invalid_local_reply"},
      {"payload not a subset", with(authorized, "inputDevices", flags(true, true, false)), request("desktop"),
       "invalid_local_reply"},
      {"payload not an object", with(authorized, "payload", Json::array()), request("desktop"),
       "invalid_local_reply"},
      {"authorized without payload", reply("authorized"), request("desktop"), "invalid_local_reply"},
      {"authorized to a pairing request", authorized, request("requestPairing"), "invalid_local_reply"},
      {"unknown state", reply("granted"), request("requestPairing"), "invalid_local_reply"},
      {"extra member", with(reply("pending"), "hint", "x"), request("requestPairing"), "invalid_local_reply"},
      {"other nonce", with(reply("pending"), "nonce", std::string(32, '9')), request("requestPairing"),
       "invalid_local_reply"},
      {"other target id", with(reply("pending"), "targetId", "host-9"), request("requestPairing"),
       "invalid_local_reply"},
      {"other initiator key", with(reply("pending"), "initiatorKey", kHostKey), request("requestPairing"),
       "invalid_local_reply"},
      {"version 4.0", with(reply("pending"), "version", 4.0), request("requestPairing"), "invalid_local_reply"},
      {"other product", with(reply("pending"), "product", "ZYLStream"), request("requestPairing"),
       "invalid_local_reply"},
      {"missing nonce", without(reply("pending"), "nonce"), request("requestPairing"), "invalid_request"},
      {"platform of 65 bytes", with(reply("pending"), "targetPlatform", std::string(65, 'p')),
       request("requestPairing"), "invalid_request"},
      {"record with a seventeenth key", with(reply("accepted"), "record", with(record(), "note", "x")),
       request("requestPairing"), "invalid_request"},
      {"grant of a malformed mask", with(accepted, "inputDevices", 3), request("pairingStatus"),
       "invalid_input_devices"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.reply, c.request), c.expected) << c.name;
}

}  // namespace
