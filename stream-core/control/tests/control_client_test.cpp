/*
 * Drives ZYLControlClient against a loopback TLS peer that plays back canned HTTP answers and
 * records what it receives, then checks the request bytes and the errors raised. The fixture makes
 * the client trust the peer's key and supplies a valid default Call, which the cases edit where
 * they need to. An answer is set with respond before the request goes out, and nextRequest then
 * takes the recorded request off the peer. The last two tests need no peer: they feed raw bytes
 * straight to the response parser and to the JSON decoding.
 */
#include "stream-core/control/control_client.hpp"

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/tests/support/thrown_error.hpp"

#include "platform/clock.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "tests/support/control_test_peer.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr const char* kReceiverID = "receiver-1";

// The declared length comes from body.size(), so it counts bytes rather than characters, and an
// empty body yields "Content-Length: 0".
std::string statusResponse(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " Reason\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

class ControlClientHttp : public ::testing::Test {
 protected:
  // Binds the server's key to kReceiverID in the client's store before a request is made. The
  // client checks the peer's key under that id, and a mismatch ends in a transport error, as the
  // "receiver-2" case further down shows.
  void SetUp() override { test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), kReceiverID); }

  // The defaults form a valid GET. An empty access code leaves the Authorization line out, and an
  // unset body gives "Content-Length: 0".
  struct Call {
    std::string host = "127.0.0.1";
    std::string accessCode;
    std::string deviceID = "player-7";
    std::string name = "Living Room";
    std::string method = "GET";
    std::string path = "/capabilities";
    std::optional<Json> body;
  };

  // Edits a fresh default Call, so table entries cannot influence one another and each shows only
  // what differs from a valid request.
  template <typename Edit>
  static Call with(Edit edit) {
    Call call;
    edit(call);
    return call;
  }

  // The handler is given the connection once it is open, which lets a test tell a refusal before
  // connecting from one after it. A set localPeer hands the client a particular trust record to
  // judge the peer by.
  ZYLControlResponse request(const Call& call, const ZYLControlClient::ConnectionHandler& handler = {},
                             const std::optional<ZYLLocalTrustRecord>& localPeer = std::nullopt) {
    return ZYLControlClient::httpRequest(call.host, peer_.port(), kReceiverID, call.accessCode, call.deviceID,
                                         call.name, call.method, call.path, call.body, peers_.client,
                                         peers_.clientStore, localPeer, handler);
  }

  // Must stay declared before peer_: members are built in declaration order, and the initialiser
  // of peer_ reads the identities held here.
  test::TlsPeers peers_;
  test::ControlPeer peer_{test::ControlPeer::Mode::http, peers_.server, peers_.client};
};

TEST_F(ControlClientHttp, WritesTheHeadInItsOrderAndTheBodyCompact) {
  // The euro sign takes three bytes in UTF-8, so 40 of them make exactly 120 bytes, the longest
  // name these tests expect to pass. A name of 121 bytes is refused in the bad-argument test.
  const std::string euros120 = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\u20ac";
    return text;
  }();
  struct Case {
    const char* label;
    Call call;
    std::string expected;
  } cases[] = {
      {"GET, code upper-cased",
       with([&](Call& c) { c.accessCode = "ab3d"; }),
       "GET /capabilities HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Content-Type: application/json\r\nContent-Length: 0\r\nX-Zyl-Device-Id: player-7\r\n"
       "X-Zyl-Device-Name: Living Room\r\nAuthorization: Bearer AB3D\r\n\r\n"},
      {"POST, no code, 120-byte name",
       with([&](Call& c) {
         c.name = euros120;
         c.method = "POST";
         c.path = "/cast/start";
         c.body = Json{{"title", "Ruang tamu \u00fc"}};
       }),
       "POST /cast/start HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Content-Type: application/json\r\nContent-Length: 25\r\nX-Zyl-Device-Id: player-7\r\n"
       "X-Zyl-Device-Name: " + euros120 + "\r\n\r\n{\"title\":\"Ruang tamu \u00fc\"}"},
      {"POST with an empty body object",
       with([&](Call& c) { c.method = "POST"; c.path = "/"; c.body = Json::object(); }),
       "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "Content-Type: application/json\r\nContent-Length: 2\r\nX-Zyl-Device-Id: player-7\r\n"
       "X-Zyl-Device-Name: Living Room\r\n\r\n{}"},
  };
  // One respond covers all three requests, but each round has to take its own record with
  // nextRequest, or the next round would compare against an older request.
  peer_.respond(statusResponse(200, R"({"ok":true})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto response = request(c.call);
    EXPECT_EQ(response, (ZYLControlResponse{200, bytes(R"({"ok":true})")}));
    EXPECT_EQ(peer_.nextRequest(), c.expected);
  }
}

