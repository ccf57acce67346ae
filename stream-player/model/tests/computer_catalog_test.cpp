/*
 * Checks the catalogue's saved form, its merging of scans and its address rule, mostly through
 * tables of named cases. The builders storedEntry, computer and host each give a value that passes
 * as it is, so a test changes just the member it is about and a refusal can be traced to that
 * change.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/json.hpp"
#include "stream-player/model/computer_catalog.hpp"

namespace zyl::player {
namespace {

using platform::Json;

// Has the required members and neither optional id, so it must decode by itself.
Json storedEntry() {
  return Json{{"id", "A"},           {"name", "Studio"},    {"address", "192.168.1.20"}, {"platform", "Windows"},
              {"environment", "PERSONAL"}, {"origin", "manual"}, {"controlPort", 48301},   {"enginePort", 48300}};
}

// hostState is "offline" because decode sets that value; the round trip below could not compare
// equal otherwise.
PlayerComputer computer(std::string id, ComputerOrigin origin, std::string address = "192.168.1.20") {
  PlayerComputer value;
  value.id = std::move(id);
  value.name = "Name " + value.id;
  value.address = std::move(address);
  value.platform = "Linux";
  value.environment = "PERSONAL";
  value.origin = origin;
  value.hostState = "offline";
  return value;
}

// Qualifies for merge by default: "push" mode, a known system and, given a non-empty id, a usable
// one. The address equals the default of computer(), which lets a test put two entries at one
// address.
core::ZYLDiscoveredHost host(std::string id, std::string name = "Host", std::string os = "windows",
                             std::string address = "192.168.1.20") {
  core::ZYLDiscoveredHost value;
  value.id = std::move(id);
  value.name = std::move(name);
  value.address = std::move(address);
  value.enginePort = 50300;
  value.controlPort = 50301;
  value.state = "idle";
  value.operatingSystem = std::move(os);
  value.launchModes = {"desktop"};
  value.mode = "push";
  return value;
}

TEST(ComputerCatalogDecode, EveryMalformedStoreGivesAnEmptyList) {
  const auto with = [](const std::string& key, Json value) {
    Json entry = storedEntry();
    entry[key] = std::move(value);
    // A valid entry stands before the changed one, so an empty result proves that one bad element
    // discards the good ones too.
    return Json::array({storedEntry(), entry}).dump();
  };
  const auto without = [](const std::string& key) {
    Json entry = storedEntry();
    entry.erase(key);
    return Json::array({storedEntry(), entry}).dump();
  };
  // 65536 and -1 lie just outside the port range. 48301.0 is a whole number but is written and
  // read back as a JSON real, which is refused like 1.5. A null id is a present member of the
  // wrong type, not an absent one.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"absent", std::nullopt},
      {"no enginePort", without("enginePort")},
      {"no id", without("id")},
      {"no environment", without("environment")},
      {"port 65536", with("controlPort", 65536)},
      {"port -1", with("enginePort", -1)},
      {"port as text", with("controlPort", "48301")},
      {"port 1.5", with("controlPort", 1.5)},
      {"port 48301.0", with("controlPort", 48301.0)},
      {"unknown origin", with("origin", "discovered")},
      {"name not text", with("name", 7)},
      {"advertisedID not text", with("advertisedID", 12)},
      {"verifiedDeviceID null", with("verifiedDeviceID", nullptr)},
      {"object instead of array", storedEntry().dump()},
      {"element not an object", Json::array({storedEntry(), "x"}).dump()},
      {"not JSON", std::string("[{")},
  };
  for (const auto& [name, data] : cases) EXPECT_TRUE(ComputerCatalog::decode(data).empty()) << name;
}

TEST(ComputerCatalogDecode, RestoresOfflineAndDropsReviewEntries) {
  Json review = storedEntry();
  review["origin"] = "review";
  review["id"] = "R";
  Json stored = storedEntry();
  // Members that encode never writes are put in by hand here, to show that decode ignores them and
  // sets its own values.
  stored["online"] = true;
  stored["hostState"] = "idle";
  const auto list = ComputerCatalog::decode(Json::array({review, stored}).dump());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "A");
  EXPECT_FALSE(list[0].online);
  EXPECT_EQ(list[0].hostState, "offline");
  EXPECT_EQ(list[0].advertisedID, std::nullopt);
  EXPECT_EQ(list[0].controlPort, 48301);
}

TEST(ComputerCatalogEncode, RoundTripsSavedEntriesAndNeverWritesReview) {
  PlayerComputer manual = computer("M", ComputerOrigin::manual);
  PlayerComputer discovered = computer("D", ComputerOrigin::discovery);
  discovered.advertisedID = "host-1";
  discovered.verifiedDeviceID = "device-1";
  // The two ends of the port range, 0 and 65535, must survive the round trip.
  discovered.controlPort = 0;
  discovered.enginePort = 65535;
  PlayerComputer internet = computer("internet:x", ComputerOrigin::internet);
  internet.environment = "";
  PlayerComputer review = computer("R", ComputerOrigin::review);
  discovered.online = true;
  discovered.hostState = "idle";

  // The review entry stands second, so the written indexes shift: 0 is manual, 1 discovered and 2
  // internet.
  const auto data = ComputerCatalog::encode({manual, review, discovered, internet});
  ASSERT_TRUE(data);
  const Json written = Json::parse(*data);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_FALSE(written[0].contains("advertisedID"));
  EXPECT_FALSE(written[0].contains("verifiedDeviceID"));
  EXPECT_FALSE(written[1].contains("online"));
  EXPECT_FALSE(written[1].contains("hostState"));
  EXPECT_EQ(written[1]["origin"], "discovery");
  EXPECT_EQ(written[2]["origin"], "internet");

  // The entry was saved while online and idle. Neither is stored, so the expected value is set
  // back to what decode gives before the lists are compared.
  discovered.online = false;
  discovered.hostState = "offline";
  EXPECT_EQ(ComputerCatalog::decode(data), (std::vector<PlayerComputer>{manual, discovered, internet}));
}

TEST(ComputerCatalogEncode, TextThatIsNotUTF8IsNotEncoded) {
  PlayerComputer broken = computer("M", ComputerOrigin::manual);
  // The byte 0xFF never occurs in UTF-8, so writing the JSON fails and the result is none rather
  // than a list without this entry.
  broken.name = "\xff";
  EXPECT_EQ(ComputerCatalog::encode({broken}), std::nullopt);
}

TEST(ComputerCatalogMerge, HostsThatDoNotQualifyAreLeftOut) {
  std::string longest, tooLong;
  // The id limit counts bytes: 80 characters of two bytes make exactly 160 and are kept, while one
  // more makes 162 and is refused.
  for (int i = 0; i < 80; ++i) longest += "\u00E9";  // 160 bytes
  tooLong = longest + "\u00E9";
  struct Case {
    std::string name;
    core::ZYLDiscoveredHost host;
    bool kept;
  };
  auto modeInvite = host("h");
  modeInvite.mode = "invite";
  // System words are compared exactly, so a capital letter is enough to lose the host. Each case
  // merges into an empty list, so the size is 1 when the host is kept and 0 when not.
  const std::vector<Case> cases = {
      {"Windows capitalised", host("h", "n", "Windows"), false},
      {"android", host("h", "n", "android"), false},
      {"mode invite", modeInvite, false},
      {"empty id", host(""), false},
      {"160 bytes", host(longest), true},
      {"161 two-byte characters", host(tooLong), false},
      {"mac", host("h", "n", "mac"), true},
      {"osx", host("h", "n", "osx"), true},
      {"linux", host("h", "n", "linux"), true},
  };
  for (const Case& item : cases) {
    const auto merged = ComputerCatalog::merge({item.host}, {});
    EXPECT_EQ(merged.size(), item.kept ? 1u : 0u) << item.name;
  }
}

TEST(ComputerCatalogMerge, NewEntryFromAHost) {
  const auto merged = ComputerCatalog::merge({host("host-1", "Studio", "osx", "10.0.0.9")}, {});
  ASSERT_EQ(merged.size(), 1u);
  const PlayerComputer& entry = merged[0];
  // The pattern is a version 4 UUID in capitals: the third group starts with 4 and the fourth with
  // 8, 9, A or B. The id is random, so only its form can be checked.
  EXPECT_TRUE(std::regex_match(entry.id, std::regex("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")))
      << entry.id;
  EXPECT_EQ(entry.name, "Studio");
  EXPECT_EQ(entry.address, "10.0.0.9");
  EXPECT_EQ(entry.platform, "macOS");
  EXPECT_EQ(entry.environment, "PERSONAL");
  EXPECT_TRUE(entry.online);
  EXPECT_EQ(entry.origin, ComputerOrigin::discovery);
  EXPECT_EQ(entry.advertisedID, "host-1");
  EXPECT_EQ(entry.verifiedDeviceID, std::nullopt);
  EXPECT_EQ(entry.controlPort, 50301);
  EXPECT_EQ(entry.enginePort, 50300);
  EXPECT_EQ(entry.hostState, "idle");
}

TEST(ComputerCatalogMerge, NamesAreCutAndControlsBecomeSpaces) {
  std::string combined;
  // An "e" with a combining accent is one user-perceived character of two code points and three
  // bytes. Cutting at 120 must keep 360 bytes; counting code points would keep just 60 pairs.
  for (int i = 0; i < 200; ++i) combined += "e\u0301";
  std::string first120;
  for (int i = 0; i < 120; ++i) first120 += "e\u0301";
  // Each control becomes its own space and runs are not collapsed, so a tab and a newline give two
  // spaces. The bidirectional characters take three bytes each and still become one space.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\tb\nc", "a b c"},
      {"x\t\ny", "x  y"},
      {"evil\u202Etxt", "evil txt"},
      {"\u2066iso\u2069", " iso "},
      {"del\x7F", "del "},
      {combined, first120},
  };
  for (const auto& [name, shown] : cases) {
    const auto merged = ComputerCatalog::merge({host("h", name)}, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].name, shown) << name;
  }
}

TEST(ComputerCatalogMerge, OnlyDiscoveryEntriesMatchByAdvertisedID) {
  PlayerComputer manual = computer("M", ComputerOrigin::manual);
  // The manual entry comes first and carries the same advertised id, so a search by id alone would
  // update it instead of the discovery entry.
  manual.advertisedID = "host-1";
  PlayerComputer found = computer("D", ComputerOrigin::discovery, "10.0.0.1");
  found.advertisedID = "host-1";
  found.verifiedDeviceID = "device";
  // The environment and the device id do not come from the scan, so values unlike those of a new
  // entry show that merge keeps them.
  found.environment = "LAB";
  const auto merged = ComputerCatalog::merge({host("host-1", "Renamed")}, {manual, found});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], manual);
  EXPECT_EQ(merged[1].id, "D");
  EXPECT_EQ(merged[1].name, "Renamed");
  EXPECT_EQ(merged[1].address, "192.168.1.20");
  EXPECT_EQ(merged[1].environment, "LAB");
  EXPECT_EQ(merged[1].verifiedDeviceID, "device");
  EXPECT_TRUE(merged[1].online);
}

TEST(ComputerCatalogMerge, ManualAndDiscoveredAtOneAddressAreTwoEntries) {
  const auto merged = ComputerCatalog::merge({host("host-1")}, {computer("M", ComputerOrigin::manual)});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].origin, ComputerOrigin::manual);
  EXPECT_EQ(merged[1].origin, ComputerOrigin::discovery);
  EXPECT_EQ(merged[1].address, merged[0].address);
}

TEST(ComputerCatalogMerge, EmptyScanKeepsEverythingOffline) {
  // One entry of each origin; the review entry is dropped even though the scan is empty, which
  // leaves three.
  std::vector<PlayerComputer> list = {computer("M", ComputerOrigin::manual), computer("D", ComputerOrigin::discovery),
                                      computer("I", ComputerOrigin::internet), computer("R", ComputerOrigin::review)};
  for (auto& entry : list) {
    entry.online = true;
    entry.hostState = "idle";
  }
  const auto merged = ComputerCatalog::merge({}, list);
  ASSERT_EQ(merged.size(), 3u);
  for (const auto& entry : merged) {
    EXPECT_FALSE(entry.online) << entry.id;
    // Going offline does not reset the state: "idle" remains from before the scan.
    EXPECT_EQ(entry.hostState, "idle") << entry.id;
  }
}

TEST(ComputerCatalogMerge, OneIdTwiceIsOneEntryWithTheLaterHost) {
  // Neither host is known beforehand, so the second must find the entry that the first one added
  // within the same call.
  const auto merged = ComputerCatalog::merge({host("same", "First"), host("same", "Second")}, {});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].name, "Second");
}

TEST(ComputerCatalogAddress, Examples) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"192.168.1.255", true}, {"010.0.0.1", true},   {"192.168.1.256", false}, {"192.168.1", false},
      {"1.2.3.4.", false},     {"1..2.3", false},     {"studio-mac", true},     {"studio-mac.local", true},
      {"-studio", false},      {"studio-", false},    {"a..b", false},          {std::string(64, 'a'), false},
      {std::string(63, 'a'), true}, {"1.2.3.4a", true}, {"", false},          {std::string(254, '1'), false},
      {"studio_mac", false},   {"st\u00FCdio", false}, {"\u0661.2.3.4", false},
  };
  for (const auto& [address, valid] : cases) EXPECT_EQ(ComputerCatalog::validAddress(address), valid) << address;
}

}  // namespace
}  // namespace zyl::player
