/*
 * Tests the HTTP function against a local TLS server that answers with scripted replies and
 * records what it receives. Each test builds a description, sends it through the server's own
 * client and checks the returned JSON or the error. The recorded exchanges show what went out, or
 * that nothing did.
 */
#include "smart-client/account/smart_http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "smart-bridge/contract/origins.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/https_backend_server.hpp"

namespace {

using zyl::platform::Json;
using zyl::smart::ZYLSmartError;
using zyl::test::backend::BackendStandIn;
using zyl::test::backend::HttpsBackendServer;
using zyl::test::backend::ScriptedReply;

ZYLSmartError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    return error;
  }
  ADD_FAILURE() << "no ZYLSmartError";
  return ZYLSmartError("<none>", false, -1);
}

// Comparison covers the code, the authentication flag and the status, so these constants also pin
// the last two to false and 0.
const ZYLSmartError kUnavailable("service_unavailable", false, 0);
const ZYLSmartError kInvalid("invalid_api_request", false, 0);

Json get(const std::string& path) { return Json{{"method", "GET"}, {"path", path}}; }

// A JSON object whose text is exactly `size` bytes.
std::string objectOfSize(std::size_t size) {
  // The frame is 8 bytes, so a size of 1048576 is reached with 1048568 filler characters.
  const std::string frame = R"({"a":""})";
  std::string text = R"({"a":")" + std::string(size - frame.size(), 'x') + R"("})";
  return text;
}

class SmartHttp : public ::testing::Test {
 protected:
  Json send(const Json& description) { return zyl::smart::ZYLSmartHTTP::request(description, client); }
  // The reply has to be scripted before sending, because request() does not return until the
  // exchange is over.
  Json scripted(ScriptedReply reply, const Json& description = get("/v1/observe")) {
    server.script(std::move(reply));
    return send(description);
  }

  BackendStandIn standIn{std::string(zyl::internet::origin)};
  HttpsBackendServer server{standIn};
  zyl::platform::HttpsClient client = server.client();
};

TEST_F(SmartHttp, BodiesUpToOneMebibyteAreRead) {
  const Json accepted = scripted({200, {}, objectOfSize(1'048'576)});
  EXPECT_EQ(accepted.at("status"), 200);
  EXPECT_EQ(accepted.at("body").at("a").get<std::string>().size(), 1'048'576u - 8);
  // One byte more than the accepted body; the client's size limit surfaces as a transport error,
  // not as a JSON error.
  EXPECT_EQ(errorOf([&] { scripted({200, {}, objectOfSize(1'048'577)}); }), kUnavailable);
}

TEST_F(SmartHttp, StatusesComeBackWithTheirBodies) {
  const Json redirect = scripted({302, {{"Location", "/v1/elsewhere"}}, R"({"moved":true})"});
  EXPECT_EQ(redirect, (Json{{"status", 302}, {"body", {{"moved", true}}}, {"retry_after", 0}}));
  const Json refused = scripted({401, {}, R"([{"code":"unauthorized"}])"});
  EXPECT_EQ(refused.at("status"), 401);
  EXPECT_EQ(refused.at("body"), Json::parse(R"([{"code":"unauthorized"}])"));
  // The redirect was not followed.
  ASSERT_EQ(server.exchanges().size(), 2u);
  // Two exchanges for two sends: a followed redirect would have added a third, for the other path.
  EXPECT_EQ(server.exchanges().front().path, "/v1/observe");
}

TEST_F(SmartHttp, BodiesThatAreNotJsonDocumentsAreTheReadersError) {
  for (const char* body : {"", "not json", "17", R"("text")"}) {
    // The empty body is sent with 204, a status that has no content; even then the missing
    // document is an error.
    server.script({body[0] == '\0' ? 204 : 200, {}, body});
    EXPECT_THROW(send(get("/v1/observe")), zyl::platform::JsonError) << body;
  }
}

TEST_F(SmartHttp, RetryAfterIsReadAsASignedDecimal) {
  // The date fails at its first letter and "3.5" at the dot. "-" has no digits left after its
  // sign, and the twenty nines overflow; all of them give 0.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"30", 30}, {"-5", -5}, {"+7", 7}, {"Wed, 21 Oct 2026 07:28:00 GMT", 0}, {"3.5", 0},
      {"", 0},    {"-", 0},   {"99999999999999999999", 0}};
  for (const auto& [header, expected] : cases) {
    const Json result = scripted({429, {{"Retry-After", header}}, "{}"});
    EXPECT_EQ(result.at("retry_after"), expected) << header;
  }
  // Here the header is absent, not merely unreadable.
  EXPECT_EQ(scripted({503, {}, "{}"}).at("retry_after"), 0);
}

