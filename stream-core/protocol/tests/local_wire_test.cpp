#include "stream-core/protocol/local_wire.hpp"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_envelope_bytes.h"

namespace {

namespace wire = zyl::core::ZYLLocalWire;
using zyl::core::ZYLControlError;
using zyl::platform::Json;
using zyl::platform::JsonError;
using zyl::platform::parseJson;
using Case = ZYLControlError::Case;

// The case thrown by `call`, or nothing when it returned.
std::optional<Case> failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ZYLControlError& error) {
    return error.kind();
  }
  return std::nullopt;
}

const std::string kLocalKey(64, 'a');
const std::string kPeerKey(64, 'b');

Json inspect() {
  return Json{{"product", "ZYLStreamLocalAccess"}, {"version", 4},        {"command", "inspect"},
              {"requestId", std::string(32, '1')}, {"nonce", std::string(32, '2')},
              {"initiatorId", "player-1"},         {"initiatorRole", "player"},
              {"targetId", ""},                    {"targetRole", "host"},   {"targetKey", kPeerKey}};
}

Json replyTo(const Json& request, const std::string& state) {
  return Json{{"product", "ZYLStreamLocalAccess"},
              {"version", 4},
              {"requestId", request["requestId"]},
              {"nonce", request["nonce"]},
              {"initiatorId", request["initiatorId"]},
              {"initiatorKey", kLocalKey},
              {"targetId", request["targetId"]},
              {"targetKey", kPeerKey},
              {"targetRole", request["targetRole"]},
              {"targetPlatform", "linux"},
              {"state", state}};
}

