/*
 * Pins down the exact probes that discovery sends and the rules by which host and receiver replies
 * are accepted, defaulted or refused. The parsing tests are tables: most rows take a small valid
 * reply, change one member through withMember or without, and name the object expected, or nullopt
 * for a refusal. The sender's address is passed to the parser separately and ends up in the
 * result. Host replies need protocol version 3 and receiver replies version 2, so neither kind is
 * taken for the other.
 */
#include "stream-core/discovery/discovery_datagrams.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/json.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// Becomes the address of every parsed result, and also the id of a television that sends none.
constexpr const char* kSender = "192.168.1.20";

// The result of a reply that holds only the required members. Rows where a bad optional member is
// ignored expect this same value, so a changed default shows up in many rows at once.
ZYLDiscoveredHost defaultHost(std::string id) {
  return ZYLDiscoveredHost{std::move(id), "ZYL Stream Host", kSender, 48300, 48301, "offline", "unknown",
                           {"desktop"}, "push"};
}

// Exactly the three required members: the table below removes each in turn and expects a refusal.
Json minimalHost() { return Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"hostId", "h-1"}}; }

// Takes the object by value, so the caller's base reply is untouched and calls can be nested to
// change several members. An existing member is replaced and a new one is added.
Json withMember(Json object, const char* name, Json value) {
  object[name] = std::move(value);
  return object;
}

Json without(Json object, const char* name) {
  object.erase(name);
  return object;
}

TEST(DiscoveryProbes, TextProbesAreExactAndTheJsonProbeIsCompact) {
  // The lengths guard against a stray terminator or space in the probe text, and the checks below
  // rule out line endings.
  EXPECT_EQ(ZYLDiscovery::receiverProbe.size(), 22u);
  EXPECT_EQ(ZYLDiscovery::localReceiverProbe.size(), 26u);
  EXPECT_EQ(ZYLDiscovery::receiverProbe.find_first_of("\r\n"), std::string_view::npos);
  EXPECT_EQ(ZYLDiscovery::localReceiverProbe.find_first_of("\r\n"), std::string_view::npos);
  EXPECT_EQ(ZYLDiscovery::receiverPort, 48201);
  EXPECT_EQ(ZYLDiscovery::hostPort, 48301);
  EXPECT_EQ(ZYLDiscovery::localReceiverPort, 28000);

  // Compact, the version a JSON integer; member order carries no meaning.
  const std::string probe = ZYLDiscovery::hostProbe();
  const Json parsed = platform::parseJson(probe);
  EXPECT_EQ(parsed, (Json{{"product", "ZYL Stream Receiver"}, {"command", "discover"}, {"protocolVersion", 3}}));
  // The type is checked separately because comparing numbers by value need not tell 3 from 3.0.
  EXPECT_TRUE(parsed["protocolVersion"].is_number_integer()) << probe;
  // dump() writes no spaces, so equal lengths show that the probe has none either, without fixing
  // the order of its members.
  EXPECT_EQ(probe.size(), parsed.dump().size()) << probe;
}

