#include "smart-bridge/local/local_envelope.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "smart-bridge/local/desktop_error.hpp"

namespace {

using zyl::local::Envelope;
using zyl::platform::Json;
using zyl::platform::parseJson;

const std::string kHex32(32, 'a');
const std::string kKey(64, 'b');

Json inputs() { return Json{{"mouse", true}, {"keyboard", false}, {"gamepad", true}, {"touchScreen", false}}; }

Json base(const std::string& command, const std::string& initiatorRole = "player") {
  return Json{{"product", "ZYLStreamLocalAccess"},
              {"version", 4},
              {"command", command},
              {"requestId", kHex32},
              {"nonce", std::string(32, 'c')},
              {"initiatorId", "player-1"},
              {"initiatorRole", initiatorRole},
              {"targetId", "host-1"},
              {"targetRole", initiatorRole == "player" ? "host" : "player"},
              {"targetKey", kKey}};
}

Json withSource(Json envelope) {
  envelope["sourceId"] = "display:1";
  envelope["sourceGeneration"] = "g1";
  envelope["sourceName"] = "Layar";
  envelope["sourceWidth"] = 1920;
  envelope["sourceHeight"] = 1080;
  envelope["inputDevices"] = inputs();
  return envelope;
}

Json pairingRequest(const std::string& command, const std::string& initiatorRole = "player") {
  Json envelope = base(command, initiatorRole);
  envelope["label"] = "Laptop";
  envelope["platform"] = "linux";
  envelope["inputDevices"] = inputs();
  return envelope;
}

Json pairCommand(const std::string& command) {
  Json envelope = base(command);
  envelope["pairId"] = std::string(32, '1');
  envelope["revision"] = std::string(32, '2');
  return envelope;
}

Json desktop() {
  Json envelope = pairCommand("desktop");
  envelope["payload"] = Json{{"command", "sessionStatus"}};
  envelope["inputDevices"] = inputs();
  envelope["streamIntent"] = "";
  return envelope;
}

std::string codeOf(const Json& value) {
  try {
    Envelope::parse(value);
  } catch (const zyl::desktop::Error& error) {
    return error.what();
  }
  return "accepted";
}

TEST(LocalEnvelope, AcceptsEveryCommandShapeAndKeepsItsJson) {
  const Json cases[] = {
      base("inspect"),
      [] { Json e = base("inspect"); e["targetId"] = ""; return e; }(),
      base("pairingStatus"), base("cancelPairing"), base("cancelFirstStream"), base("commitStream"),
      pairingRequest("requestPairing"),
      pairingRequest("requestFirstStream"),
      withSource(pairingRequest("requestFirstStream", "host")),
      withSource(pairCommand("requestStream")),
      pairCommand("revokePairing"),
      desktop(),
      [] { Json e = desktop(); e["streamIntent"] = std::string(32, 'f'); return e; }(),
      [] { Json e = withSource(pairCommand("requestStream")); e["sourceWidth"] = 16384; return e; }(),
      [] { Json e = pairingRequest("requestPairing"); e["label"] = "Ruang \xc3\xa9"; return e; }(),
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(value.dump());
    const Envelope envelope = Envelope::parse(value);
    EXPECT_EQ(envelope.json(), value);
  }
}

TEST(LocalEnvelope, RefusesWithItsCodeWord) {
  struct Case {
    const char* name;
    Json value;
    const char* code;
  };
  const auto edit = [](Json value, const char* key, Json member) {
    value[key] = std::move(member);
    return value;
  };
  const auto without = [](Json value, const char* key) {
    value.erase(key);
    return value;
  };
  const Case cases[] = {
      {"not an object", Json::array(), "unsupported_local_contract"},
      {"version 4.0", edit(base("inspect"), "version", 4.0), "unsupported_local_contract"},
      {"version 3", edit(base("inspect"), "version", 3), "unsupported_local_contract"},
      {"other product", edit(base("inspect"), "product", "ZYLStream"), "unsupported_local_contract"},
      {"no product", without(base("inspect"), "product"), "unsupported_local_contract"},
      {"unknown command", base("launch"), "unsupported_local_contract"},
      {"extra member", edit(base("inspect"), "label", "x"), "invalid_request"},
      {"pairId on requestPairing", edit(pairingRequest("requestPairing"), "pairId", kHex32), "invalid_request"},
      {"equal roles", edit(base("inspect"), "targetRole", "player"), "invalid_request"},
      {"unknown role", edit(base("inspect"), "targetRole", "viewer"), "invalid_request"},
      {"upper-case requestId", edit(base("inspect"), "requestId", std::string(32, 'A')), "invalid_request"},
      {"short nonce", edit(base("inspect"), "nonce", std::string(31, 'c')), "invalid_request"},
      {"empty targetId outside inspect", edit(base("pairingStatus"), "targetId", ""), "invalid_request"},
      {"missing initiatorId", without(base("inspect"), "initiatorId"), "invalid_request"},
      {"tab in initiatorId", edit(base("inspect"), "initiatorId", "a\tb"), "invalid_request"},
      {"0x7F in initiatorId", edit(base("inspect"), "initiatorId", "a\x7f"), "invalid_request"},
      {"host first stream without source", pairingRequest("requestFirstStream", "host"), "invalid_request"},
      {"player first stream with source", withSource(pairingRequest("requestFirstStream")), "invalid_request"},
      {"array payload", edit(desktop(), "payload", Json::array()), "invalid_request"},
      {"bad streamIntent", edit(desktop(), "streamIntent", "abc"), "invalid_request"},
      {"sourceWidth 16385", edit(withSource(pairCommand("requestStream")), "sourceWidth", 16385), "invalid_request"},
      {"sourceHeight 0", edit(withSource(pairCommand("requestStream")), "sourceHeight", 0), "invalid_request"},
      {"sourceWidth 2.0", edit(withSource(pairCommand("requestStream")), "sourceWidth", 2.0), "invalid_request"},
      {"fifth input member",
       edit(pairingRequest("requestPairing"), "inputDevices",
            Json{{"mouse", true}, {"keyboard", false}, {"gamepad", true}, {"touchScreen", false}, {"pen", true}}),
       "invalid_input_devices"},
      {"mouse 1",
       edit(pairingRequest("requestPairing"), "inputDevices",
            Json{{"mouse", 1}, {"keyboard", false}, {"gamepad", true}, {"touchScreen", false}}),
       "invalid_input_devices"},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOf(c.value), c.code) << c.name;
}

TEST(LocalEnvelope, MissingMembersGiveTheirMembersWord) {
  struct Case {
    const char* name;
    Json value;
    const char* code;
  };
  const auto without = [](Json value, const char* key) {
    value.erase(key);
    return value;
  };
  const Case cases[] = {
      {"pairing inputDevices", without(pairingRequest("requestPairing"), "inputDevices"), "invalid_input_devices"},
      {"desktop inputDevices", without(desktop(), "inputDevices"), "invalid_input_devices"},
      {"source inputDevices", without(withSource(pairCommand("requestStream")), "inputDevices"),
       "invalid_input_devices"},
      {"payload", without(desktop(), "payload"), "invalid_request"},
      {"sourceWidth", without(withSource(pairCommand("requestStream")), "sourceWidth"), "invalid_request"},
      {"sourceHeight", without(withSource(pairingRequest("requestFirstStream", "host")), "sourceHeight"),
       "invalid_request"},
      {"streamIntent", without(desktop(), "streamIntent"), "invalid_request"},
      {"pairId", without(pairCommand("revokePairing"), "pairId"), "invalid_request"},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOf(c.value), c.code) << c.name;
}

std::string fixture(const std::string& name) {
  std::ifstream file(std::string(ZYL_LOCAL_ENVELOPE_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each golden file holds the canonical bytes of one envelope (no line feed);
// its ".input" twin is the same envelope as a sender might write it: members
// reversed, ASCII escapes, white space.
TEST(LocalEnvelope, CanonicalBytesMatchTheGoldenFiles) {
  for (const char* name : {"request-stream", "desktop-payload", "inspect-empty-target", "host-first-stream"}) {
    SCOPED_TRACE(name);
    const std::string golden = fixture(std::string(name) + ".json");
    ASSERT_FALSE(golden.empty());
    EXPECT_NE(golden.back(), '\n');
    EXPECT_EQ(Envelope::parse(parseJson(fixture(std::string(name) + ".input.json"))).bytes(), golden);
    EXPECT_EQ(Envelope::parse(parseJson(golden)).bytes(), golden);
  }
}

TEST(LocalEnvelope, BytesPutProductAndVersionFirstThenByteOrder) {
  Json value = withSource(pairCommand("requestStream"));
  value["sourceName"] = "Layar \xc3\xa9/";
  const std::string expected =
      R"({"product":"ZYLStreamLocalAccess","version":4,"command":"requestStream","initiatorId":"player-1",)"
      R"("initiatorRole":"player","inputDevices":{"gamepad":true,"keyboard":false,"mouse":true,"touchScreen":false},)"
      R"("nonce":"cccccccccccccccccccccccccccccccc","pairId":"11111111111111111111111111111111",)"
      R"("requestId":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","revision":"22222222222222222222222222222222",)"
      R"("sourceGeneration":"g1","sourceHeight":1080,"sourceId":"display:1","sourceName":"Layar )"
      "\xc3\xa9/"
      R"(","sourceWidth":1920,"targetId":"host-1",)"
      R"("targetKey":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","targetRole":"host"})";
  EXPECT_EQ(Envelope::parse(value).bytes(), expected);
}