TEST(LocalWireReaders, TextHexIntegerAndFlag) {
  struct Row {
    const char* name;
    std::function<void()> read;
    bool accepted;
  };
  const auto text = [](Json value, std::size_t maximum, bool empty = false) {
    return [=] { wire::text(value, maximum, empty); };
  };
  const auto hex = [](Json value, std::size_t length, bool empty = false) {
    return [=] { wire::hex(value, length, empty); };
  };
  const auto integer = [](const char* json) { return [=] { wire::integer(parseJson(json)); }; };
  const auto flag = [](const char* json) { return [=] { wire::flag(parseJson(json)); }; };
  std::string threeByte;
  for (int i = 0; i < 43; ++i) threeByte += "\xe2\x82\xac";  // 43 x U+20AC = 129 bytes
  const Row rows[] = {
      {"text 128 bytes", text(std::string(128, 'x'), 128), true},
      {"text 129 bytes", text(std::string(129, 'x'), 128), false},
      {"text 43 three-byte characters", text(threeByte, 128), false},
      {"text 42 three-byte characters", text(threeByte.substr(3), 128), true},
      {"text tab", text("a\tb", 128), false},
      {"text line feed", text("a\nb", 128), false},
      {"text 0x7F", text("a\x7f", 128), false},
      {"text 0x80 and above", text("caf\xc3\xa9", 128), true},
      {"text empty", text("", 128), false},
      {"text empty allowed", text("", 128, true), true},
      {"text number", text(4, 128), false},
      {"text boolean", text(true, 128), false},
      {"text absent", text(Json(), 128, true), false},
      {"hex 32", hex(std::string(32, 'f'), 32), true},
      {"hex 31", hex(std::string(31, 'f'), 32), false},
      {"hex 33", hex(std::string(33, 'f'), 32), false},
      {"hex upper case", hex(std::string(32, 'F'), 32), false},
      {"hex not a digit", hex(std::string(31, 'f') + "g", 32), false},
      {"hex empty allowed", hex("", 32, true), true},
      {"hex empty refused", hex("", 32), false},
      {"integer 4", integer("4"), true},
      {"integer -4", integer("-4"), true},
      {"integer max", integer("9223372036854775807"), true},
      {"integer min", integer("-9223372036854775808"), true},
      {"integer above max", integer("9223372036854775808"), false},
      {"integer true", integer("true"), false},
      {"integer 4.0", integer("4.0"), false},
      {"integer 4e0", integer("4e0"), false},
      {"integer 4.5", integer("4.5"), false},
      {"integer string", integer("\"4\""), false},
      {"integer absent", [] { wire::integer(Json()); }, false},
      {"flag true", flag("true"), true},
      {"flag false", flag("false"), true},
      {"flag 0", flag("0"), false},
      {"flag 1", flag("1"), false},
      {"flag string", flag("\"true\""), false},
  };
  for (const auto& row : rows) {
    const auto failure = failureOf(row.read);
    if (row.accepted)
      EXPECT_FALSE(failure) << row.name;
    else
      EXPECT_EQ(failure, Case::invalidRequest) << row.name;
  }
  EXPECT_EQ(wire::integer(parseJson("-4")), -4);
  EXPECT_EQ(wire::integer(parseJson("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
}

// A JSON object whose compact serialisation is exactly `size` bytes.
std::string objectOfSize(std::size_t size) {
  const std::string frame = R"({"a":""})";
  return R"({"a":")" + std::string(size - frame.size(), 'x') + R"("})";
}

TEST(LocalWireObject, BoundsBytesAndRequiresAnObject) {
  EXPECT_EQ(wire::object(objectOfSize(16383), 16384)["a"].get_ref<const std::string&>().size(), 16383u - 8u);
  EXPECT_EQ(failureOf([] { wire::object(objectOfSize(16384), 16384); }), Case::invalidResponse);
  EXPECT_EQ(failureOf([] { wire::object("[1,2]", 16384); }), Case::invalidResponse);
  EXPECT_EQ(failureOf([] { wire::object("\"text\"", 16384); }), Case::invalidResponse);
  EXPECT_THROW(wire::object(R"({"a":1)", 16384), JsonError);
  EXPECT_THROW(wire::object(R"({"a":1,"a":2})", 16384), JsonError);
}

TEST(LocalWireLine, SortedCompactWithOneLineFeedAndBounded) {
  const std::string fits = wire::line(parseJson(objectOfSize(16383)), 16384);
  EXPECT_EQ(fits.size(), 16384u);
  EXPECT_EQ(fits.back(), '\n');
  EXPECT_EQ(failureOf([] { wire::line(parseJson(objectOfSize(16384)), 16384); }), Case::responseTooLarge);

  Json object = parseJson(R"({"zeta": {"b": 1, "a": [true, null]}, "alpha": "\u00e9", "mid": -2})");
  EXPECT_EQ(wire::line(object, 16384), "{\"alpha\":\"\xc3\xa9\",\"mid\":-2,\"zeta\":{\"a\":[true,null],\"b\":1}}\n");
  object["bad"] = std::string("\xff");
  EXPECT_THROW(wire::line(object, 16384), JsonError);
}

TEST(LocalWireEnvelopeLine, WritesTheCanonicalOrder) {
  EXPECT_EQ(wire::envelopeLine(inspect(), 16384),
            R"({"product":"ZYLStreamLocalAccess","version":4,"command":"inspect","initiatorId":"player-1",)"
            R"("initiatorRole":"player","nonce":"22222222222222222222222222222222",)"
            R"("requestId":"11111111111111111111111111111111","targetId":"",)"
            R"("targetKey":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","targetRole":"host"})"
            "\n");
}

TEST(LocalWireEnvelopeLine, RefusesWhatTheEnvelopeWriterRefuses) {
  const auto edited = [](const char* key, Json value) {
    Json envelope = inspect();
    envelope[key] = std::move(value);
    return envelope;
  };
  Json withInputs = edited("command", "requestPairing");
  withInputs["targetId"] = "host-1";
  withInputs["label"] = "Laptop";
  withInputs["platform"] = "linux";
  withInputs["inputDevices"] = Json{{"mouse", true}, {"keyboard", true}, {"gamepad", false}, {"touch", false}};
  const std::pair<const char*, Json> refused[] = {
      {"extra member", edited("label", "x")},
      {"unknown command", edited("command", "launch")},
      {"equal roles", edited("targetRole", "player")},
      {"upper-case requestId", edited("requestId", std::string(32, 'A'))},
      {"bad inputDevices", withInputs},
      {"version 4.0", edited("version", 4.0)},
      {"empty targetId outside inspect", edited("command", "pairingStatus")},
  };
  for (const auto& [name, envelope] : refused)
    EXPECT_EQ(failureOf([&envelope] { wire::envelopeLine(envelope, 16384); }), Case::invalidRequest) << name;

  Json large = edited("targetId", std::string(128, 'x'));
  const std::size_t plainLength = wire::line(large, 16384).size() - 1;
  EXPECT_EQ(failureOf([&] { wire::envelopeLine(large, plainLength); }), Case::responseTooLarge);
  EXPECT_NO_THROW(wire::envelopeLine(large, plainLength + 1));
}

TEST(LocalEnvelopeBytes, HonoursPointersLengthAndCapacity) {
  const std::string line = wire::line(inspect(), 16384);  // with its line feed
  const std::string canonical = wire::envelopeLine(inspect(), 16384).substr(0, line.size() - 1);
  const std::size_t length = canonical.size();
  std::vector<char> buffer(line.size() + 8, '#');

  EXPECT_EQ(zyl_apple_local_envelope_bytes(nullptr, line.size(), buffer.data(), buffer.size()), 0u);
  EXPECT_EQ(zyl_apple_local_envelope_bytes(line.data(), line.size(), nullptr, buffer.size()), 0u);
  EXPECT_EQ(zyl_apple_local_envelope_bytes(line.data(), 0, buffer.data(), buffer.size()), 0u);
  EXPECT_EQ(zyl_apple_local_envelope_bytes(line.data(), line.size(), buffer.data(), line.size() - 1), 0u);

  // The input without its line feed is as long as the canonical bytes: a
  // capacity equal to that length reports the length and copies nothing.
  const std::string bare = line.substr(0, line.size() - 1);
  EXPECT_EQ(zyl_apple_local_envelope_bytes(bare.data(), bare.size(), buffer.data(), length), length);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), '#'));

  EXPECT_EQ(zyl_apple_local_envelope_bytes(line.data(), line.size(), buffer.data(), line.size()), length);
  EXPECT_EQ(std::string(buffer.data(), length), canonical);
  EXPECT_EQ(buffer[length], '#');

  const std::string spaced = line + "  \r\n";
  std::vector<char> roomy(spaced.size() + 1);
  EXPECT_EQ(zyl_apple_local_envelope_bytes(spaced.data(), spaced.size(), roomy.data(), roomy.size()), length);

  for (const std::string& bad : {std::string("{\"product\":"), line + "x", std::string("[]"),
                                std::string(R"({"product":"ZYLStreamLocalAccess","product":"x"})")}) {
    std::vector<char> out(bad.size() + 1);
    EXPECT_EQ(zyl_apple_local_envelope_bytes(bad.data(), bad.size(), out.data(), out.size()), 0u) << bad;
  }
}

