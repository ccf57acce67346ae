/*
 * Checks how InternetDevice turns the engine's JSON into a record and back. Each test starts from
 * the valid entry built by listedHost and changes what it is about, so a failure points at that
 * change. Decoding drops unknown keys, takes absent or null capabilities as none, and throws
 * JsonError on a required key that is missing, null or of the wrong type. A list is held to the
 * same rules entry by entry, and one bad entry fails it whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {
namespace {

using Json = platform::Json;

// A host as the engine lists it.
Json listedHost() {
  // Nine keys belong to the record and "extra" is a tenth that it does not know. The tests below
  // rely on that split.
  return Json{{"id", "0b8f3c1e-2d4a-4f6b-9c8d-7e6f5a4b3c2d"},
              {"label", "Studio"},
              {"platform", "linux"},
              {"kind", "host"},
              {"fingerprint", std::string(64, 'a')},
              {"internet_enabled", true},
              {"internet_allowed", true},
              {"online", false},
              {"native_capabilities",
               {{"transport_version", 12},
                {"native_role", "host"},
                {"native_id", "host-studio"},
                {"transport_engines", {"libwebrtc"}},
                {"host_initiated_requests", true}}},
              {"extra", "ignored"}};
}

TEST(InternetDevice, DecodesTheEnginesFormAndWritesItBack) {
  const InternetDevice device = InternetDevice::decode(listedHost());
  EXPECT_EQ(device.id, "0b8f3c1e-2d4a-4f6b-9c8d-7e6f5a4b3c2d");
  EXPECT_EQ(device.kind, "host");
  EXPECT_TRUE(device.internetAllowed);
  EXPECT_FALSE(device.online);
  ASSERT_TRUE(device.nativeCapabilities.has_value());
  EXPECT_EQ(device.nativeCapabilities->nativeID, "host-studio");
  EXPECT_EQ(device.nativeCapabilities->transportEngines, std::vector<std::string>{"libwebrtc"});
  Json expected = listedHost();
  // The unknown key is accepted on decoding but not kept, so the form written back equals the
  // input without it.
  expected.erase("extra");
  EXPECT_EQ(device.json(), expected);
}

TEST(InternetDevice, CapabilitiesMayBeNullOrMissing) {
  Json nulled = listedHost();
  nulled["native_capabilities"] = nullptr;
  Json missing = listedHost();
  missing.erase("native_capabilities");
  for (const Json& listed : {nulled, missing}) {
    const InternetDevice device = InternetDevice::decode(listed);
    EXPECT_FALSE(device.nativeCapabilities.has_value());
    // Nine known keys less native_capabilities leave eight. A null written back for the
    // capabilities would make it nine.
    EXPECT_EQ(device.json().size(), 8U) << "absent capabilities are left out";
  }
}

TEST(InternetDevice, RefusesMissingNullOrMistypedKeys) {
  const struct {
    const char* name;
    void (*bend)(Json&);
  } cases[] = {
      {"no id", [](Json& d) { d.erase("id"); }},
      {"null label", [](Json& d) { d["label"] = nullptr; }},
      {"text online", [](Json& d) { d["online"] = "true"; }},
      {"number online", [](Json& d) { d["online"] = 1; }},
      {"number kind", [](Json& d) { d["kind"] = 1; }},
      {"fractional version", [](Json& d) { d["native_capabilities"]["transport_version"] = 12.5; }},
      {"version past 32 bits", [](Json& d) { d["native_capabilities"]["transport_version"] = 4294967308.0; }},
      {"text version", [](Json& d) { d["native_capabilities"]["transport_version"] = "12"; }},
      {"engine not text", [](Json& d) { d["native_capabilities"]["transport_engines"] = Json::array({1}); }},
      {"no native id", [](Json& d) { d["native_capabilities"].erase("native_id"); }},
      {"capabilities not an object", [](Json& d) { d["native_capabilities"] = "host"; }},
  };
  // Every case bends a fresh copy, so the faults do not add up. The version 4294967308 is 2^32 +
  // 12: cut to 32 bits it would become a plausible 12, so the range has to be checked before
  // narrowing.
  for (const auto& c : cases) {
    Json listed = listedHost();
    c.bend(listed);
    EXPECT_THROW(InternetDevice::decode(listed), platform::JsonError) << c.name;
  }
  // The top level has to be an object as well; an empty array has no keys to complain about.
  EXPECT_THROW(InternetDevice::decode(Json::array()), platform::JsonError);
}

TEST(InternetDevice, AWholeVersionMayCarryAZeroFraction) {
  Json listed = listedHost();
  listed["native_capabilities"]["transport_version"] = 12.0;
  const InternetDevice device = InternetDevice::decode(listed);
  ASSERT_TRUE(device.nativeCapabilities.has_value());
  EXPECT_EQ(device.nativeCapabilities->transportVersion, 12);
  EXPECT_EQ(device.json(), InternetDevice::decode(listedHost()).json()) << "written back as the integer";
}

TEST(InternetDevice, AListDecodesWholeOrNotAtAll) {
  Json second = listedHost();
  second["id"] = "1c9e4b2a-3d5f-4a6b-8c7d-9e0f1a2b3c4d";
  // The second entry has no capabilities, so the list mixes both shapes.
  second.erase("native_capabilities");
  const auto devices = InternetDevice::decodeList(Json::array({listedHost(), second}));
  ASSERT_EQ(devices.size(), 2U);
  EXPECT_EQ(devices[0], InternetDevice::decode(listedHost()));
  EXPECT_EQ(devices[1].id, "1c9e4b2a-3d5f-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_TRUE(InternetDevice::decodeList(Json::array()).empty());

  // The bad entry stands between two good ones, so neither a good start nor a good end lets the
  // list through.
  Json bad = listedHost();
  bad["internet_enabled"] = nullptr;
  EXPECT_THROW(InternetDevice::decodeList(Json::array({listedHost(), bad, second})), platform::JsonError)
      << "one bad entry of three fails the list";
  // The object passed here is itself a valid host, yet it is not taken as a list of one.
  EXPECT_THROW(InternetDevice::decodeList(listedHost()), platform::JsonError) << "an object is not a list";
}

}  // namespace
}  // namespace zyl::player
