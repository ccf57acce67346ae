#include "smart-bridge/route/device_reader.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/route/tests/outcome.hpp"

namespace zyl::internet::pilot {
namespace {

using platform::Json;
using test::outcome;

Json hostJson() {
  return Json{{"id", "6a1d0b9e-4c2f-4e7a-b8d3-0f5e9c1a2b4d"},
              {"label", "Studio desktop"},
              {"platform", "linux"},
              {"kind", "host"},
              {"fingerprint", std::string(64, 'f')},
              {"online", true},
              {"internet_enabled", true},
              {"internet_allowed", false},
              {"native_capabilities",
               {{"transport_version", 12},
                {"native_role", "host"},
                {"native_id", "host-7Q4K.local"},
                {"host_initiated_requests", true},
                {"transport_engines", Json::array({"libwebrtc"})}}}};
}

TEST(DeviceReaderTest, ReadsEveryMember) {
  const Device read = device(hostJson());
  EXPECT_EQ(read.id, "6a1d0b9e-4c2f-4e7a-b8d3-0f5e9c1a2b4d");
  EXPECT_EQ(read.label, "Studio desktop");
  EXPECT_EQ(read.platform, "linux");
  EXPECT_EQ(read.kind, "host");
  EXPECT_EQ(read.fingerprint, std::string(64, 'f'));
  EXPECT_TRUE(read.online && read.internet_enabled && !read.internet_allowed);
  EXPECT_EQ(read.transport_version, 12);
  EXPECT_EQ(read.native_role, "host");
  EXPECT_EQ(read.native_id, "host-7Q4K.local");
  EXPECT_TRUE(read.host_initiated_requests);
  EXPECT_EQ(read.transport_engines, std::vector<std::string>{"libwebrtc"});
}

TEST(DeviceReaderTest, RefusesMissingMistypedAndOverlongMembers) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"label of 160 bytes", [](Json& d) { d["label"] = std::string(160, 'x'); }, "ok"},
      {"label of 161 bytes", [](Json& d) { d["label"] = std::string(161, 'x'); }, "plain"},
      {"empty kind", [](Json& d) { d["kind"] = ""; }, "plain"},
      {"line feed in the platform", [](Json& d) { d["platform"] = "linux\n"; }, "plain"},
      {"fingerprint of 65", [](Json& d) { d["fingerprint"] = std::string(65, 'f'); }, "plain"},
      {"native id of 129", [](Json& d) { d["native_capabilities"]["native_id"] = std::string(129, 'n'); }, "plain"},
      {"transport 11", [](Json& d) { d["native_capabilities"]["transport_version"] = 11; }, "plain"},
      {"transport as text", [](Json& d) { d["native_capabilities"]["transport_version"] = "12"; }, "plain"},
      {"no label", [](Json& d) { d.erase("label"); }, "json"},
      {"online as number", [](Json& d) { d["online"] = 1; }, "json"},
      {"id as number", [](Json& d) { d["id"] = 7; }, "json"},
      {"no capabilities", [](Json& d) { d.erase("native_capabilities"); }, "json"},
      {"engine as number", [](Json& d) { d["native_capabilities"]["transport_engines"] = Json::array({1}); }, "json"},
      {"not an object", [](Json& d) { d = Json::array(); }, "json"},
  };
  for (const Case& c : cases) {
    Json json = hostJson();
    c.change(json);
    EXPECT_EQ(outcome([&] { device(json); }), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zyl::internet::pilot