TEST(LocalWireReplyState, ChecksTheReplyAgainstTheRequest) {
  Json firstStream = inspect();
  firstStream["command"] = "requestFirstStream";
  Json pairing = inspect();
  pairing["command"] = "requestPairing";
  Json status = inspect();
  status["command"] = "pairingStatus";
  const Json grant{{"mouse", true}, {"keyboard", false}, {"gamepad", false}, {"touchScreen", false}};

  struct Row {
    const char* name;
    Json request;
    std::function<void(Json&)> edit;
    std::string state;
    std::optional<Case> failure;
  };
  const auto none = [](Json&) {};
  const Row rows[] = {
      {"pending", inspect(), none, "pending", std::nullopt},
      {"pending with record", inspect(), [](Json& r) { r["record"] = Json::object(); }, "pending",
       Case::invalidResponse},
      {"accepted first stream with inputs", firstStream,
       [&](Json& r) { r["record"] = Json::object(); r["inputDevices"] = grant; }, "accepted", std::nullopt},
      {"accepted first stream without inputs", firstStream, [](Json& r) { r["record"] = Json::object(); }, "accepted",
       Case::invalidResponse},
      {"accepted pairing with inputs", pairing,
       [&](Json& r) { r["record"] = Json::object(); r["inputDevices"] = grant; }, "accepted", Case::invalidResponse},
      {"accepted pairing without record", pairing, none, "accepted", Case::invalidResponse},
      {"accepted status with inputs", status,
       [&](Json& r) { r["record"] = Json::object(); r["inputDevices"] = grant; }, "accepted", std::nullopt},
      {"accepted status without inputs", status, [](Json& r) { r["record"] = Json::object(); }, "accepted",
       std::nullopt},
      {"authorized", inspect(), [&](Json& r) { r["payload"] = Json::object(); r["inputDevices"] = grant; },
       "authorized", std::nullopt},
      {"authorized without payload", inspect(), [&](Json& r) { r["inputDevices"] = grant; }, "authorized",
       Case::invalidResponse},
      {"empty state", inspect(), none, "", Case::invalidRequest},
      {"other product", inspect(), [](Json& r) { r["product"] = "ZYLStream"; }, "pending", Case::invalidResponse},
      {"version 4.0", inspect(), [](Json& r) { r["version"] = 4.0; }, "pending", Case::invalidRequest},
      {"version 3", inspect(), [](Json& r) { r["version"] = 3; }, "pending", Case::invalidResponse},
      {"other requestId", inspect(), [](Json& r) { r["requestId"] = std::string(32, '9'); }, "pending",
       Case::invalidResponse},
      {"other nonce", inspect(), [](Json& r) { r["nonce"] = std::string(32, '9'); }, "pending", Case::invalidResponse},
      {"other initiatorKey", inspect(), [](Json& r) { r["initiatorKey"] = std::string(64, 'c'); }, "pending",
       Case::invalidResponse},
      {"other targetKey", inspect(), [](Json& r) { r["targetKey"] = kLocalKey; }, "pending", Case::invalidResponse},
      {"targetId not a string", inspect(), [](Json& r) { r["targetId"] = 1; }, "pending", Case::invalidResponse},
      {"other targetRole", inspect(), [](Json& r) { r["targetRole"] = "player"; }, "pending", Case::invalidResponse},
      {"targetPlatform 64 bytes", inspect(), [](Json& r) { r["targetPlatform"] = std::string(64, 'p'); }, "pending",
       std::nullopt},
      {"targetPlatform 65 bytes", inspect(), [](Json& r) { r["targetPlatform"] = std::string(65, 'p'); }, "pending",
       Case::invalidResponse},
      {"targetPlatform empty", inspect(), [](Json& r) { r["targetPlatform"] = ""; }, "pending",
       Case::invalidResponse},
      {"targetPlatform tab", inspect(), [](Json& r) { r["targetPlatform"] = "a\tb"; }, "pending",
       Case::invalidResponse},
  };
  for (const auto& row : rows) {
    Json reply = replyTo(row.request, row.state);
    row.edit(reply);
    std::string state;
    EXPECT_EQ(failureOf([&] { state = wire::replyState(reply, row.request, kLocalKey, kPeerKey); }), row.failure)
        << row.name;
    if (!row.failure) {
      EXPECT_EQ(state, row.state) << row.name;
    }
  }
}

TEST(LocalWireReplyState, AbsentOnBothSidesCountsAsEqual) {
  Json request = inspect();
  request.erase("targetId");
  Json reply = replyTo(inspect(), "ready");
  reply["targetId"] = nullptr;
  EXPECT_EQ(wire::replyState(reply, request, kLocalKey, kPeerKey), "ready");
}

}  // namespace
