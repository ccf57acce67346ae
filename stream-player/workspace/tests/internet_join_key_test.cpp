#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Json;

constexpr const char* kPairing = "3f2b8c1e-6a4d-4e0f-9b7a-1c2d3e4f5a6b";
constexpr const char* kLater = "7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

Json pairing(Json id, Json target = "dev-1", std::optional<Json> requester = Json("me"),
             std::optional<Json> revoked = Json(nullptr)) {
  Json value{{"id", std::move(id)}, {"target_id", std::move(target)}};
  if (requester) value["requester_id"] = *requester;
  if (revoked) value["revoked_at"] = *revoked;
  return value;
}

InternetDevice device(std::string id, bool native = true) {
  InternetDevice value;
  value.id = std::move(id);
  value.label = "Studio";
  value.kind = "host";
  value.fingerprint = "FP";
  if (native) {
    InternetDevice::Capabilities capabilities;
    capabilities.nativeRole = "host";
    capabilities.nativeID = "N1";
    value.nativeCapabilities = capabilities;
  }
  return value;
}

class InternetJoinKeyTest : public ::testing::Test {
 protected:
  std::shared_ptr<InternetClient> client(Json snapshot, std::vector<InternetDevice> devices = {device("dev-1")}) {
    auto made = InternetClient::create(InternetRole::player, platform::UserDefaults("join-key-test", folder.path()),
                                       {}, false);
    made->setSnapshotForTest(std::move(snapshot));
    made->publishDevicesForTest(std::move(devices));
    return made;
  }

  platform::TestMainQueue mainQueue;
  test::TempFolder folder;
};

TEST_F(InternetJoinKeyTest, KeyOfADevice) {
  const std::string expected = std::string(kPairing) + ":FP:N1";
  const std::string later = std::string(kLater) + ":FP:N1";
  const auto snapshot = [](Json pairings, std::optional<std::string> self = "me") {
    Json value{{"pairings", std::move(pairings)}};
    if (self) value["device_id"] = *self;
    return value;
  };
  struct Case {
    std::string name;
    Json snapshot;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {"live pairing", snapshot(Json::array({pairing(kPairing)})), expected},
      {"revoked", snapshot(Json::array({pairing(kPairing, "dev-1", Json("me"), Json("2026-01-01"))})), std::nullopt},
      {"no revoked_at", snapshot(Json::array({pairing(kPairing, "dev-1", Json("me"), std::nullopt)})), std::nullopt},
      {"another requester", snapshot(Json::array({pairing(kPairing, "dev-1", Json("other"))})), std::nullopt},
      {"requester and device id both absent",
       snapshot(Json::array({pairing(kPairing, "dev-1", std::nullopt)}), std::nullopt), expected},
      {"requester absent only", snapshot(Json::array({pairing(kPairing, "dev-1", std::nullopt)})), std::nullopt},
      {"device id absent only", snapshot(Json::array({pairing(kPairing)}), std::nullopt), std::nullopt},
      {"requester not text", snapshot(Json::array({pairing(kPairing, "dev-1", Json(1))})), std::nullopt},
      {"another target", snapshot(Json::array({pairing(kPairing, "dev-2")})), std::nullopt},
      {"target not text", snapshot(Json::array({pairing(kPairing, Json(1))})), std::nullopt},
      {"the first live pairing decides", snapshot(Json::array({pairing(kLater), pairing(kPairing)})), later},
      {"skips a revoked one first",
       snapshot(Json::array({pairing(kLater, "dev-1", Json("me"), Json("then")), pairing(kPairing)})), expected},
      {"first match is no UUID", snapshot(Json::array({pairing("pair-1"), pairing(kPairing)})), std::nullopt},
      {"first match id not text", snapshot(Json::array({pairing(Json(5)), pairing(kPairing)})), std::nullopt},
      {"pairings not a list", snapshot(Json::object()), std::nullopt},
      {"a pairing not an object", snapshot(Json::array({pairing(kPairing), "x"})), std::nullopt},
      {"no pairings", Json{{"device_id", "me"}}, std::nullopt},
  };
  for (const Case& item : cases) {
    const auto internet = client(item.snapshot);
    EXPECT_EQ(PlayerWorkspace::internetJoinKey(device("dev-1"), *internet), item.key) << item.name;
  }
}

TEST_F(InternetJoinKeyTest, DeviceWithoutNativeCapabilitiesHasNoKey) {
  const auto internet = client(Json{{"device_id", "me"}, {"pairings", Json::array({pairing(kPairing)})}},
                               {device("dev-1", false)});
  EXPECT_EQ(PlayerWorkspace::internetJoinKey(device("dev-1", false), *internet), std::nullopt);
  PlayerComputer computer;
  computer.id = "internet:dev-1";
  EXPECT_EQ(PlayerWorkspace::internetJoinKey(computer, *internet), std::nullopt);
}

TEST_F(InternetJoinKeyTest, KeyOfAComputerFindsItsDevice) {
  const auto internet = client(Json{{"device_id", "me"}, {"pairings", Json::array({pairing(kPairing)})}},
                               {device("dev-0"), device("dev-1")});
  PlayerComputer computer;
  computer.origin = ComputerOrigin::internet;
  computer.id = "internet:dev-1";
  EXPECT_EQ(PlayerWorkspace::internetJoinKey(computer, *internet), std::string(kPairing) + ":FP:N1");
  computer.id = "internet:dev-9";
  EXPECT_EQ(PlayerWorkspace::internetJoinKey(computer, *internet), std::nullopt);
  computer.id = "dev";
  EXPECT_EQ(PlayerWorkspace::internetJoinKey(computer, *internet), std::nullopt);
}

}  // namespace
}  // namespace zyl::player
