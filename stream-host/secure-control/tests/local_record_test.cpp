#include "stream-host/secure-control/local_record.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "stream-host/secure-control/input_selection.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using test::failureOf;
using test::hex32;
using test::key64;

TEST(LocalInputFlags, WritesAndReadsTheFourFlags) {
  EXPECT_EQ(ZYLLocalInputFlags::json(0),
            (Json{{"mouse", false}, {"keyboard", false}, {"gamepad", false}, {"touchScreen", false}}));
  EXPECT_EQ(ZYLLocalInputFlags::json(15),
            (Json{{"mouse", true}, {"keyboard", true}, {"gamepad", true}, {"touchScreen", true}}));
  EXPECT_EQ(ZYLLocalInputFlags::json(5),
            (Json{{"mouse", true}, {"keyboard", false}, {"gamepad", true}, {"touchScreen", false}}));
  EXPECT_EQ(failureOf([] { ZYLLocalInputFlags::json(16); }), "invalid_input_devices");
  for (int mask = 0; mask <= 15; ++mask) EXPECT_EQ(ZYLLocalInputFlags::mask(ZYLLocalInputFlags::json(mask)), mask);
}

TEST(LocalInputFlags, RefusesAnythingButFourBooleans) {
  const Json valid = ZYLLocalInputFlags::json(3);
  struct Case {
    const char* name;
    Json value;
  };
  Json fifth = valid;
  fifth["pen"] = false;
  Json missing = valid;
  missing.erase("gamepad");
  Json number = valid;
  number["mouse"] = 1;
  Json text = valid;
  text["keyboard"] = "true";
  const Case cases[] = {
      {"fifth key", fifth}, {"missing key", missing}, {"1 for true", number},
      {"text for true", text}, {"absent", Json()},     {"array", Json::array({true, true, false, false})},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ZYLLocalInputFlags::mask(c.value), ZYLLocalInputFlags::ValidationError) << c.name;
  }
}

// Every broken invariant through the engine's record check, with the word a
// peer would be answered with.
TEST(LocalRecord, CheckGivesEachBrokenRuleItsWord) {
  struct Case {
    const char* name;
    Json changes;
    const char* word;
  };
  const Json tab = "Ruang\ttamu";
  const Case cases[] = {
      {"valid", Json::object(), ""},
      {"empty address and remote revision", {{"address", ""}, {"remoteRevision", ""}}, ""},
      {"UTF-8 name", {{"name", "Ruang tamu \xc3\xa9"}}, ""},
      {"version 2", {{"version", 2}}, "invalid_trust_record"},
      {"version 3.0", {{"version", 3.0}}, "invalid_trust_record"},
      {"autoJoin as text", {{"autoJoin", "false"}}, "invalid_trust_record"},
      {"empty name", {{"name", ""}}, "invalid_request"},
      {"empty epoch", {{"epoch", ""}}, "invalid_request"},
      {"tab in name", {{"name", tab}}, "invalid_request"},
      {"name of 161 bytes", {{"name", std::string(161, 'n')}}, "invalid_request"},
      {"mouse as 1", {{"inputDevices", {{"mouse", 1}, {"keyboard", true}, {"gamepad", false}, {"touchScreen", false}}}},
       "invalid_input_devices"},
      {"gamepad granted, not available", {{"inputDevices", ZYLLocalInputFlags::json(4)},
                                          {"availableInputs", ZYLLocalInputFlags::json(3)}},
       "invalid_trust_record"},
      {"both roles host", {{"peerRole", "host"}}, "invalid_trust_record"},
      {"role word unknown", {{"peerRole", "viewer"}}, "invalid_trust_record"},
      {"upper-case key", {{"key", std::string(64, 'B')}}, "invalid_trust_record"},
      {"pairId of 31 digits", {{"pairId", std::string(31, '1')}}, "invalid_trust_record"},
      {"remoteRevision of 31 digits", {{"remoteRevision", std::string(31, '3')}}, "invalid_trust_record"},
      // The first failing step decides: the version before the texts, the
      // texts before the masks.
      {"bad version and empty name", {{"version", 4}, {"name", ""}}, "invalid_trust_record"},
      {"empty name and bad mask", {{"name", ""}, {"availableInputs", 7}}, "invalid_request"},
      {"request over 2 MiB", {{"address", std::string(2'100'000, 'a')}}, "contract_limit"},
  };
  for (const auto& c : cases) {
    Json object = test::recordObject();
    object.update(c.changes);
    EXPECT_EQ(failureOf([&] { ZYLLocalRecord::parse(object); }), c.word) << c.name;
  }
  Json extra = test::recordObject();
  extra["note"] = "x";
  EXPECT_EQ(failureOf([&] { ZYLLocalRecord::parse(extra); }), "invalid_request");
  Json missing = test::recordObject();
  missing.erase("epoch");
  EXPECT_EQ(failureOf([&] { ZYLLocalRecord::parse(missing); }), "invalid_request");
}

