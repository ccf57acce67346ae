/*
 * Drives the callback adapters with scripted C callbacks and checks both directions: the JSON text
 * a callback is asked with, and what becomes of its reply. The Scripted context fixes the reply
 * and counts the calls, so a test can tell a refused reply from a callback that was not reached.
 * Failures are compared by the kind that outcome() names, where json stands for a reply member
 * that is absent or of the wrong type and plain for the adapters' own refusals.
 */
#include "smart-bridge/account/account_callbacks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base64.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

using platform::Json;
using test::outcome;

// Answers a fixed text and remembers what it was asked.
struct Scripted {
  // Takes precedence over reply_text; the callback answers NULL when this is unset and reply_text
  // is empty as well.
  const char* reply = nullptr;  // NULL: the callback answers NULL
  std::string reply_text;
  std::string last_request;
  int calls = 0;
};

// Answers with a strdup copy, so the reply is malloc memory of its own and the script can be
// changed or reused between calls.
char* scripted(void* context, const char* request) {
  auto& script = *static_cast<Scripted*>(context);
  ++script.calls;
  script.last_request = request;
  if (script.reply == nullptr && script.reply_text.empty()) return nullptr;
  return ::strdup(script.reply != nullptr ? script.reply : script.reply_text.c_str());
}

// Gives arrays inside each other, so nested(2) is [[]].
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(AccountCallbacks, RepliesAreBoundedAndParsed) {
  // The two quotes count towards the size: 2,097,150 + 2 = 2,097,152 bytes, which is exactly 2
  // MiB.
  const std::string limit = "\"" + std::string(2'097'150, 'a') + "\"";
  const struct {
    const char* name;
    std::string reply;
    const char* expected;
  } cases[] = {
      {"object", "{\"a\":1}", "ok"},
      {"NULL reply", "", "plain"},
      {"exactly 2 MiB", limit, "ok"},
      {"one byte more", limit + " ", "plain"},
      {"malformed", "{\"a\":", "other: invalid JSON"},
      {"trailing text", "{} x", "other: invalid JSON"},
      {"64 levels", nested(64), "ok"},
      {"70 levels", nested(70), "other: JSON nested too deeply"},
  };
  for (const auto& c : cases) {
    Scripted script;
    // An empty text here makes scripted answer NULL, which is how the "NULL reply" row works.
    script.reply_text = c.reply;
    const std::string result = outcome([&] { callback(&scripted, &script, Json::object()); });
    // The reader's own wording is not ours to fix; its kind is.
    if (std::string(c.expected).starts_with("other")) {
      EXPECT_TRUE(result.starts_with("other")) << c.name << ": " << result;
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
    }
    EXPECT_EQ(script.calls, 1) << c.name;
  }
  // A missing callback is an error of the same kind as a NULL reply, not a crash.
  EXPECT_EQ(outcome([] { callback(nullptr, nullptr, Json::object()); }), "plain");
}

