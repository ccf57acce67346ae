// Pairing by code at the stand-in, through its handler: a host's code, a
// player redeeming it once before it expires, both devices observing the
// pairing, its input devices changed and its revocation, and what each
// route refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "tests/support/backend/backend_stand_in.hpp"

namespace zyl::test::backend {
namespace {

using namespace std::chrono_literals;
using platform::Json;

const std::string kHost = "11111111-2222-4333-8444-555555555555";
const std::string kPlayer = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
const std::string kOther = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
const std::string kRequest = "0a0b0c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";

class PairingRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [id, kind] : {std::pair{kHost, "host"}, {kPlayer, "player"}, {kOther, "player"}}) {
      DeviceEntry device;
      device.id = id;
      device.kind = kind;
      device.fingerprint = std::string(64, 'c');
      device.internet_enabled = true;
      standIn.add_device(device);
      tokens[id] = standIn.issue_token(id);
    }
  }
  Reply call(const std::string& device, const char* method, const std::string& path, Json body = Json::object()) {
    return standIn.handle(method, path, tokens.at(device), body);
  }
  static std::string said(const Reply& reply) {
    if (reply.status == 200) return "200";
    return std::to_string(reply.status) + " " + reply.body["error"].value("code", "");
  }
  Json code(int inputs = 3) {
    const auto reply =
        call(kHost, "POST", "/v1/pairing/invitations", {{"code_authorization", true}, {"input_devices", inputs}});
    EXPECT_EQ(said(reply), "200");
    return reply.body.value("data", Json());
  }
  Reply redeem(const std::string& device, const Json& pairingCode) {
    return call(device, "POST", "/v1/pairing/requests",
                {{"request_id", kRequest}, {"pairing_code", pairingCode}, {"code_authorization", true}});
  }
  Json pairings(const std::string& device) {
    return call(device, "GET", "/v1/observe", Json()).body["data"]["pairings"];
  }

  platform::ScopedTestClock clock;
  BackendStandIn standIn{"https://backend.test"};
  std::map<std::string, std::string> tokens;
};

