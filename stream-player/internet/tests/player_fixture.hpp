#pragma once
// The coordinator seen from the player's account: the player client lists
// the host device and the intents the stand-in shows the player; the
// decision route answers as the player, the host's routes as the host.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/keychain.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "stream-player/internet/tests/coordinator_fixture.hpp"
#include "stream-player/peer/player_peer_connection.hpp"

namespace zyl::player::test {

inline InternetDevice hostDevice() {
  return InternetDevice{.id = kHostID,
                        .label = "Studio",
                        .platform = "linux",
                        .kind = "host",
                        .fingerprint = std::string(64, 'c'),
                        .internetEnabled = true,
                        .internetAllowed = true,
                        .online = true,
                        .nativeCapabilities = InternetDevice::Capabilities{.transportVersion = 1,
                                                                           .nativeRole = "host",
                                                                           .nativeID = "host-native",
                                                                           .transportEngines = {"libwebrtc"},
                                                                           .hostInitiatedRequests = true}};
}

class PlayerCoordinatorTest : public CoordinatorTest {
 public:
  void SetUp() override {
    CoordinatorTest::SetUp();
    playerToken = backend.issue_token(kPlayerID);
    script->invokeHandler = [this](const Json& command) {
      const std::string path = command.value("path", "");
      const std::string token = path.ends_with("/decision") ? playerToken : hostToken();
      auto reply = backend.handle(command.value("method", ""), path, token, command.value("body", Json()));
      if (reply.status != 200) {
        const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
        return ScriptedEngine::Reply{Json(), std::make_exception_ptr(smart::ZYLSmartError(code, false, reply.status))};
      }
      Json data = reply.body.value("data", Json());
      if (path.ends_with("/decision")) {
        ++decisions;
        lastDecision = command.value("body", Json());
        if (editDecision) editDecision(data);
      }
      return ScriptedEngine::Reply{data, nullptr};
    };
    playerSees(Json::array());
  }

  // The player client takes in a snapshot listing the host and `intents`.
  void playerSees(Json intents) {
    Json snapshot{{"status", 2},          {"healthy", true},  {"revision", ++revision}, {"activated", true},
                  {"enabled", true},      {"busy", false},    {"device_id", kPlayerID},
                  {"devices", Json::array({hostDevice().json()})}, {"pairings", Json::array({pairing()})},
                  {"intents", std::move(intents)}};
    script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
    refreshed(*playerClient);
  }
  // The intents the stand-in shows the player now.
  void playerObserves() {
    const auto observation = backend.handle("GET", "/v1/observe", playerToken, Json());
    playerSees(observation.body["data"]["stream_intents"]);
  }
  // A pending intent the host created at the stand-in; its id.
  std::string hostInvites(int inputs = 3) {
    const std::string id = "0a0b0c0d-1e2f-4a3b-8c4d-" + std::to_string(100000000000 + ++invitations);
    const auto reply = backend.handle("POST", "/v1/stream-intents", hostToken(),
                                      Json{{"id", id}, {"pairing_id", kPairing}, {"source", source()},
                                           {"input_devices", inputs}});
    EXPECT_EQ(reply.status, 200);
    return id;
  }
  static Json source() { return Json{{"id", 1}, {"name", "Display"}, {"generation", 1}}; }
  std::string intentState(const std::string& id) const {
    const auto record = backend.stream_intent(id);
    return record ? record->value("state", "") : "";
  }
  std::vector<Json> connects() const { return brokers->performed; }
  std::string detailText() const { return *sessions->detail.current(); }

  // A player attempt snapshot of `access` that fits this player and the host device.
  Json playerAttemptSnapshot(const std::string& access) const {
    Json value = smart::test::snapshotFor("player", false);
    Json& config = value["config"];
    config["player_native_id"] = "player-native";
    config["player_fingerprint"] =
        core::ZYLDeviceIdentity(PlayerPeerConnection::kPlayerNamespace, platform::Keychain(folder.path() / "keychain"))
            .fingerprint();
    config["host_fingerprint"] = hostDevice().fingerprint;
    config["host_native_id"] = "host-native";
    config["access_request_id"] = access;
    config["remaining_ms"] = 90'000;
    value["requested_scopes"] = Json::array({"audio", "input", "screen"});
    return value;
  }

  // The coordinator started, its first ticks run and the identity opened.
  void startPlayer() {
    start();
    tick();
    ASSERT_TRUE(*playerClient->supported.current());
    ASSERT_TRUE(runUntil([&] { return sessions->playerIdentitySettled(); }));
  }

  std::string playerToken;
  int revision = 10;
  int invitations = 0;
  int decisions = 0;
  Json lastDecision;
  std::function<void(Json&)> editDecision;
};

// The review window the tests stand in for.
class StubPanel : public InternetPanel {
 public:
  bool shown = true;
  int closes = 0;
  bool visible() const override { return shown; }
  void close() override {
    ++closes;
    shown = false;
  }
};

}  // namespace zyl::player::test