TEST(LocalEnvelope, PayloadIsKeptVerbatimAndWrittenSorted) {
  Json value = desktop();
  value["payload"] = parseJson(R"({"z":[1,{"b":2,"a":1.5}],"a":"\n\u007f\/"})");
  const std::string bytes = Envelope::parse(value).bytes();
  EXPECT_NE(bytes.find("\"payload\":{\"a\":\"\\n\x7f/\",\"z\":[1,{\"a\":1.5,\"b\":2}]}"), std::string::npos) << bytes;
}

TEST(LocalEnvelope, PredicatesFollowCommandAndInitiator) {
  struct Case {
    Json value;
    bool pairing, firstStream, carriesSource;
  };
  const Case cases[] = {
      {base("inspect"), false, false, false},
      {pairingRequest("requestPairing"), true, false, false},
      {pairingRequest("requestFirstStream"), true, true, false},
      {withSource(pairingRequest("requestFirstStream", "host")), true, true, true},
      {withSource(pairCommand("requestStream")), false, false, true},
  };
  for (const auto& c : cases) {
    const auto envelope = Envelope::parse(c.value);
    EXPECT_EQ(envelope.pairing(), c.pairing) << envelope.command;
    EXPECT_EQ(envelope.first_stream(), c.firstStream) << envelope.command;
    EXPECT_EQ(envelope.carries_source(), c.carriesSource) << envelope.command;
  }
}

}  // namespace