TEST(LocalRecord, ExternalAndKeyedFormsRoundTrip) {
  const ZYLLocalRecord record = test::record();
  EXPECT_EQ(record.inputDevices, 3);
  EXPECT_EQ(record.availableInputs, 7);
  EXPECT_EQ(record.json(), test::recordObject());
  EXPECT_EQ(ZYLLocalRecord::parse(record.json()), record);

  const Json keyed = record.keyed();
  EXPECT_EQ(keyed.size(), 16u);
  EXPECT_EQ(keyed["inputDevices"], 3);
  EXPECT_EQ(keyed["availableInputs"], 7);
  EXPECT_EQ(ZYLLocalRecord::fromKeyed(keyed), record);
  Json flagged = keyed;
  flagged["inputDevices"] = ZYLLocalInputFlags::json(3);
  EXPECT_EQ(failureOf([&] { ZYLLocalRecord::fromKeyed(flagged); }), "invalid_request");
  Json missing = keyed;
  missing.erase("revoked");
  EXPECT_EQ(failureOf([&] { ZYLLocalRecord::fromKeyed(missing); }), "invalid_request");

  ZYLLocalRecord wide = record;
  wide.availableInputs = 16;
  EXPECT_EQ(failureOf([&] { (void)wide.json(); }), "invalid_input_devices");
}

TEST(LocalRecord, AutoJoinTakesPartInEquality) {
  ZYLLocalRecord other = test::record();
  other.autoJoin = true;
  EXPECT_NE(other, test::record());
}

TEST(InputSelection, AllowsWhatIsAvailableAndPermittedButNeverTheTouchScreen) {
  struct Case {
    int requested;
    std::optional<int> available;
    std::optional<int> permission;
    int allowed;
    int selected;
    bool review;
  };
  const Case cases[] = {
      {11, 15, std::nullopt, 7, 3, true},
      {8, 15, std::nullopt, 7, 0, true},
      {3, std::nullopt, std::nullopt, 0, 0, true},
      {3, 7, std::nullopt, 7, 3, false},
      {7, 15, 3, 3, 3, true},
      {0, std::nullopt, std::nullopt, 0, 0, false},
  };
  for (const auto& c : cases) {
    const ZYLInputSelection selection(c.requested, c.available, c.permission);
    EXPECT_EQ(selection.allowed, c.allowed) << c.requested;
    EXPECT_EQ(selection.selected, c.selected) << c.requested;
    EXPECT_EQ(selection.requiresReview, c.review) << c.requested;
  }
  EXPECT_EQ(failureOf([] { ZYLInputSelection(16, 15, std::nullopt); }), "invalid_input_devices");
  EXPECT_EQ(failureOf([] { ZYLInputSelection(1, 16, std::nullopt); }), "invalid_input_devices");
  EXPECT_EQ(failureOf([] { ZYLInputSelection(1, 7, -1); }), "invalid_input_devices");
}

}  // namespace
}  // namespace zyl::host