TEST(AccountCallbacks, HttpRequestAndReply) {
  Scripted script;
  script.reply = R"({"status":201,"body":{"data":[1]},"retry_after":9})";
  const HttpFunction http = http_function(&scripted, &script);
  const Response response = http("PUT", "/v1/devices/me/internet-availability", "tok", Json{{"enabled", true}}, {});
  // The comparison is on text, so it also fixes the member order: bearer, body, method, path.
  EXPECT_EQ(script.last_request,
            R"({"bearer":"tok","body":{"enabled":true},"method":"PUT","path":"/v1/devices/me/internet-availability"})");
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, Json({{"data", {1}}}));
  EXPECT_EQ(response.retry_after, 9);

  // The status has to be a whole number that fits. 200.0 passes and 200.5 does not; 4294967496 is
  // 2^32 + 200 and would turn into a believable 200 if it were cut to 32 bits.
  const struct {
    const char* reply;
    const char* expected;
  } cases[] = {
      {R"({"status":200,"body":null})", "ok"},
      {R"({"status":200.0,"body":{}})", "ok"},
      {R"({"status":"200","body":{}})", "json"},
      {R"({"body":{}})", "json"},
      {R"({"status":200})", "json"},
      {R"({"status":4294967496,"body":{}})", "plain"},
      {R"({"status":200.5,"body":{}})", "plain"},
      {R"({"status":200,"body":{},"retry_after":true})", "json"},
      {R"([200])", "json"},
  };
  for (const auto& c : cases) {
    Scripted one;
    one.reply = c.reply;
    EXPECT_EQ(outcome([&] { http_function(&scripted, &one)("GET", "/v1/observe", "", Json::object(), {}); }),
              c.expected)
        << c.reply;
  }

  std::stop_source stop;
  stop.request_stop();
  Scripted unused;
  unused.reply = R"({"status":200,"body":{}})";
  EXPECT_EQ(
      outcome([&] { http_function(&scripted, &unused)("GET", "/v1/observe", "", Json::object(), stop.get_token()); }),
      "plain");
  // The stop is looked at before the callback is called, so a stopped request leaves no trace with
  // the application.
  EXPECT_EQ(unused.calls, 0);
}

TEST(AccountCallbacks, IdentityAndSigner) {
  Scripted identity;
  identity.reply = R"({"native_id":"n-1","fingerprint":"ab","public_key":"cGs="})";
  Scripted sign;
  sign.reply = R"({"signature":"c2ln"})";
  // Both callbacks share one context in the application; here each reads its own script.
  struct Pair {
    Scripted* identity;
    Scripted* sign;
  } pair{&identity, &sign};
  const auto identity_cb = [](void* context, const char* request) {
    return scripted(static_cast<Pair*>(context)->identity, request);
  };
  const auto sign_cb = [](void* context, const char* request) {
    return scripted(static_cast<Pair*>(context)->sign, request);
  };
  // The first call builds the function and the second fetches the identity. The signer inside
  // keeps using the context, so pair has to outlive me.
  const Identity me = identity_function(identity_cb, sign_cb, &pair)();
  EXPECT_EQ(identity.last_request, "{}");
  EXPECT_EQ(me.native_id, "n-1");
  EXPECT_EQ(me.fingerprint, "ab");
  EXPECT_EQ(me.public_key, "cGs=");

  const std::vector<std::uint8_t> most(kSignedBytes, 0x41);
  EXPECT_EQ(me.signer(most), "c2ln");
  EXPECT_EQ(sign.last_request, Json({{"message", platform::base64Encode(most)}}).dump());
  // kSignedBytes itself is still accepted. One byte more is refused before the sign callback is
  // reached, which is why the call count stays at 1.
  const std::vector<std::uint8_t> over(kSignedBytes + 1, 0x41);
  EXPECT_EQ(outcome([&] { me.signer(over); }), "plain");
  EXPECT_EQ(sign.calls, 1);

  const struct {
    const char* reply;
    const char* expected;
  } cases[] = {
      {R"({"native_id":"n","fingerprint":7,"public_key":"k"})", "json"},
      {R"({"native_id":"n","public_key":"k"})", "json"},
      {R"({"native_id":"n","fingerprint":"f","public_key":"k"})", "ok"},
  };
  for (const auto& c : cases) {
    identity.reply = c.reply;
    EXPECT_EQ(outcome([&] { identity_function(identity_cb, sign_cb, &pair)(); }), c.expected) << c.reply;
  }
  // The signer asks the callback anew each time, so changing the script changes the answer: a null
  // signature is a type error, a NULL reply a plain one.
  sign.reply = R"({"signature":null})";
  EXPECT_EQ(outcome([&] { me.signer(most); }), "json");
  sign.reply = nullptr;
  EXPECT_EQ(outcome([&] { me.signer(most); }), "plain");
}

}  // namespace
}  // namespace zyl::internet
