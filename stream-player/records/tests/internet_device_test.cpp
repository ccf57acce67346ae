#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {
namespace {

using Json = platform::Json;

// A host as the engine lists it.
Json listedHost() {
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
      {"text online", [](Json& d) { d["online"] = "yes"; }},
      {"number kind", [](Json& d) { d["kind"] = 1; }},
      {"fractional version", [](Json& d) { d["native_capabilities"]["transport_version"] = 12.5; }},
      {"engine not text", [](Json& d) { d["native_capabilities"]["transport_engines"] = Json::array({1}); }},
      {"no native id", [](Json& d) { d["native_capabilities"].erase("native_id"); }},
      {"capabilities not an object", [](Json& d) { d["native_capabilities"] = "host"; }},
  };
  for (const auto& c : cases) {
    Json listed = listedHost();
    c.bend(listed);
    EXPECT_THROW(InternetDevice::decode(listed), platform::JsonError) << c.name;
  }
  EXPECT_THROW(InternetDevice::decode(Json::array()), platform::JsonError);
}

}  // namespace
}  // namespace zyl::player