TEST_F(PairingRoutesTest, ACodePairsThePlayerWithTheHostOnce) {
  const Json created = code(5);
  const std::string pairingCode = created.value("pairing_code", "");
  ASSERT_EQ(pairingCode.size(), 12u);
  EXPECT_EQ(pairingCode.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << pairingCode;
  EXPECT_TRUE(created["invitation_id"].is_string());
  EXPECT_EQ(created.value("expires_at", ""), BackendStandIn::time_text(platform::wallNow() + 300s));
  EXPECT_NE(code().value("pairing_code", ""), pairingCode) << "each code its own";

  const auto reply = redeem(kPlayer, pairingCode);
  ASSERT_EQ(said(reply), "200");
  const Json& data = reply.body["data"];
  EXPECT_EQ(data.value("request_id", ""), kRequest);
  EXPECT_EQ(data.value("state", ""), "paired");
  EXPECT_EQ(data["host_session_grant"], Json(false));
  EXPECT_EQ(data.value("target_id", ""), kHost);
  const Json& pairing = data["pairing"];
  EXPECT_EQ(pairing.value("requester_id", ""), kPlayer);
  EXPECT_EQ(pairing.value("target_id", ""), kHost);
  EXPECT_EQ(pairing.value("generation", 0), 1);
  EXPECT_TRUE(pairing["revoked_at"].is_null());
  EXPECT_EQ(pairing["internet_enabled"], Json(true));
  EXPECT_EQ(pairing.value("input_devices", -1), 5);
  EXPECT_EQ(pairing["invitation_id"], created["invitation_id"]);
  EXPECT_EQ(pairings(kHost), Json::array({pairing}));
  EXPECT_EQ(pairings(kPlayer), Json::array({pairing}));

  EXPECT_EQ(said(redeem(kOther, pairingCode)), "404 INVITATION_INVALID") << "used";
}

TEST_F(PairingRoutesTest, AnUnknownExpiredOrOwnCodeIsInvalid) {
  EXPECT_EQ(said(redeem(kPlayer, "ABCDEFGHJKLM")), "404 INVITATION_INVALID");
  const std::string own = code().value("pairing_code", "");
  EXPECT_EQ(said(redeem(kHost, own)), "404 INVITATION_INVALID");
  clock.advance(300s);
  EXPECT_EQ(said(redeem(kPlayer, own)), "404 INVITATION_INVALID") << "expired";
  EXPECT_EQ(said(redeem(kPlayer, code().value("pairing_code", ""))), "200") << "a fresh code still pairs";
}

TEST_F(PairingRoutesTest, APartyChangesTheInputsOrRevokesThePairing) {
  const Json pairing = redeem(kPlayer, code().value("pairing_code", "")).body["data"]["pairing"];
  const std::string id = pairing.value("id", "");
  const std::string policy = "/v1/pairings/" + id + "/policy";
  EXPECT_EQ(said(call(kOther, "PUT", policy, {{"input_devices", 1}})), "403 NOT_A_PARTY");
  const auto changed = call(kHost, "PUT", policy, {{"input_devices", 1}});
  ASSERT_EQ(said(changed), "200");
  EXPECT_EQ(changed.body["data"].value("input_devices", -1), 1);
  EXPECT_EQ(changed.body["data"].value("generation", 0), 2);
  EXPECT_EQ(pairings(kPlayer), Json::array({changed.body["data"]}));

  EXPECT_EQ(said(call(kOther, "DELETE", "/v1/pairings/" + id)), "403 NOT_A_PARTY");
  EXPECT_EQ(said(call(kPlayer, "DELETE", "/v1/pairings/" + id)), "200");
  EXPECT_TRUE(pairings(kHost)[0]["revoked_at"].is_string());
  EXPECT_EQ(said(call(kHost, "PUT", policy, {{"input_devices", 3}})), "404 PAIRING_NOT_FOUND") << "revoked";
  EXPECT_EQ(said(call(kHost, "DELETE", "/v1/pairings/" + id)), "404 PAIRING_NOT_FOUND");
}

TEST_F(PairingRoutesTest, EachRouteRefusesWhatABackendWouldNot) {
  const struct {
    const char* name;
    std::string device;
    const char* method;
    std::string path;
    Json body;
    std::string answer;
  } cases[] = {
      {"no authorisation", kHost, "POST", "/v1/pairing/invitations",
       {{"code_authorization", false}, {"input_devices", 3}}, "400 INVALID_REQUEST"},
      {"inputs 8", kHost, "POST", "/v1/pairing/invitations", {{"code_authorization", true}, {"input_devices", 8}},
       "400 INVALID_REQUEST"},
      {"an extra member", kHost, "POST", "/v1/pairing/invitations",
       {{"code_authorization", true}, {"input_devices", 3}, {"label", "x"}}, "400 INVALID_REQUEST"},
      {"a player's code", kPlayer, "POST", "/v1/pairing/invitations",
       {{"code_authorization", true}, {"input_devices", 3}}, "403 NOT_A_HOST"},
      {"an upper-case request id", kPlayer, "POST", "/v1/pairing/requests",
       {{"request_id", "0A0B0C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D"}, {"pairing_code", "ABCDEFGHJKLM"},
        {"code_authorization", true}},
       "400 INVALID_REQUEST"},
      {"a withdrawal with a body", kPlayer, "DELETE", "/v1/pairing/requests/" + kRequest, {{"why", "x"}},
       "400 INVALID_REQUEST"},
      {"a withdrawal", kPlayer, "DELETE", "/v1/pairing/requests/" + kRequest, Json::object(), "200"},
      {"a policy without inputs", kHost, "PUT", "/v1/pairings/" + kRequest + "/policy", Json::object(),
       "400 INVALID_REQUEST"},
      {"no such pairing", kHost, "PUT", "/v1/pairings/" + kRequest + "/policy", {{"input_devices", 1}},
       "404 PAIRING_NOT_FOUND"},
  };
  for (const auto& c : cases) EXPECT_EQ(said(call(c.device, c.method, c.path, c.body)), c.answer) << c.name;
}

}  // namespace
}  // namespace zyl::test::backend
