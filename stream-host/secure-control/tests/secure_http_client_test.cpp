// HTTP over the host's pinned TLS against a small receiver in the test that
// records the request and answers with canned bytes.
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/secure_http_client.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Request = ZYLSecureHTTPClient::Request;
using test::key64;

// Reads one request: the head byte by byte up to its blank line, then as
// many body bytes as its Content-Length says.
std::string readRequest(ZYLTLSConnection& connection) {
  // Reading single bytes stops exactly at the blank line, so no byte of the body is taken with the
  // head.
  std::string request;
  while (!request.ends_with("\r\n\r\n")) request += test::textOf(connection.readDesktopFrameBytes(1));
  // The name, colon and space take 16 characters, and stoll stops at the carriage return:
  // "Content-Length: 7\r\n" gives 7. The host writes this header even without a body, as 0.
  const auto length = request.find("Content-Length: ");
  const auto count = std::stoll(request.substr(length + 16));
  if (count > 0) request += test::textOf(connection.readDesktopFrameBytes(count));
  return request;
}

// A response of exactly `size` bytes without a Content-Length.
std::string responseOfSize(std::size_t size) {
  // This head is 19 characters long, so a size of 100 leaves 81 for the body. The size must be at
  // least 19, or resize() would cut the head.
  std::string response = "HTTP/1.1 200 OK\r\n\r\n";
  response.resize(size, 'b');
  return response;
}

// The client finds pins through the shared trust store and pairs through the local store, neither
// of which is passed to it. The fixture therefore prepares both from outside: it clears the pins
// before each test and points the data folder at a temporary one.
class SecureHTTPClient : public testing::Test {
 protected:
  // SetUp runs after the members are built, so XDG_DATA_HOME is already redirected when the pins
  // are deleted.
  void SetUp() override { forgetPins(); }

  // Uses the default keychain, unlike tests that make their own, because that is where the shared
  // trust store's item is looked for.
  static void forgetPins() { platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount); }

  // A valid request without pin demands, expected key or pair record; each test then changes only
  // what it is about.
  static Request requestTo(std::uint16_t port) {
    return {.host = "127.0.0.1", .port = port, .method = "GET", .path = "/status", .hostID = "host-1",
            .hostName = "Studio", .timeout = 10s};
  }

  // Records the request, sends `response`, then closes, or with `keepOpen`
  // waits for the host to close.
  test::OneConnectionServer::Serve canned(std::string response, bool keepOpen = false,
                                          std::function<void()> beforeAnswer = {}) {
    // `captured` is written while the server is serving, so a test reads it after finish().
    // `beforeAnswer` runs between the two halves of the exchange, when the host has sent its
    // request and is waiting.
    return [this, response, keepOpen, beforeAnswer](ZYLTLSConnection& connection) {
      captured = readRequest(connection);
      if (beforeAnswer) beforeAnswer();
      connection.send(test::bytesOf(response), 30s);
      if (keepOpen) connection.readLine(1, 30s);
    };
  }

  // The host's local store, with the pair record about the receiver.
  ZYLLocalRecord storedPair() {
    // The record must carry the receiver's real key and the store's current epoch. The other
    // members come from the shared test record.
    ZYLLocalRecord record = test::record({{"key", receiver.fingerprint()}, {"epoch", hostStore().epoch()}});
    return hostStore().accept(record, hostStore().binding(record.id));
  }
  // Makes a new store object on each call. The tests count on a pair accepted through one object
  // being found through the next with the same identity.
  ZYLLocalStore hostStore() const { return ZYLLocalStore("host-1", host.publicKeyHash(), "host"); }

  const ZYLDeviceIdentity& host = test::loadedHostIdentity();
  const test::HostIdentity receiver;
  const test::TempFolder data;
  // Declared after `data`, whose path it uses, and so restored before that folder is removed.
  const test::ScopedEnvironment dataHome{"XDG_DATA_HOME", data.path().string()};
  std::string captured;  // the request as the receiver read it
};

