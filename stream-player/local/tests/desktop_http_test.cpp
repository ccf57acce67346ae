// The HTTP exchange over a real mutual-TLS loopback pair: one row per edge
// of the request reader, then the reply heads.
#include "stream-player/local/desktop_http.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/device-services/http_connection.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// Builds `count` header lines with distinct names, so the field limit is what gets tested and not
// a repeated name. The blank line that ends the head is left to the caller.
std::string headers(int count) {
  std::string head;
  for (int i = 0; i < count; ++i) head += "X-Field-" + std::to_string(i) + ": v\r\n";
  return head;
}

// A head of exactly 16,000 counted bytes (each line its length + 1, line
// feeds only) declaring `length` body bytes.
std::string budgetHead(int length) {
  const std::string line = "POST /v1/zyl-cast HTTP/1.1\n";
  const std::string declared = "Content-Length: " + std::to_string(length) + "\n";
  const std::string prefix = "X-Fill: ";
  // The two line texts already include their line feed; the two single bytes subtracted are the
  // feeds of the fill line and the blank line. For a length of 385: 16,000 - 27 - 20 - 1 - 8 - 1 =
  // 15,943 fill bytes.
  const std::size_t fill = 16'000 - line.size() - declared.size() - 1 - prefix.size() - 1;
  return line + declared + prefix + std::string(fill, 'f') + "\n\n";
}

// The defaults describe the plain GET, so a row states only what differs. For refused rows the
// fields after `accepted` are never compared.
struct Row {
  std::string name;
  std::string bytes;  // sent by the client
  bool accepted;
  std::string method = "GET";
  std::string path = "/v1/info";
  std::string body = "";
  std::string rest = "";  // what must still wait on the connection
};

std::vector<Row> rows() {
  const std::string post = "POST /v1/zyl-cast HTTP/1.1\r\n";
  const auto posted = [](std::string body) {
    return Row{"", "", true, "POST", "/v1/zyl-cast", std::move(body)};
  };
  std::vector<Row> table;
  // `expected` is taken by value, so `info` and `refused` can serve many rows while each entry
  // gets its own name and bytes.
  const auto add = [&table](std::string name, std::string bytes, Row expected) {
    expected.name = std::move(name);
    expected.bytes = std::move(bytes);
    table.push_back(std::move(expected));
  };
  const Row info{"", "", true};
  const Row refused{"", "", false};
  add("plain", "GET /v1/info HTTP/1.1\r\n\r\n", info);
  add("runs of spaces", "GET   /v1/info    HTTP/1.1\r\n\r\n", info);
  add("tab separator", "GET\t/v1/info HTTP/1.1\r\n\r\n", refused);
  add("HTTP/1.0", "GET /v1/info HTTP/1.0\r\n\r\n", refused);
  add("lower-case version", "GET /v1/info http/1.1\r\n\r\n", refused);
  add("no version", "GET /v1/info\r\n\r\n", refused);
  add("four pieces", "GET /v1/info HTTP/1.1 x\r\n\r\n", refused);
  // 0xff never occurs in UTF-8. The space after it also ends the hex escape in the literal.
  add("not UTF-8", "GET /v1/\xff HTTP/1.1\r\n\r\n", refused);
  add("method case kept", "get /V1/Info?x=%20 HTTP/1.1\r\n\r\n", Row{"", "", true, "get", "/V1/Info?x=%20"});
  add("trailing form feed trimmed", "GET /v1/info HTTP/1.1\f\r\n\r\n", info);
  add("CRLF lines", post + "Content-Length: 2\r\n\r\n{}", posted("{}"));
  add("LF lines", "POST /v1/zyl-cast HTTP/1.1\nContent-Length: 2\n\n{}", posted("{}"));
  // More than one carriage return before the line feed is dropped, and a line holding nothing else
  // still ends the head.
  add("CRCRLF lines", post + "Content-Length: 2\r\r\n\r\r\n{}", posted("{}"));
  // Both lengths agree, yet the repeat alone is refused; names are matched without regard to case.
  add("length twice in other case", post + "Content-Length: 2\r\ncontent-LENGTH: 2\r\n\r\n{}", refused);
  add("32 fields", "GET /v1/info HTTP/1.1\r\n" + headers(32) + "\r\n", info);
  add("33 fields", "GET /v1/info HTTP/1.1\r\n" + headers(33) + "\r\n", refused);
  add("no colon", "GET /v1/info HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", refused);
  add("value trimmed of spaces and tabs", post + "Content-Length: \t 2 \t\r\n\r\n{}", posted("{}"));
  // With a space before the colon the field is not taken as a length, so the request is accepted
  // with an empty body and the two bytes stay unread.
  Row unread = posted("");
  unread.rest = "{}";
  add("space before the colon", post + "Content-Length : 2\r\n\r\n{}", unread);
  // Five body bytes follow each value, so a lenient parse of "+5", "05" or "5x" as 5 would find
  // its whole body and be accepted. The twenty nines exceed what 64 bits can hold.
  for (const char* value : {"+5", "05", "-0", "5x", "-3", "", "99999999999999999999"})
    add(std::string("length ") + value, post + "Content-Length: " + value + "\r\n\r\n12345", refused);
  add("length 0", post + "Content-Length: 0\r\n\r\n", posted(""));
  // The JSON text is 17 bytes: 6 up to the opening quote of the value, 9 letters, 2 to close. A
  // reader that takes more than the declared length would eat into "tail".
  Row seventeen = posted("{\"a\":\"bcdefghij\"}");
  seventeen.rest = "tail";
  add("length 17", post + "Content-Length: 17\r\n\r\n{\"a\":\"bcdefghij\"}tail", seventeen);
  add("transfer-encoding", post + "Transfer-Encoding: identity\r\n\r\n", refused);
  // Head and body share one budget: 16,385 bytes is refused, and the next row's 16,384 is the
  // largest accepted.
  add("16,000 + 385", budgetHead(385) + std::string(385, 'b'), refused);
  add("16,000 + 384", budgetHead(384) + std::string(384, 'b'), posted(std::string(384, 'b')));
  return table;
}