TEST_F(SmartHttp, CertificatesFromAnotherAuthorityAreRefused) {
  BackendStandIn otherStandIn{std::string(zyl::internet::origin)};
  HttpsBackendServer impostor{otherStandIn};
  auto options = server.clientOptions();
  // The client keeps trusting the first server's authority but is routed to the second server's
  // port, so only the certificate differs from a working setup.
  options.route->loopbackPort = impostor.port();
  const zyl::platform::HttpsClient trusting(options);
  EXPECT_EQ(errorOf([&] { zyl::smart::ZYLSmartHTTP::request(get("/v1/observe"), trusting); }), kUnavailable);
  // The refusal came before any request was sent, so the bearer of a real call would not have left
  // the client.
  EXPECT_TRUE(impostor.exchanges().empty());
}

TEST_F(SmartHttp, NothingIsSentForRequestsThatCannotBeSentAsTheyAre) {
  // Most paths fail the prefix or character check in url(). The one with a space passes both, so
  // its refusal depends on the URL parser. The null body is refused for POST, although a GET may
  // carry one in its description.
  const Json cases[] = {
      Json::array(),
      {{"path", "/v1/observe"}},
      {{"method", "get"}, {"path", "/v1/observe"}},
      {{"method", "PATCH"}, {"path", "/v1/observe"}},
      {{"method", 1}, {"path", "/v1/observe"}},
      get("/v2/observe"),
      get("v1/observe"),
      get("/v1"),
      get("/v1/observe?x=1"),
      get("/v1/observe#x"),
      get("/v1/ob\nserve"),
      get("/v1/ob\rserve"),
      get("/v1/ob serve"),
      get("@evil.example/v1/x"),
      get("//evil.example/v1/x"),
      {{"method", "GET"}, {"path", 7}},
      {{"method", "POST"}, {"path", "/v1/devices"}, {"body", nullptr}},
      {{"method", "PUT"}, {"path", "/v1/devices"}, {"body", "text"}},
  };
  for (const Json& description : cases)
    EXPECT_EQ(errorOf([&] { send(description); }), kInvalid) << description.dump();
  // Checked once after the loop, since a single request from any case would leave an exchange
  // behind.
  EXPECT_TRUE(server.exchanges().empty());
}

TEST_F(SmartHttp, RequestsCarryWhatTheirMethodAndBearerAsk) {
  struct Case {
    Json description;
    std::string body;         // what the server reads
    bool json;                // with "Content-Type: application/json"
    std::string authorization;  // empty: no header
  };
  // The GET cases show that a body is dropped whether it is an object or null. The POST without a
  // body sends {}, and the PUT body arrives with its keys sorted.
  const Case cases[] = {
      {{{"method", "GET"}, {"path", "/v1/a"}, {"body", {{"x", 1}}}, {"bearer", "token"}}, "", false, "Bearer token"},
      // as the engine asks for its observation
      {{{"method", "GET"}, {"path", "/v1/observe"}, {"body", nullptr}, {"bearer", "b"}}, "", false, "Bearer b"},
      {{{"method", "POST"}, {"path", "/v1/b"}, {"bearer", ""}}, "{}", true, ""},
      {{{"method", "PUT"}, {"path", "/v1/c"}, {"body", {{"z", 1}, {"a", {1, 2}}}}}, R"({"a":[1,2],"z":1})", true, ""},
      {{{"method", "DELETE"}, {"path", "/v1/d"}, {"body", Json::array()}, {"bearer", "t"}}, "[]", true, "Bearer t"},
  };
  for (const auto& c : cases) {
    server.script({200, {}, "{}"});
    EXPECT_EQ(send(c.description).at("status"), 200);
    const auto seen = server.exchanges().back();
    EXPECT_EQ(seen.method, c.description.at("method"));
    EXPECT_EQ(seen.path, c.description.at("path"));
    EXPECT_EQ(seen.body, c.body);
    // A request without a body must not announce one, not even with a length of zero.
    EXPECT_EQ(seen.headers.contains("content-length"), !c.body.empty()) << seen.method;
    EXPECT_EQ(seen.headers.contains("content-type"), c.json) << seen.method;
    if (c.json) {
      EXPECT_EQ(seen.headers.at("content-type"), "application/json");
    }
    EXPECT_EQ(seen.headers.contains("authorization") ? seen.headers.at("authorization") : "", c.authorization);
    EXPECT_EQ(seen.headers.at("host"), std::string(zyl::internet::origin).substr(8));
  }
}

TEST_F(SmartHttp, SlowServersAreGivenUpOn) {
  server.script({0, {}, "", true});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(errorOf([&] { send(get("/v1/observe")); }), kUnavailable);
  // Allows half a second over the 9 seconds of kWait, so the limit has to cover the exchange as a
  // whole.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9'500));
}

}  // namespace