TEST_F(SecureHTTPClient, ReadsTheResponseUntilTheReceiverCloses) {
  // The response ends when the receiver closes, not when Content-Length is reached; that is why a
  // complete response on an open connection times out. The length is only compared afterwards: 3
  // declared and "ok" received is an invalid response. The first length that is a number decides,
  // and later ones are ignored.
  const struct {
    const char* name;
    std::string response;
    std::optional<std::int64_t> status;  // none: fails with `failure`
    std::string body;
    // Empty means that no failure is expected, which is also what failureOf gives when nothing is
    // thrown.
    const char* failure = "";
    bool keepOpen = false;
  } cases[] = {
      {"204 without a body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 204, ""},
      {"no length, closed", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}", 200, "{\"a\":1}"},
      {"complete but kept open", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", std::nullopt, "", "timeout", true},
      {"length in capitals, spaces round the colon", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH :  2 \r\n\r\nok", 200, "ok"},
      {"that length is compared", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH :  3 \r\n\r\nok", std::nullopt, "", "invalid_response"},
      {"a length that is not a number is ignored", "HTTP/1.1 200 OK\r\nContent-Length: two\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
      {"only the first of two lengths counts", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nok", 200, "ok"},
      {"the first of two lengths differs", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 2\r\n\r\nok", std::nullopt, "", "invalid_response"},
      {"no blank line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", std::nullopt, "", "invalid_response"},
      {"no status number", "HTTP/1.1 OK\r\n\r\n", std::nullopt, "", "invalid_response"},
      {"a head that is not UTF-8", "HTTP/1.1 200 \xC3\x28\r\n\r\n", std::nullopt, "", "invalid_response"},
      {"exactly 8 MiB", responseOfSize(ZYLSecureHTTPClient::kResponseLimit), 200,
       responseOfSize(ZYLSecureHTTPClient::kResponseLimit).substr(19)},
      {"over 8 MiB", responseOfSize(ZYLSecureHTTPClient::kResponseLimit + 1), std::nullopt, "", "invalid_response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OneConnectionServer server(receiver, canned(c.response, c.keepOpen));
    Request request = requestTo(server.port());
    // The receiver holds the connection for up to 30 seconds, so the host's timeout ends this row;
    // one second keeps it short.
    if (c.keepOpen) request.timeout = 1s;
    std::optional<ZYLSecureHTTPResponse> response;
    EXPECT_EQ(test::failureOf([&] { response = ZYLSecureHTTPClient::request(request); }), c.failure);
    // A request that failed leaves `response` empty. The check above has already reported it, and
    // reading it here would be undefined.
    if (c.status && response) {
      EXPECT_EQ(response->status, *c.status);
      EXPECT_EQ(response->body.size(), c.body.size());
      // Compared inside EXPECT_TRUE, so a mismatch doesn't print 8 MiB of bytes; the sizes above
      // give the first hint.
      EXPECT_TRUE(response->body == test::bytesOf(c.body));
    }
  }
}

TEST_F(SecureHTTPClient, WritesTheRequestHead) {
  // The whole head is compared byte for byte, so the order of the headers counts too.
  // Authorization and Content-Type appear only when the request sets them, and Content-Length
  // counts the body's bytes: {"a":1} is 7.
  const struct {
    const char* name;
    std::function<void(Request&)> change;
    std::string expected;
  } cases[] = {
      {"without a body", [](Request&) {},
       "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "X-Zyl-Device-Id: host-1\r\nX-Zyl-Device-Name: Studio\r\nContent-Length: 0\r\n\r\n"},
      {"with a token, a type and a body",
       [](Request& request) {
         request.method = "POST";
         request.path = "/v1/stream";
         request.authorization = "t0ken";
         request.contentType = "application/json";
         request.body = test::bytesOf("{\"a\":1}");
       },
       "POST /v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n"
       "X-Zyl-Device-Id: host-1\r\nX-Zyl-Device-Name: Studio\r\nAuthorization: Bearer t0ken\r\n"
       "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OneConnectionServer server(receiver, canned("HTTP/1.1 200 OK\r\n\r\n"));
    Request request = requestTo(server.port());
    c.change(request);
    ZYLSecureHTTPClient::request(request);
    // Waits for the receiver to be done before its copy of the request is read.
    server.finish();
    EXPECT_EQ(captured, c.expected);
  }
}

TEST_F(SecureHTTPClient, RefusesBeforeConnecting) {
  const ZYLLocalRecord pair = storedPair();
  // The stored pair with its roles exchanged, as if this host were the player.
  const auto asPlayer = [&] {
    ZYLLocalRecord record = pair;
    std::swap(record.localRole, record.peerRole);
    return record;
  }();
  // Identifier and key still match the stored pair; only the name differs. Its refusal shows that
  // a matching key is not enough: the record given must equal the stored one.
  const auto renamed = [&] {
    ZYLLocalRecord record = pair;
    record.name = "Elsewhere";
    return record;
  }();
  // A CR, LF or NUL in any text that goes into the head is refused, since a line break would let a
  // value start a header of its own. The NUL row gives the length 5 explicitly; without it the
  // string would end after "host".
  const struct {
    const char* name;
    std::function<void(Request&)> change;
    const char* failure;
    std::string description = "";
  } cases[] = {
      {"paired required, none pinned", [](Request& r) { r.requirePaired = true; }, "unavailable", "Receiver belum dipasangkan"},
      {"an expected key, none pinned", [&](Request& r) { r.expectedFingerprint = receiver.fingerprint(); }, "identity_changed"},
      {"an expected key other than the pin",
       [&](Request& r) {
         // The address is pinned, but to another key than the one the request expects. The two
         // must agree even though the expected key is the receiver's real one.
         ZYLTrustStore::shared().authorize("receiver-1", key64('d'), "127.0.0.1", std::nullopt);
         r.expectedFingerprint = receiver.fingerprint();
       },
       "identity_changed"},
      {"a record held as a player", [&](Request& r) { r.localRecord = asPlayer; r.expectedFingerprint = pair.key; }, "identity_changed"},
      {"a record of another key than expected", [&](Request& r) { r.localRecord = pair; r.expectedFingerprint = key64('d'); }, "identity_changed"},
      {"a record without an expected key", [&](Request& r) { r.localRecord = pair; }, "identity_changed"},
      {"a record unlike the stored one", [&](Request& r) { r.localRecord = renamed; r.expectedFingerprint = pair.key; }, "identity_changed"},
      {"CR in the method", [](Request& r) { r.method = "GET\r"; }, "unavailable", "Permintaan HTTP tidak valid"},
      {"LF in the path", [](Request& r) { r.path = "/a\nX-Evil: 1"; }, "unavailable", "Permintaan HTTP tidak valid"},
      {"NUL in the identifier", [](Request& r) { r.hostID = std::string("host\0", 5); }, "unavailable", "Permintaan HTTP tidak valid"},
      {"LF in the name", [](Request& r) { r.hostName = "Studio\n"; }, "unavailable", "Permintaan HTTP tidak valid"},
      {"CR in the token", [](Request& r) { r.authorization = "a\rb"; }, "unavailable", "Permintaan HTTP tidak valid"},
      {"LF in the type", [](Request& r) { r.contentType = "text/plain\n"; }, "unavailable", "Permintaan HTTP tidak valid"},
  };
  // One listening socket serves all rows. A connection made by mistake would wait in its queue
  // until the accept() at the end of the row finds it.
  test::LoopbackAcceptor acceptor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One of the rows pins a key, which would otherwise carry over to the rows after it.
    forgetPins();
    Request request = requestTo(acceptor.port());
    c.change(request);
    try {
      ZYLSecureHTTPClient::request(request);
      ADD_FAILURE() << "no failure";
    } catch (const ZYLSecureControlError& error) {
      EXPECT_STREQ(error.what(), c.failure);
      if (!c.description.empty()) {
        EXPECT_EQ(error.description(), c.description);
      }
    }
    // The error alone would not prove the point: no connection may have arrived either, so nothing
    // of the request left the host.
    EXPECT_FALSE(acceptor.accept(50ms));
  }
}

// Three ways to reach the receiver with the right key, and one pin that shuts it out.
TEST_F(SecureHTTPClient, PinsTheReceiverByTheTrustStoreOrItsPairRecord) {
  const ZYLLocalRecord pair = storedPair();
  const struct {
    const char* name;
    std::function<void(Request&)> change;
    bool answered;
  } cases[] = {
      {"the pin of the address",
       [&](Request& r) {
         ZYLTrustStore::shared().authorize("receiver-1", receiver.fingerprint(), "127.0.0.1", std::nullopt);
         r.requirePaired = true;
       },
       true},
      {"the pin and the expected key",
       [&](Request& r) {
         ZYLTrustStore::shared().authorize("receiver-1", receiver.fingerprint(), "127.0.0.1", std::nullopt);
         r.expectedFingerprint = receiver.fingerprint();
       },
       true},
      {"the pair record", [&](Request& r) { r.localRecord = pair; r.expectedFingerprint = pair.key; }, true},
      {"another key pinned at the address",
       [&](Request&) { ZYLTrustStore::shared().authorize("receiver-1", key64('d'), "127.0.0.1", std::nullopt); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous row's pin but not the stored pair. The row with the pair record thus
    // succeeds by the record alone, with nothing pinned at the address.
    forgetPins();
    test::OneConnectionServer server(receiver, canned("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    Request request = requestTo(server.port());
    c.change(request);
    if (c.answered) {
      EXPECT_EQ(ZYLSecureHTTPClient::request(request), (ZYLSecureHTTPResponse{200, test::bytesOf("ok")}));
    } else {
      // The other key is noticed in the TLS handshake, hence the stack's error. This row sets
      // neither requirePaired nor an expected key: a pin for the address binds even a request that
      // doesn't ask for one.
      EXPECT_THROW(ZYLSecureHTTPClient::request(request), std::system_error);
    }
  }
}

TEST_F(SecureHTTPClient, ACallersSmallerLimitBoundsTheResponse) {
  // The limit is inclusive and counts the head as well: 19 bytes of head and 81 of body make 100
  // and pass, and one more byte fails.
  for (const auto& [size, failure] : {std::pair{std::size_t{100}, ""}, std::pair{std::size_t{101}, "invalid_response"}}) {
    SCOPED_TRACE(size);
    test::OneConnectionServer server(receiver, canned(responseOfSize(size)));
    Request request = requestTo(server.port());
    request.responseLimit = 100;
    EXPECT_EQ(test::failureOf([&] { ZYLSecureHTTPClient::request(request); }), failure);
  }
}

TEST_F(SecureHTTPClient, APairRevokedDuringTheRequestIsRefusedAfterTheResponse) {
  const ZYLLocalRecord pair = storedPair();
  // The revocation happens after the request has been read and before the answer is sent. The
  // checks made before connecting have passed by then, so only another look at the stored pair
  // after the response can notice it. `pair` is captured by reference and is declared before the
  // server so that it outlives it.
  test::OneConnectionServer server(receiver, canned("HTTP/1.1 200 OK\r\n\r\n", false, [&] {
    hostStore().policy(pair, false, 0, true);
  }));
  Request request = requestTo(server.port());
  request.localRecord = pair;
  request.expectedFingerprint = pair.key;
  // The receiver answered 200, yet the caller gets the failure instead of the response.
  EXPECT_EQ(test::failureOf([&] { ZYLSecureHTTPClient::request(request); }), "identity_changed");
  server.finish();
  // The request did reach the receiver. The late check withholds the response but doesn't undo
  // what was sent.
  EXPECT_TRUE(captured.starts_with("GET /status HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace zyl::host