class DesktopHttpTest : public ::testing::Test {
 protected:
  test::TlsPeers peers;
};

TEST_F(DesktopHttpTest, ReadsOneRequestUnderItsBudget) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    auto pair = test::connectPair(peers);
    pair.client->send(platform::asBytes(row.bytes));
    // The caller reads the request line itself and hands it to `read`, which takes the remaining
    // lines and the body from the connection. That line still counts towards the budget.
    const platform::Bytes first = pair.server->receiveLine(DesktopHTTP::kBudget, 10s);
    core::ZYLSecureHTTPConnection connection(*pair.server);
    std::optional<DesktopHTTP::Request> request;
    try {
      request = DesktopHTTP::read(connection, first);
    } catch (const smart::DesktopWire::Failure& failure) {
      // Each refused row must give this same failure; another exception type escapes the catch and
      // fails the test.
      EXPECT_EQ(failure, smart::DesktopWire::Failure::invalid());
    }
    ASSERT_EQ(request.has_value(), row.accepted);
    if (!request) continue;
    EXPECT_EQ(request->method, row.method);
    EXPECT_EQ(request->path, row.path);
    EXPECT_EQ(std::string(request->body.begin(), request->body.end()), row.body);
    if (!row.rest.empty()) {
      // Read straight from the server's end: had the request reader consumed bytes past the body,
      // they would be missing here.
      const auto rest = pair.server->receiveExactly(static_cast<std::int64_t>(row.rest.size()), 5s);
      EXPECT_EQ(std::string(rest.begin(), rest.end()), row.rest);
    }
  }
}

TEST_F(DesktopHttpTest, AHeaderLineBeyondTheBudgetIsTheConnectionsError) {
  auto pair = test::connectPair(peers);
  const std::string line = "GET /v1/info HTTP/1.1";
  // This one line is 16,387 characters, more than the budget by itself. The error is then the
  // transport's, unlike a request whose sum of head and body is too long, which gives a
  // `DesktopWire::Failure`.
  pair.client->send(platform::asBytes(line + "\r\nX: " + std::string(16'384, 'x') + "\r\n\r\n"));
  const platform::Bytes first = pair.server->receiveLine(DesktopHTTP::kBudget, 10s);
  core::ZYLSecureHTTPConnection connection(*pair.server);
  EXPECT_THROW(DesktopHTTP::read(connection, first), core::ZYLSecureTransportError);
}

TEST_F(DesktopHttpTest, RepliesWithTheExactHead) {
  const Json body{{"status", "ok"}, {"b", 1}};
  // Keys come out in sorted order, not in the order `body` lists them. The text is 21 bytes, the
  // number written into the expected head below.
  const std::string json = R"({"b":1,"status":"ok"})";
  // The 404 row pins the reason phrase: it is "Conflict" here too, not a phrase chosen per status.
  for (const auto& [status, reason] : {std::pair{200, "OK"}, std::pair{409, "Conflict"}, std::pair{404, "Conflict"}}) {
    auto pair = test::connectPair(peers);
    core::ZYLSecureHTTPConnection connection(*pair.server);
    DesktopHTTP::reply(connection, status, body);
    const std::string expected = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                 "\r\nContent-Type: application/json\r\nContent-Length: 21\r\nConnection: close\r\n\r\n" +
                                 json;
    const auto sent = pair.client->receiveExactly(static_cast<std::int64_t>(expected.size()), 5s);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), expected);
  }
}

TEST_F(DesktopHttpTest, AnOversizedReplyIsNotSent) {
  auto pair = test::connectPair(peers);
  core::ZYLSecureHTTPConnection connection(*pair.server);
  // {"a":"…"} is 8 bytes around the text: 16,385 in all.
  const Json body{{"a", std::string(16'377, 'x')}};
  EXPECT_THROW(DesktopHTTP::reply(connection, 200, body), smart::DesktopWire::Failure);
  // 16,376 + 8 = 16,384 bytes, the largest body allowed; the head is not counted. The connection
  // must still be usable after the refused reply.
  DesktopHTTP::reply(connection, 409, Json{{"a", std::string(16'376, 'x')}});
  const auto sent = pair.client->receiveExactly(9, 5s);
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "HTTP/1.1 ");
}

}  // namespace
}  // namespace zyl::player
