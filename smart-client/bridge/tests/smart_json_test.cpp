/*
 * Feeds the bridge literal replies and requests and compares the values, error fields and
 * exception types that come back. Reply texts are copied with strdup so that result() can release
 * them like an engine reply, and errorOf() turns an expected ZYLSmartError into a value to
 * compare. The cases using the recording entry, checked() and networkRevision() run the real
 * engine and depend on its answers.
 */
#include "smart-client/bridge/smart_json.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/protocol/zyl_mac.h"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"

namespace {

namespace bridge = zyl::smart::ZYLSmartJSON;
using zyl::platform::Json;
using zyl::platform::JsonError;
using zyl::smart::ZYLSmartError;

// A reply as the engine hands it over: malloc'd, owned by the receiver.
char* reply(const std::string& text) { return strdup(text.c_str()); }

ZYLSmartError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    return error;
  }
  ADD_FAILURE() << "no ZYLSmartError";
  // This code and status match no error expected below, so a missed throw also fails the caller's
  // comparison.
  return ZYLSmartError("<none>", false, -1);
}

// Every reply below is released by result(); ASan and LSan fail the run on a
// double release or a leak, whichever way decoding ends.
TEST(SmartJson, ResultTurnsRepliesIntoValues) {
  struct Case {
    const char* reply;
    Json value;
  };
  const Case cases[] = {
      {R"({"ok":true,"value":null})", nullptr},
      {R"({"ok":true,"value":{"a":[1,"b"]}})", Json{{"a", {1, "b"}}}},
      {R"({"value":7,"ok":true,"code":"ignored"})", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::result(reply(c.reply)), c.value) << c.reply;
}

TEST(SmartJson, ResultTurnsFailuresIntoSmartErrors) {
  struct Case {
    const char* reply;
    ZYLSmartError error;
  };
  // Each error field falls back on its own: a numeric code becomes invalid_contract, while "yes"
  // and 4.5 become false and 0 and leave the code x alone. An empty code is still text and is
  // kept. The status 18446744073709551615 is an integer but does not fit in int64, so it becomes
  // 0.
  const Case cases[] = {
      {R"({"ok":true})", {"invalid_contract", false, 0}},
      {R"({"ok":false})", {"invalid_contract", false, 0}},
      {R"({"ok":"true","value":1})", {"invalid_contract", false, 0}},
      {R"({"ok":1,"value":1})", {"invalid_contract", false, 0}},
      {R"({"ok":false,"code":"x","authentication":true,"status":401})", {"x", true, 401}},
      {R"({"ok":false,"code":5})", {"invalid_contract", false, 0}},
      {R"({"ok":false,"authentication":false,"status":0,"code":""})", {"", false, 0}},
      {R"({"ok":false,"code":"INTERNET_TRANSPORT_UNSUPPORTED"})", {"INTERNET_TRANSPORT_UNSUPPORTED", false, 0}},
      {R"({"ok":false,"code":"x","authentication":"yes","status":4.5})", {"x", false, 0}},
      {R"({"ok":false,"code":"x","status":18446744073709551615})", {"x", false, 0}},
      {"", {"invalid_contract", false, 0}},
      {"[1]", {"invalid_contract", false, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { bridge::result(reply(c.reply)); }), c.error) << c.reply;
  EXPECT_EQ(errorOf([] { bridge::result(nullptr); }), ZYLSmartError("invalid_contract", false, 0));
  // The 20 characters before and 2 after the 2,097,140 x's make 2,097,162 bytes, 10 over
  // documentLimit, so the reply is refused although its JSON is well formed.
  EXPECT_EQ(errorOf([] { bridge::result(reply("{\"ok\":true,\"value\":\"" + std::string(2'097'140, 'x') + "\"}")); }),
            ZYLSmartError("invalid_contract", false, 0));
}

TEST(SmartJson, UnreadableRepliesPassTheReadersErrorAndAreStillReleased) {
  // The two scalars parse and are then refused by object(); the others, the repeated key included,
  // are refused by the reader itself.
  for (const char* text : {"not json", "5", "\"text\"", "{\"ok\":true,", "{\"a\":1,\"a\":2}"})
    EXPECT_THROW(bridge::result(reply(text)), JsonError) << text;
}

TEST(SmartJson, ObjectRefusesWhatIsNoObject) {
  EXPECT_EQ(bridge::object(R"({"b":1})"), (Json{{"b", 1}}));
  EXPECT_EQ(errorOf([] { bridge::object("[1,2]"); }).code(), "invalid_contract");
  EXPECT_EQ(errorOf([] { bridge::object(""); }).code(), "invalid_contract");
  EXPECT_THROW(bridge::object("5"), JsonError);
  EXPECT_THROW(bridge::object("null"), JsonError);
}

TEST(SmartJson, TextIsSortedCompactAndTakesScalars) {
  // The input lists b before a and d before c, so the expected text shows sorting at both levels;
  // the two-byte letter and the slash must stay unescaped.
  EXPECT_EQ(bridge::text(Json{{"b", 1}, {"a", {{"d", "\xc3\xa9/"}, {"c", nullptr}}}}),
            "{\"a\":{\"c\":null,\"d\":\"\xc3\xa9/\"},\"b\":1}");
  EXPECT_EQ(bridge::text(5), "5");
  EXPECT_EQ(bridge::text("x"), "\"x\"");
  EXPECT_EQ(errorOf([] { bridge::text(Json{{"a", "\xff"}}); }), ZYLSmartError("contract_limit", false, 0));
  EXPECT_THROW(bridge::text(Json{{"a", {1.0, std::nan("")}}}), JsonError);
  EXPECT_THROW(bridge::text(std::numeric_limits<double>::infinity()), JsonError);
}

// {"op":"x","pad":"…"} compact, padded to exactly `length` bytes.
Json requestOfLength(std::size_t length) {
  // The frame is 19 bytes, so documentLimit takes 2,097,133 p's. A length below 19 would wrap the
  // unsigned subtraction.
  const std::size_t frame = std::string(R"({"op":"x","pad":""})").size();
  return Json{{"op", "x"}, {"pad", std::string(length - frame, 'p')}};
}

TEST(SmartJson, RequestsUpToTheLimitReachTheEngine) {
  std::vector<std::size_t> sent;
  const bridge::EngineCall recording = [&](const char* request) {
    sent.push_back(std::strlen(request));
    return zyl_mac_protocol(request);
  };
  // The engine reads the whole request and refuses the unknown op: the empty-code error.
  EXPECT_EQ(errorOf([&] { bridge::call(requestOfLength(bridge::documentLimit), recording); }),
            ZYLSmartError("", false, 0));
  EXPECT_EQ(sent, std::vector<std::size_t>{bridge::documentLimit});

  EXPECT_EQ(errorOf([&] { bridge::call(requestOfLength(bridge::documentLimit + 1), recording); }),
            ZYLSmartError("contract_limit", false, 0));
  EXPECT_EQ(errorOf([&] { bridge::call(Json{{"op", "\xc3"}}, recording); }), ZYLSmartError("contract_limit", false, 0));
  // Still one entry: the oversized request and the one with a lone UTF-8 lead byte both failed in
  // encoded(), before the engine entry was called.
  EXPECT_EQ(sent.size(), 1u);
}

TEST(SmartJson, CheckedReachesTheProtocolServices) {
  EXPECT_EQ(errorOf([] { bridge::checked(Json{{"op", "no_such_operation"}}); }), ZYLSmartError("", false, 0));
  EXPECT_EQ(errorOf([] { bridge::checked(Json::object()); }), ZYLSmartError("invalid_contract", false, 0));
  EXPECT_EQ(bridge::networkRevision(), 12);
}

TEST(SmartFence, ClosesOnceForEveryThread) {
  const auto fence = zyl::smart::ZYLSmartFence::make();
  EXPECT_TRUE(fence->current());
  // Joining the closing thread before the readers start fixes the order, so a reader that finds
  // the gate open is a failure and not a matter of timing.
  std::thread([fence] { fence->close(); }).join();
  // The elements are int because vector<bool> packs bits, and threads writing neighbouring bits
  // would race. Starting at 1 exposes a reader that stored nothing.
  std::vector<int> seen(4, 1);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&seen, fence, i] { seen[i] = fence->current(); });
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(seen, std::vector<int>(4, 0));
  fence->close();
  EXPECT_FALSE(fence->current());
}

}  // namespace
