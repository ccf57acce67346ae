#include "stream-core/protocol/local_trust_record.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace {

using zyl::core::ZYLControlError;
using zyl::core::ZYLLocalInputDevices;
using zyl::core::ZYLLocalRole;
using zyl::core::ZYLLocalTrustRecord;
using zyl::platform::Json;
using Case = ZYLControlError::Case;

ZYLLocalTrustRecord sample() {
  ZYLLocalTrustRecord record;
  record.id = "player-1";
  record.key = std::string(64, 'a');
  record.name = "Laptop Dapur";
  record.address = "192.168.1.20";
  record.platform = "linux";
  record.localRole = ZYLLocalRole::host;
  record.pairID = std::string(32, '1');
  record.revision = std::string(32, '2');
  record.remoteRevision = "";
  record.inputDevices = {true, true, false, false};
  record.availableInputs = {true, true, true, false};
  record.autoJoin = true;
  record.revoked = false;
  record.epoch = "initial";
  return record;
}

std::optional<Case> parseFailure(const Json& object) {
  try {
    ZYLLocalTrustRecord::parse(object);
  } catch (const ZYLControlError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST(LocalTrustRecord, JsonHasSixteenMembersAndParsesBack) {
  const ZYLLocalTrustRecord record = sample();
  const Json json = record.json();
  EXPECT_EQ(json.size(), 16u);
  EXPECT_EQ(json["version"], 3);
  EXPECT_TRUE(json["version"].is_number_integer());
  EXPECT_EQ(json["localRole"], "host");
  EXPECT_EQ(json["peerRole"], "player");
  EXPECT_EQ(json["pairId"], record.pairID);
  EXPECT_EQ(ZYLLocalTrustRecord::parse(json), record);

  ZYLLocalTrustRecord player = record;
  player.localRole = ZYLLocalRole::player;
  player.remoteRevision = std::string(32, 'f');
  player.inputDevices = {};
  player.availableInputs = {};
  player.revoked = true;
  EXPECT_EQ(ZYLLocalTrustRecord::parse(player.json()), player);
}

TEST(LocalTrustRecord, ParseRefusesEveryDeviation) {
  struct Row {
    const char* name;
    std::function<void(Json&)> edit;
    std::optional<Case> failure;
  };
  const auto set = [](const char* key, Json value) {
    return [key, value](Json& object) { object[key] = value; };
  };
  const Row rows[] = {
      {"additional key", set("extra", 1), Case::invalidResponse},
      {"peerRole missing", [](Json& o) { o.erase("peerRole"); }, Case::invalidResponse},
      {"version 3.0", set("version", 3.0), Case::invalidRequest},
      {"version string", set("version", "3"), Case::invalidRequest},
      {"version 4", set("version", 4), Case::invalidResponse},
      {"localRole unknown", set("localRole", "viewer"), Case::invalidResponse},
      {"localRole number", set("localRole", 1), Case::invalidRequest},
      {"peerRole same as localRole", set("peerRole", "host"), Case::invalidResponse},
      {"peerRole not a string", set("peerRole", true), Case::invalidResponse},
      {"empty id", set("id", ""), Case::invalidRequest},
      {"id 129 bytes", set("id", std::string(129, 'i')), Case::invalidRequest},
      {"key upper case", set("key", std::string(64, 'A')), Case::invalidRequest},
      {"key 63 characters", set("key", std::string(63, 'a')), Case::invalidRequest},
      {"pairId 31", set("pairId", std::string(31, '1')), Case::invalidRequest},
      {"pairId 33", set("pairId", std::string(33, '1')), Case::invalidRequest},
      {"revision upper case", set("revision", std::string(32, 'B')), Case::invalidRequest},
      {"empty address", set("address", ""), std::nullopt},
      {"empty remoteRevision", set("remoteRevision", ""), std::nullopt},
      {"short remoteRevision", set("remoteRevision", "abc"), Case::invalidRequest},
      {"empty name", set("name", ""), Case::invalidRequest},
      {"empty epoch", set("epoch", ""), Case::invalidRequest},
      {"empty platform", set("platform", ""), Case::invalidRequest},
      {"name with tab", set("name", "a\tb"), Case::invalidRequest},
      {"name with line feed", set("name", "a\nb"), Case::invalidRequest},
      {"name 160 bytes", set("name", std::string(158, 'n') + "\xc3\xa9"), std::nullopt},
      {"name 161 bytes", set("name", std::string(159, 'n') + "\xc3\xa9"), Case::invalidRequest},
      {"autoJoin 1", set("autoJoin", 1), Case::invalidRequest},
      {"revoked 0", set("revoked", 0), Case::invalidRequest},
      {"inputDevices fifth key",
       set("inputDevices", Json{{"mouse", true}, {"keyboard", true}, {"gamepad", false}, {"touchScreen", false},
                                {"pen", false}}),
       Case::invalidRequest},
      {"inputDevices as number", set("inputDevices", 3), Case::invalidRequest},
      {"mouse granted but unavailable",
       set("availableInputs", Json{{"mouse", false}, {"keyboard", true}, {"gamepad", true}, {"touchScreen", true}}),
       Case::invalidResponse},
      {"both sets empty",
       [](Json& o) {
         o["inputDevices"] = ZYLLocalInputDevices{}.json();
         o["availableInputs"] = ZYLLocalInputDevices{}.json();
       },
       std::nullopt},
  };
  for (const auto& row : rows) {
    Json object = sample().json();
    row.edit(object);
    EXPECT_EQ(parseFailure(object), row.failure) << row.name;
  }
  EXPECT_EQ(parseFailure(Json::array()), Case::invalidResponse);
}

TEST(LocalTrustRecord, AuthorizesSamePairComparesOnlyThePairsIdentity) {
  struct Row {
    const char* name;
    std::function<void(ZYLLocalTrustRecord&)> edit;
    bool same;
  };
  const Row rows[] = {
      {"identical", [](auto&) {}, true},
      {"name", [](auto& r) { r.name = "Other"; }, true},
      {"address", [](auto& r) { r.address = ""; }, true},
      {"platform", [](auto& r) { r.platform = "windows"; }, true},
      {"autoJoin", [](auto& r) { r.autoJoin = false; }, true},
      {"availableInputs", [](auto& r) { r.availableInputs = {true, true, true, true}; }, true},
      {"remoteRevision", [](auto& r) { r.remoteRevision = std::string(32, 'e'); }, true},
      {"inputDevices", [](auto& r) { r.inputDevices = {true, false, false, false}; }, false},
      {"id", [](auto& r) { r.id = "player-2"; }, false},
      {"key", [](auto& r) { r.key = std::string(64, 'b'); }, false},
      {"localRole", [](auto& r) { r.localRole = ZYLLocalRole::player; }, false},
      {"pairID", [](auto& r) { r.pairID = std::string(32, '3'); }, false},
      {"revision", [](auto& r) { r.revision = std::string(32, '4'); }, false},
      {"epoch", [](auto& r) { r.epoch = std::string(32, '5'); }, false},
      {"revoked", [](auto& r) { r.revoked = true; }, false},
  };
  for (const auto& row : rows) {
    ZYLLocalTrustRecord other = sample();
    row.edit(other);
    EXPECT_EQ(sample().authorizesSamePair(other), row.same) << row.name;
    EXPECT_EQ(other.authorizesSamePair(sample()), row.same) << row.name;
  }
  ZYLLocalTrustRecord revoked = sample();
  revoked.revoked = true;
  EXPECT_FALSE(revoked.authorizesSamePair(revoked));
}

TEST(LocalInputDevices, IntersectAndRoles) {
  const ZYLLocalInputDevices a{true, true, false, true};
  const ZYLLocalInputDevices b{true, false, true, true};
  EXPECT_EQ(a.intersect(b), (ZYLLocalInputDevices{true, false, false, true}));
  EXPECT_EQ(ZYLLocalInputDevices::fromJson(a.json()), a);
  EXPECT_EQ(ZYLLocalRole(ZYLLocalRole::host).peer(), ZYLLocalRole::player);
  EXPECT_EQ(ZYLLocalRole(ZYLLocalRole::player).peer(), ZYLLocalRole::host);
  EXPECT_EQ(ZYLLocalRole::fromWire("player"), ZYLLocalRole::player);
  EXPECT_EQ(ZYLLocalRole::fromWire("Host"), std::nullopt);
}

}  // namespace