TEST(DiscoveryHostReply, ParsesPerMemberRules) {
  const std::string tv = R"({"protocolVersion":2,"product":"ZYL Stream TV"})";
  struct Case {
    const char* what;
    // Raw text rather than Json, since a reply that is cut short, names a member twice or holds
    // invalid UTF-8 cannot be produced from a Json value.
    std::string datagram;
    std::optional<ZYLDiscoveredHost> expected;
  };
  // Starts from the default host and applies one change, so a row states only what differs from
  // the defaults.
  const auto host = [](const std::function<void(ZYLDiscoveredHost&)>& change) {
    ZYLDiscoveredHost expected = defaultHost("h-1");
    change(expected);
    return std::optional(expected);
  };
  const auto dump = [](const Json& json) { return json.dump(); };
  // A wrong product, version or host id refuses the whole reply. For ports the kind of error
  // decides: a whole number out of range, such as 0 or 65536, refuses the reply, while an engine
  // port that is text, a boolean, 3.5 or 1e30 just gives the default. Whole values written as
  // floating point count as integers, so 50000.0 is taken as 50000. Names, states and modes of
  // another type also fall back to their defaults, and an array of launch modes with one non-text
  // element counts as empty.
  const Case cases[] = {
      {"minimal reply takes every default", dump(minimalHost()), defaultHost("h-1")},
      {"every member", R"({"product":"ZYL Stream Host","protocolVersion":3,"hostId":"h-1","name":"Studio",
          "enginePort":50000,"controlPort":50001,"state":"Streaming","os":"Windows","mode":"PULL",
          "launchModes":["steam_big_picture"],"extra":{"ignored":true}})",
       host([](auto& h) {
         h.name = "Studio";
         h.enginePort = 50000;
         h.controlPort = 50001;
         // The state keeps the case it was sent in, unlike the operating system and mode, which
         // are lower-cased.
         h.state = "Streaming";
         h.operatingSystem = "windows";
         h.mode = "pull";
         // "desktop" is put in front even though the reply did not list it. Unknown modes are
         // dropped and the match is case-sensitive: in a later row "Desktop" and "remote_play"
         // disappear, leaving "desktop" and "steam_game".
         h.launchModes = {"desktop", "steam_big_picture"};
       })},
      {"version 3.0 is the integer 3", dump(withMember(minimalHost(), "protocolVersion", 3.0)), defaultHost("h-1")},
      {"version 2", dump(withMember(minimalHost(), "protocolVersion", 2)), std::nullopt},
      {"version true", dump(withMember(minimalHost(), "protocolVersion", true)), std::nullopt},
      {"version as text", dump(withMember(minimalHost(), "protocolVersion", "3")), std::nullopt},
      {"version 3.5", dump(withMember(minimalHost(), "protocolVersion", 3.5)), std::nullopt},
      {"no version", dump(without(minimalHost(), "protocolVersion")), std::nullopt},
      {"empty host id", dump(withMember(minimalHost(), "hostId", "")), std::nullopt},
      {"numeric host id", dump(withMember(minimalHost(), "hostId", 7)), std::nullopt},
      {"no host id", dump(without(minimalHost(), "hostId")), std::nullopt},
      {"other product", dump(withMember(minimalHost(), "product", "ZYL Stream TV")), std::nullopt},
      {"no product", dump(without(minimalHost(), "product")), std::nullopt},
      {"control port 0", dump(withMember(minimalHost(), "controlPort", 0)), std::nullopt},
      {"control port 65536", dump(withMember(minimalHost(), "controlPort", 65536)), std::nullopt},
      {"control port -1", dump(withMember(minimalHost(), "controlPort", -1)), std::nullopt},
      {"engine port 0", dump(withMember(minimalHost(), "enginePort", 0)), std::nullopt},
      {"control port 65535", dump(withMember(minimalHost(), "controlPort", 65535)),
       host([](auto& h) { h.controlPort = 65535; })},
      {"engine port as text uses the default", dump(withMember(minimalHost(), "enginePort", "50000")),
       defaultHost("h-1")},
      {"engine port true uses the default", dump(withMember(minimalHost(), "enginePort", true)), defaultHost("h-1")},
      {"engine port 3.5 uses the default", dump(withMember(minimalHost(), "enginePort", 3.5)), defaultHost("h-1")},
      {"engine port 1e30 uses the default", dump(withMember(minimalHost(), "enginePort", 1e30)), defaultHost("h-1")},
      {"engine port 50000.0", dump(withMember(minimalHost(), "enginePort", 50000.0)),
       host([](auto& h) { h.enginePort = 50000; })},
      {"empty name", dump(withMember(minimalHost(), "name", "")), defaultHost("h-1")},
      {"numeric name", dump(withMember(minimalHost(), "name", 5)), defaultHost("h-1")},
      {"launch modes filtered, desktop added",
       dump(withMember(minimalHost(), "launchModes", Json::array({"steam_game", "Desktop", "remote_play"}))),
       host([](auto& h) { h.launchModes = {"desktop", "steam_game"}; })},
      {"launch modes with a number count as empty",
       dump(withMember(minimalHost(), "launchModes", Json::array({"steam_game", 1}))), defaultHost("h-1")},
      {"launch modes as text count as empty", dump(withMember(minimalHost(), "launchModes", "steam_game")),
       defaultHost("h-1")},
      {"state of another type", dump(withMember(minimalHost(), "state", 1)), defaultHost("h-1")},
      {"os and mode of another type", dump(withMember(withMember(minimalHost(), "os", false), "mode", 2)),
       defaultHost("h-1")},
      {"non-ASCII os lower-cased", dump(withMember(minimalHost(), "os", "ÜBUNTU")),
       host([](auto& h) { h.operatingSystem = "übuntu"; })},
      {"television reply", tv, std::nullopt},
      {"not JSON", "ZYL_STREAM_DISCOVER_V1", std::nullopt},
      {"JSON array", "[1,2,3]", std::nullopt},
      {"JSON text", R"("ZYL Stream Host")", std::nullopt},
      {"cut short", dump(minimalHost()).substr(0, 30), std::nullopt},
      {"empty datagram", "", std::nullopt},
      {"member named twice", R"({"product":"ZYL Stream Host","protocolVersion":3,"hostId":"a","hostId":"b"})",
       std::nullopt},
      {"invalid UTF-8", "{\"product\":\"ZYL Stream Host\",\"protocolVersion\":3,\"hostId\":\"\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refusal is reported as nullopt, so malformed input must not escape as an exception, which
    // would fail the row.
    EXPECT_EQ(ZYLDiscoveredHost::parse(c.datagram, kSender), c.expected);
  }
}