TEST_F(ControlClientHttp, SuccessWithAnEmptyBodyDecodesToAnEmptyObject) {
  // With no Content-Length the body is whatever follows the head, here nothing. Zero bytes are not
  // valid JSON, so both decoders have to treat an empty body as an empty object instead of parsing
  // it.
  peer_.respond("HTTP/1.0 204 No Content\r\n\r\n");
  const auto response = request({});
  EXPECT_EQ(response.status, 204);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(ZYLControlClient::decodeJSON(response), Json::object());
  EXPECT_TRUE(response.json().empty());
}

TEST_F(ControlClientHttp, ErrorStatusesMapToControlErrors) {
  // A 401 needs no body, and "pairing_required" outranks the usual meaning of 403 and 404. For 409
  // the text is activeHost if that is a string; with activeHost 7 and activeReceiver "TV" it is
  // "TV"; with nothing usable it is "HTTP 409". Other statuses carry the error string, or "HTTP"
  // and the number when the body is not JSON, is not an object or holds a non-string error. A 302
  // is reported like the rest and not followed.
  struct Case {
    int status;
    std::string body;
    ZYLControlError expected;
  } cases[] = {
      {401, "", ZYLControlError::pairingRequired()},
      {403, R"({"error":"pairing_required"})", ZYLControlError::pairingRequired()},
      {404, R"({"error":"pairing_required"})", ZYLControlError::pairingRequired()},
      {403, R"({"error":"forbidden"})", ZYLControlError::unauthorized()},
      {403, "", ZYLControlError::unauthorized()},
      {409, R"({"error":"receiver_busy"})", ZYLControlError::busy("receiver_busy")},
      {409, "", ZYLControlError::busy("HTTP 409")},
      {409, R"({"activeHost":"Desk","activeReceiver":"TV","error":"receiver_busy"})", ZYLControlError::busy("Desk")},
      {409, R"({"activeHost":7,"activeReceiver":"TV"})", ZYLControlError::busy("TV")},
      {404, R"({"error":"not_found"})", ZYLControlError::rejected(404, "not_found")},
      {500, "Internal trouble", ZYLControlError::rejected(500, "HTTP 500")},
      {500, R"({"error":5})", ZYLControlError::rejected(500, "HTTP 500")},
      {400, R"(["error"])", ZYLControlError::rejected(400, "HTTP 400")},
      {302, "", ZYLControlError::rejected(302, "HTTP 302")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    peer_.respond(statusResponse(c.status, c.body));
    EXPECT_EQ(controlErrorOf([&] { request({}); }), c.expected);
    // Shows that the error came from an answered request, and removes the record so that the next
    // round starts without leftovers.
    EXPECT_TRUE(peer_.nextRequest());
  }
}

TEST_F(ControlClientHttp, ResponseMustStayBelowFourMebibytes) {
  // The head is 19 bytes and counts towards the limit. The first body is therefore 4,194,304 - 1 -
  // 19 = 4,194,284 bytes, for a response of 4,194,303 bytes in all. No length is declared, so the
  // client learns the size only by reading.
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::size_t limit = 4'194'304;

  peer_.respond(head + std::string(limit - 1 - head.size(), 'a'));
  const auto response = request({});
  EXPECT_EQ(response.body.size(), limit - 1 - head.size());

  // One byte more brings the total to exactly 4,194,304, which is already too large: the limit
  // itself is excluded.
  peer_.respond(head + std::string(limit - head.size(), 'a'));
  EXPECT_EQ(controlErrorOf([&] { request({}); }), ZYLControlError::responseTooLarge());
}

TEST_F(ControlClientHttp, MalformedResponseFromThePeerIsInvalidResponse) {
  // The head must end in CR LF CR LF. With bare line feeds that end is not found, even though the
  // text looks complete.
  peer_.respond("HTTP/1.1 200 OK\nContent-Length: 0\n\n");
  EXPECT_EQ(controlErrorOf([&] { request({}); }), ZYLControlError::invalidResponse());
}

TEST_F(ControlClientHttp, BadArgumentsAreRefusedBeforeConnecting) {
  // Each edit spoils one argument and leaves the others valid, so the refusal can be pinned to it.
  // Line breaks matter because the values are written into the head: a name of "TV\r\nX-Admin:
  // yes" would come out as two header lines.
  struct Case {
    const char* label;
    Call call;
  } cases[] = {
      {"lower-case method", with([&](Call& c) { c.method = "get"; })},
      {"other method", with([&](Call& c) { c.method = "PUT"; })},
      {"path without slash", with([&](Call& c) { c.path = "capabilities"; })},
      {"empty path", with([&](Call& c) { c.path = ""; })},
      {"empty device id", with([&](Call& c) { c.deviceID = ""; })},
      {"161-byte device id", with([&](Call& c) { c.deviceID = std::string(161, 'd'); })},
      {"empty name", with([&](Call& c) { c.name = ""; })},
      {"121-byte name", with([&](Call& c) { c.name = std::string(121, 'n'); })},
      {"name injecting a header", with([&](Call& c) { c.name = "TV\r\nX-Admin: yes"; })},
      {"device id with a line feed", with([&](Call& c) { c.deviceID = "player\n7"; })},
      {"access code injecting a header", with([&](Call& c) { c.accessCode = "AB3D\r\nX-Admin: yes"; })},
      {"path injecting a header", with([&](Call& c) { c.path = "/capabilities HTTP/1.1\r\nX-Admin: yes\r\n"; })},
      {"host with a control byte", with([&](Call& c) { c.host = "127.0.0.1\r\nX-Admin: yes"; })},
      {"name with DEL", with([&](Call& c) { c.name = "TV\x7f"; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Set by the connection handler, so it stays false only if the refusal came before a
    // connection was opened.
    bool connected = false;
    EXPECT_EQ(controlErrorOf([&] { request(c.call, [&](const auto&) { connected = true; }); }),
              ZYLControlError::invalidRequest());
    EXPECT_FALSE(connected);
  }
  // Checked once for the whole table; the 300 ms give a request that was sent after all the time
  // to arrive.
  EXPECT_FALSE(peer_.nextRequest(300ms));
}

TEST_F(ControlClientHttp, UnserialisableBodyIsRefusedAndTheOpenConnectionClosed) {
  // NaN has no JSON form, the bytes ff fe are not valid UTF-8, and an array can be serialised but
  // is not an object. Unlike the arguments above, the body is refused only after the connection is
  // open.
  const Json cases[] = {
      Json{{"ratio", std::numeric_limits<double>::quiet_NaN()}},
      Json{{"name", "\xff\xfe"}},
      Json::array({1, 2}),
  };
  peer_.respond(statusResponse(200, "{}"));
  for (const auto& body : cases) {
    SCOPED_TRACE(body.type_name());
    // Held here, so only the client's own close ends it for the serial peer.
    std::shared_ptr<ZYLSecureConnection> held;
    const auto post = with([&](Call& c) {
      c.method = "POST";
      c.body = body;
    });
    EXPECT_EQ(controlErrorOf([&] { request(post, [&](const auto& c) { held = c; }); }),
              ZYLControlError::invalidRequest());
    ASSERT_TRUE(held);
    // The peer serves one connection at a time, so this GET is answered only if the client closed
    // the one left by the refused POST.
    EXPECT_EQ(request({}).status, 200);
    // The next record being the GET shows that no request was recorded for the refused POST.
    EXPECT_EQ(peer_.nextRequest()->substr(0, 4), "GET ");
  }
}

TEST_F(ControlClientHttp, SilentPeerTimesOut) {
  peer_.stayQuiet();
  platform::ScopedTestClock clock;
  // The request blocks, so it runs on its own thread while this one moves the clock. Only a
  // transport error is turned into a value: other exceptions come out of result.get(), and a
  // normal return gives an empty optional, which fails the comparison.
  auto result = std::async(std::launch::async, [&] {
    try {
      request({});
    } catch (const ZYLSecureTransportError& error) {
      return std::optional(error);
    }
    return std::optional<ZYLSecureTransportError>();
  });
  // Only once the request arrived, so the connect time-out is not what fires.
  ASSERT_TRUE(peer_.nextRequest());
  while (result.wait_for(50ms) != std::future_status::ready) clock.advance(16s);
  EXPECT_EQ(result.get(), ZYLSecureTransportError::timeout());
}

TEST_F(ControlClientHttp, LocalPeerRecordDecidesTrust) {
  // Read before the record is filled in, because its epoch becomes part of the record and the same
  // binding is then passed to storeLocal.
  const auto binding = peers_.clientStore->localBinding(kReceiverID, ZYLLocalRole::host);
  ZYLLocalTrustRecord record;
  record.id = kReceiverID;
  record.key = peers_.server.fingerprint();
  record.name = "Television";
  record.address = "127.0.0.1";
  record.platform = "linux";
  record.localRole = ZYLLocalRole::host;
  record.pairID = std::string(32, 'a');
  record.revision = std::string(32, 'b');
  record.epoch = binding.epoch;
  peers_.clientStore->storeLocal(record, record.key, binding);
  peer_.respond(statusResponse(200, "{}"));
  EXPECT_EQ(request({}, {}, record).status, 200);

  // Only the revision differs from the stored record. Id, key and epoch still match, so the
  // refusal shows that the record passed in has to agree with the stored revision too.
  auto stale = record;
  stale.revision = std::string(32, 'c');
  // The client refuses the peer inside the handshake.
  EXPECT_EQ(transportErrorOf([&] { request({}, {}, stale); }), ZYLSecureTransportError::Case::network);
  // Takes off the record of the successful request, so that the next check speaks for the stale
  // attempt alone.
  EXPECT_TRUE(peer_.nextRequest());
  EXPECT_FALSE(peer_.nextRequest(300ms));
}

TEST_F(ControlClientHttp, ReceiverIsAskedOnItsControlPortPlusOne) {
  ZYLDiscoveredReceiver receiver;
  receiver.id = kReceiverID;
  receiver.address = "127.0.0.1";
  // receiverRequest connects to controlPort + 1, so a peer listening on 50001 has to be announced
  // as 50000.
  receiver.controlPort = static_cast<std::uint16_t>(peer_.port() - 1);
  peer_.respond(statusResponse(200, R"({"ready":true})"));
  const auto response = ZYLControlClient::receiverRequest(receiver, "", "player-7", "Living Room", "GET", "/status",
                                                          std::nullopt, peers_.client, peers_.clientStore);
  EXPECT_EQ(response.json(), (std::map<std::string, AnySendable>{{"ready", {true}}}));
  EXPECT_TRUE(peer_.nextRequest());

  // A receiver id bound to another key is not this peer.
  test::trustDevice(*peers_.clientStore, peers_.client.fingerprint(), "receiver-2");
  // Address and port still lead to the same peer. Only the id changes, so the refusal comes from
  // the key bound to that id.
  auto impostor = receiver;
  impostor.id = "receiver-2";
  EXPECT_EQ(transportErrorOf([&] {
              ZYLControlClient::receiverRequest(impostor, "", "player-7", "Living Room", "GET", "/status", std::nullopt,
                                                peers_.client, peers_.clientStore);
            }),
            ZYLSecureTransportError::Case::network);

  auto last = receiver;
  // 65535 + 1 = 65536 does not fit a 16-bit port, so the call must be refused before it can wrap
  // round to port 0.
  last.controlPort = 65535;
  EXPECT_EQ(controlErrorOf([&] {
              ZYLControlClient::receiverRequest(last, "", "player-7", "Living Room", "GET", "/status", std::nullopt,
                                                peers_.client, peers_.clientStore);
            }),
            ZYLControlError::invalidRequest());
}

TEST(ControlClientResponseParser, ParsesStatusBodyAndFirstContentLength) {
  // A numeric Content-Length must not exceed the bytes present: 5 declared with "abc" fails. A
  // length that is empty or not a number is ignored, a negative one is an error, and only the
  // first such header is looked at. The status may carry a plus sign and extra spaces, but "2OO"
  // with letters fails. The head must be UTF-8 while the body may be any bytes, and chunked
  // framing stays in the body undecoded.
  struct Case {
    const char* label;
    std::string raw;
    std::optional<ZYLControlResponse> expected;  // nothing: invalidResponse
  } cases[] = {
      {"declared 5, three bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", std::nullopt},
      {"declared length not a number", "HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello",
       ZYLControlResponse{200, bytes("hello")}},
      {"declared length empty", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nab", ZYLControlResponse{200, bytes("ab")}},
      {"lower case, spaces and tabs", "HTTP/1.1 200 OK\r\ncontent-length: \t3 \r\n\r\nabc",
       ZYLControlResponse{200, bytes("abc")}},
      {"only the first length counts", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 9\r\n\r\nabc",
       ZYLControlResponse{200, bytes("abc")}},
      {"space before the colon is another header", "HTTP/1.1 200 OK\r\nContent-Length : 9\r\n\r\nabc",
       ZYLControlResponse{200, bytes("abc")}},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nabc", std::nullopt},
      {"lines ending in LF alone", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", std::nullopt},
      {"no end of head", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", std::nullopt},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", std::nullopt},
      {"HTTP/1.0 204", "HTTP/1.0 204 No Content\r\n\r\n", ZYLControlResponse{204, {}}},
      {"no status", "HTTP/1.1\r\n\r\n", std::nullopt},
      {"status not a number", "HTTP/1.1 2OO OK\r\n\r\n", std::nullopt},
      {"status beyond an int", "HTTP/1.1 99999999999 OK\r\n\r\n", std::nullopt},
      {"extra spaces, signed status", "HTTP/1.1   +404   Not Found\r\n\r\n", ZYLControlResponse{404, {}}},
      {"head not UTF-8", "HTTP/1.1 200 OK\r\nX-Name: \xc3\x28\r\n\r\n", std::nullopt},
      {"body need not be UTF-8", "HTTP/1.1 200 OK\r\n\r\n\xff\xfe", ZYLControlResponse{200, bytes("\xff\xfe")}},
      {"chunked body kept as sent", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       ZYLControlResponse{200, bytes("2\r\n{}\r\n0\r\n\r\n")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.expected) {
      EXPECT_EQ(ZYLControlClient::parseHTTPResponse(bytes(c.raw)), *c.expected);
    } else {
      EXPECT_EQ(controlErrorOf([&] { ZYLControlClient::parseHTTPResponse(bytes(c.raw)); }),
                ZYLControlError::invalidResponse());
    }
  }
  // Here the parser is called directly with 19 + 4,194,304 bytes and reports invalidResponse,
  // whereas httpRequest reports responseTooLarge for an oversized answer. Callers can tell the two
  // apart.
  const auto oversized = "HTTP/1.1 200 OK\r\n\r\n" + std::string(4'194'304, 'a');
  EXPECT_EQ(controlErrorOf([&] { ZYLControlClient::parseHTTPResponse(bytes(oversized)); }),
            ZYLControlError::invalidResponse());
}

TEST(ControlClientResponse, JsonWrapsEachMemberAndRefusesOtherValues) {
  const ZYLControlResponse response{200, bytes(R"({"count":3,"list":[true,null],"nested":{"name":"TV"}})")};
  // Only the top level is split into members. The list and the nested object each stay one JSON
  // value inside their wrapper.
  const std::map<std::string, AnySendable> expected{
      {"count", {3}}, {"list", {Json::array({true, nullptr})}}, {"nested", {Json{{"name", "TV"}}}}};
  EXPECT_EQ(response.json(), expected);
  // Differs from the real list in its second element only, which shows that wrapped values are
  // compared by content.
  EXPECT_NE(response.json().at("list"), AnySendable{Json::array({true, false})});

  EXPECT_EQ(controlErrorOf([] { (void)ZYLControlResponse{200, bytes("[1]")}.json(); }),
            ZYLControlError::invalidResponse());
  // Balanced and well formed, but nested 100,000 arrays deep. Such depth has to end in a control
  // error.
  const ZYLControlResponse deep{200, bytes("{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}")};
  EXPECT_EQ(controlErrorOf([&] { (void)deep.json(); }), ZYLControlError::invalidResponse());
  // Broken syntax surfaces as platform::JsonError and not as a control error, so a caller of
  // json() has two kinds of exception to expect.
  const ZYLControlResponse truncated{200, bytes("{\"a\":")};
  EXPECT_THROW((void)truncated.json(), platform::JsonError);
  // One byte over 4,194,304. Spaces alone hold no JSON value, so getting responseTooLarge shows
  // that the size is checked before parsing.
  const ZYLControlResponse huge{200, platform::Bytes(4'194'305, ' ')};
  EXPECT_EQ(controlErrorOf([&] { (void)huge.json(); }), ZYLControlError::responseTooLarge());
  EXPECT_EQ(controlErrorOf([&] { ZYLControlClient::decodeJSON(huge); }), ZYLControlError::responseTooLarge());
}

}  // namespace
}  // namespace zyl::core
