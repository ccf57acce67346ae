#include "smart-bridge/records/device.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "outcome.hpp"

namespace zyl::internet {
namespace {

using platform::Json;
using test::outcome;

Json capabilities() {
  return Json{{"transport_version", 12},
              {"native_role", "host"},
              {"native_id", "host-native-1"},
              {"transport_engines", {"libwebrtc"}},
              {"host_initiated_requests", true}};
}

Json device(Json native = capabilities()) {
  return Json{{"id", "66666666-6666-4666-8666-666666666666"},
              {"label", "Ruang kerja"},
              {"platform", "windows"},
              {"kind", "host"},
              {"fingerprint", std::string(64, 'd')},
              {"online", true},
              {"internet_enabled", true},
              {"internet_allowed", false},
              {"native_capabilities", std::move(native)}};
}

Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

TEST(DeviceRecord, ReadsCapabilities) {
  std::set<std::string> seen;
  const Device parsed = parse_device_record(device(), seen);
  EXPECT_EQ(parsed.id, "66666666-6666-4666-8666-666666666666");
  EXPECT_EQ(parsed.label, "Ruang kerja");
  EXPECT_EQ(parsed.platform, "windows");
  EXPECT_EQ(parsed.kind, "host");
  EXPECT_EQ(parsed.fingerprint, std::string(64, 'd'));
  EXPECT_TRUE(parsed.online);
  EXPECT_TRUE(parsed.internet_enabled);
  EXPECT_FALSE(parsed.internet_allowed);
  EXPECT_EQ(parsed.transport_version, 12);
  EXPECT_EQ(parsed.native_role, "host");
  EXPECT_EQ(parsed.native_id, "host-native-1");
  EXPECT_EQ(parsed.transport_engines, std::vector<std::string>{"libwebrtc"});
  EXPECT_TRUE(parsed.host_initiated_requests);
  EXPECT_EQ(seen, std::set<std::string>{parsed.id});
}

// Capabilities that do not speak transport 12 are dropped, the device is kept.
TEST(DeviceRecord, KeptWithoutCapabilities) {
  const Json documents[] = {
      with(device(), "native_capabilities", nullptr),
      without(device(), "native_capabilities"),
      device(with(capabilities(), "transport_version", 11)),
      device(with(capabilities(), "transport_version", 12.0)),
      device(with(capabilities(), "transport_version", "12")),
      // Not read at all below version 12, however wrong.
      device(Json{{"transport_version", 11}, {"transport_engines", {"libwebrtc", "libwebrtc"}}}),
  };
  for (const auto& document : documents) {
    std::set<std::string> seen;
    Device parsed;
    ASSERT_EQ(outcome([&] { parsed = parse_device_record(document, seen); }), "ok") << document.dump();
    EXPECT_EQ(parsed.transport_version, 0);
    EXPECT_TRUE(parsed.native_role.empty());
    EXPECT_TRUE(parsed.native_id.empty());
    EXPECT_TRUE(parsed.transport_engines.empty());
    EXPECT_FALSE(parsed.host_initiated_requests);
  }
}

TEST(DeviceRecord, Mutations) {
  struct Case {
    const char* name;
    Json document;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", device(), "ok"},
      {"kind both", with(device(), "kind", "both"), "ok"},
      {"two engines", device(with(capabilities(), "transport_engines", {"libwebrtc", "libwebrtc"})), "plain"},
      {"another engine", device(with(capabilities(), "transport_engines", {"webrtc"})), "plain"},
      {"no engines", device(with(capabilities(), "transport_engines", Json::array())), "plain"},
      {"engines missing", device(without(capabilities(), "transport_engines")), "plain"},
      {"engines as text", device(with(capabilities(), "transport_engines", "libwebrtc")), "plain"},
      {"kind differs from role", with(device(), "kind", "player"), "plain"},
      {"role other", device(with(capabilities(), "native_role", "both")), "plain"},
      {"requests not boolean", device(with(capabilities(), "host_initiated_requests", 1)), "plain"},
      {"requests missing", device(without(capabilities(), "host_initiated_requests")), "plain"},
      {"native_id of 129 bytes", device(with(capabilities(), "native_id", std::string(129, 'n'))), "plain"},
      {"native_id missing", device(without(capabilities(), "native_id")), "json"},
      {"capabilities not an object", with(device(), "native_capabilities", "12"), "json"},
      {"capabilities without version", device(without(capabilities(), "transport_version")), "json"},
      {"upper-case id", with(device(), "id", "66666666-6666-4666-8666-66666666666A"), "plain"},
      {"fingerprint of 65 bytes", with(device(), "fingerprint", std::string(65, 'd')), "plain"},
      {"label of 161 bytes", with(device(), "label", std::string(161, 'l')), "plain"},
      {"online as number", with(device(), "online", 1), "json"},
      {"internet_allowed missing", without(device(), "internet_allowed"), "json"},
      {"platform missing", without(device(), "platform"), "json"},
  };
  for (const auto& c : cases) {
    std::set<std::string> seen;
    EXPECT_EQ(outcome([&] { parse_device_record(c.document, seen); }), c.expected) << c.name;
  }
}

TEST(DeviceRecord, RepeatedIdInOneReplyIsRefused) {
  std::set<std::string> seen;
  parse_device_record(device(), seen);
  EXPECT_EQ(outcome([&] { parse_device_record(with(device(), "label", "Other"), seen); }), "plain");
  // A refused device leaves nothing behind for the rest of the reply.
  EXPECT_EQ(outcome([&] {
              parse_device_record(with(with(device(), "id", "77777777-7777-4777-8777-777777777777"), "kind", "player"),
                                  seen);
            }),
            "plain");
  EXPECT_EQ(outcome([&] { parse_device_record(with(device(), "id", "77777777-7777-4777-8777-777777777777"), seen); }),
            "ok");
  EXPECT_EQ(seen.size(), 2u);
}

TEST(DeviceRecord, LeavesAsTheDocumentItWasReadFrom) {
  std::set<std::string> seen;
  const Json written = device_json(parse_device_record(device(), seen));
  EXPECT_EQ(written, device());
  EXPECT_EQ(platform::writeJsonSorted(written), platform::writeJsonSorted(device()));
  // Without capabilities the five members still leave, empty.
  seen.clear();
  EXPECT_EQ(device_json(parse_device_record(without(device(), "native_capabilities"), seen))["native_capabilities"],
            Json({{"transport_version", 0},
                  {"native_role", ""},
                  {"native_id", ""},
                  {"transport_engines", Json::array()},
                  {"host_initiated_requests", false}}));
}

}  // namespace
}  // namespace zyl::internet