// A complete local-access reply. Both version members must be there for it to be accepted, and the
// port and state differ from the defaults so that a fallback is visible in the result.
Json localReply() {
  return Json{{"protocolVersion", 2}, {"product", "ZYLStreamLocalAccess"}, {"version", 4},
              {"localAccessVersion", 4}, {"deviceId", "dev-9"}, {"device", "Ruang Tamu"},
              {"port", 28010}, {"state", "Busy"}};
}

TEST(DiscoveryReceiverReply, ParsesPerMemberRules) {
  const ZYLDiscoveredReceiver local{"dev-9", "Ruang Tamu", kSender, 28010, "Busy", true};
  // What a television reply with no optional members gives: the sender's address doubles as the
  // id, and the last field marks it as not local access.
  const ZYLDiscoveredReceiver television{kSender, "ZYL Stream Receiver", kSender, 28000, "ready", false};
  // Copies the local receiver before changing it, so one row's change cannot leak into the next.
  const auto localWith = [&](const std::function<void(ZYLDiscoveredReceiver&)>& change) {
    ZYLDiscoveredReceiver expected = local;
    change(expected);
    return std::optional(expected);
  };
  const Json tvReply{{"protocolVersion", 2}, {"product", "ZYL Stream TV"}};
  // 160 bytes is the longest name accepted for local access; the row with 161 is refused.
  const std::string name160(160, 'n');
  std::string twoByteName;  // 80 × "é": 160 bytes, 80 characters
  // Tells a byte limit from a character limit. These 80 characters fill all 160 bytes and pass,
  // while one more "é" makes 162 bytes and is refused at only 81 characters.
  for (int i = 0; i < 80; ++i) twoByteName += "é";

  struct Case {
    const char* what;
    Json reply;
    std::optional<ZYLDiscoveredReceiver> expected;
  };
  // Local-access replies are held to stricter rules than television ones. They need a non-empty id
  // and name, and a tab, zero-width space or bidi override in the name refuses them, whereas a
  // television may omit the id and keeps a tab in its name. The port range ends at 65534 here, one
  // below the host's limit: 65535 and 0 refuse the reply, but a port of another type gives 28000.
  const Case cases[] = {
      {"local-access reply", localReply(), local},
      {"television reply takes every default", tvReply, television},
      {"television with id, name and port",
       withMember(withMember(withMember(tvReply, "deviceId", "tv-1"), "device", "Layar\tBesar"), "port", 28500),
       ZYLDiscoveredReceiver{"tv-1", "Layar\tBesar", kSender, 28500, "ready", false}},
      {"television with empty id", withMember(tvReply, "deviceId", ""), television},
      {"local without device id", without(localReply(), "deviceId"), std::nullopt},
      {"local with empty device id", withMember(localReply(), "deviceId", ""), std::nullopt},
      {"local with empty name", withMember(localReply(), "device", ""), std::nullopt},
      {"local without name", without(localReply(), "device"), std::nullopt},
      {"local name of 161 bytes", withMember(localReply(), "device", std::string(161, 'n')), std::nullopt},
      {"local name of 160 bytes", withMember(localReply(), "device", name160),
       localWith([&](auto& r) { r.name = name160; })},
      {"local name of 160 bytes in 80 characters", withMember(localReply(), "device", twoByteName),
       localWith([&](auto& r) { r.name = twoByteName; })},
      {"local name of 162 bytes in 81 characters", withMember(localReply(), "device", twoByteName + "é"),
       std::nullopt},
      {"local name with a tab", withMember(localReply(), "device", "Ruang\tTamu"), std::nullopt},
      {"local name with a zero-width space", withMember(localReply(), "device", "Ruang\u200bTamu"), std::nullopt},
      {"local name with a bidi override", withMember(localReply(), "device", "Ruang\u202eTamu"), std::nullopt},
      {"local version 3", withMember(localReply(), "version", 3), std::nullopt},
      {"local version 4.0", withMember(localReply(), "version", 4.0), local},
      {"local version true", withMember(localReply(), "version", true), std::nullopt},
      {"local without local-access version", without(localReply(), "localAccessVersion"), std::nullopt},
      {"television needs no version", withMember(tvReply, "version", 3), television},
      {"port 65535", withMember(localReply(), "port", 65535), std::nullopt},
      {"port 0", withMember(localReply(), "port", 0), std::nullopt},
      {"port 65534", withMember(localReply(), "port", 65534), localWith([](auto& r) { r.controlPort = 65534; })},
      {"port true uses the default", withMember(localReply(), "port", true),
       localWith([](auto& r) { r.controlPort = 28000; })},
      {"port as text uses the default", withMember(localReply(), "port", "28010"),
       localWith([](auto& r) { r.controlPort = 28000; })},
      {"state of another type", withMember(localReply(), "state", 3), localWith([](auto& r) { r.state = "ready"; })},
      {"protocol version 3", withMember(localReply(), "protocolVersion", 3), std::nullopt},
      {"protocol version true", withMember(tvReply, "protocolVersion", true), std::nullopt},
      {"product ZYL Stream Receiver", withMember(tvReply, "product", "ZYL Stream Receiver"), std::nullopt},
      {"no product", without(tvReply, "product"), std::nullopt},
      {"host reply", Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 2}, {"hostId", "h"}}, std::nullopt},
      {"JSON array", Json::array({tvReply}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's value is serialised first, so the parser works on text as it would from a
    // datagram.
    EXPECT_EQ(ZYLDiscoveredReceiver::parse(c.reply.dump(), kSender), c.expected);
  }
  // Kept out of the table because dump() would wrap the text in quotes and turn it into valid
  // JSON. A probe that comes back as a reply must be refused, as must an empty datagram.
  EXPECT_EQ(ZYLDiscoveredReceiver::parse("ZYL_STREAM_LOCAL_ACCESS_V2", kSender), std::nullopt);
  EXPECT_EQ(ZYLDiscoveredReceiver::parse("", kSender), std::nullopt);
}

}  // namespace
}  // namespace zyl::core
