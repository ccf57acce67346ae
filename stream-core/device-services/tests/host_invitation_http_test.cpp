// The host invitation API over real mutual TLS on loopback: raw requests
// through the gate and the invitation rules, the life of one invitation as
// its receiver sees it, this project's invitation client against it, and
// the capability document the host declares.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "stream-core/control/host_invitation.hpp"
#include "stream-core/device-services/declared_host_capabilities.hpp"
#include "stream-core/device-services/tests/host_invitation_support.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"

namespace zyl::core {

// Sits outside the unnamed namespace, in the namespace of the type it prints, where GoogleTest
// finds it by argument-dependent lookup. The kind is printed as its number.
void PrintTo(const ZYLStartCastResult& result, std::ostream* out) {
  *out << "result " << static_cast<int>(result.kind()) << " \"" << result.text() << '"';
}

namespace {

using namespace std::chrono_literals;
using platform::Json;
using Access = ZYLHostInvitationServiceTestAccess;

constexpr const char* kReceiverID = "tv-1";
constexpr const char* kInvitePath = "/v1/host-invite";
constexpr const char* kStatusPath = "/v1/host-invite/status";
constexpr const char* kCancelPath = "/v1/host-invite/cancel";
constexpr const char* kCapabilitiesPath = "/v1/host-invite/capabilities";
// Written in lower case on purpose: the service reports ids in lower case, so the tests that
// invite in capitals compare the answers with this form.
constexpr const char* kRequestID = "0f1e2d3c-4b5a-4697-8877-665544332211";

struct Reply {
  int status = 0;  // 0: closed without a reply
  Json body;
  // Compares the status and the whole JSON body, so an unexpected extra field in a reply fails a
  // test just as a wrong value does.
  friend bool operator==(const Reply&, const Reply&) = default;
};

void PrintTo(const Reply& reply, std::ostream* out) { *out << reply.status << " " << reply.body.dump(); }

Json errorBody(const char* word) { return Json{{"error", word}}; }

// Valid in every field. The tables change one field at a time from here, so a refusal can be put
// down to that field alone.
Json invitationBody(const std::string& id = kRequestID) {
  return Json{{"requestId", id},          {"receiverId", kReceiverID}, {"receiverName", "Ruang Tamu"},
              {"receiverPort", 28000},    {"sessionWidth", 1920},      {"sessionHeight", 1080},
              {"sessionFps", 60}};
}

// Works on its own copy of the body and adds the key when it is missing, so cases can build on one
// base without affecting each other.
Json with(Json body, const char* key, Json value) {
  body[key] = std::move(value);
  return body;
}

Json without(Json body, const char* key) {
  body.erase(key);
  return body;
}

std::string identityHeader(const std::string& id = kReceiverID) { return "X-ZYL-Device-Id: " + id + "\r\n"; }

// The headers must bring their own CRLF endings. Content-Length is added only for a body that is
// not empty: "{}" gets "Content-Length: 2", while a case with no body can declare a false length
// of its own in the headers.
std::string request(const std::string& method, const std::string& path, const std::string& headers,
                    const std::string& body = {}) {
  std::string raw = method + " " + path + " HTTP/1.1\r\n" + headers;
  if (!body.empty()) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return raw + "\r\n" + body;
}

// The id in the header and the key of the TLS connection are chosen separately. A caller that
// passes another id must also send with the identity trusted under it, unless it wants the
// mismatch.
std::string post(const std::string& path, const Json& body, const std::string& deviceID = kReceiverID) {
  return request("POST", path, identityHeader(deviceID), body.dump());
}

class HostInviteHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binds two keys to two ids in the host's store. Requests sent with the first key have to name
    // tv-1 and those sent with the second tv-2, or the gate refuses them before the invitation
    // rules are reached.
    test::trustDevice(*peers_.serverStore, peers_.client.fingerprint(), kReceiverID);
    test::trustDevice(*peers_.serverStore, second_.fingerprint(), "tv-2");
  }
  void TearDown() override {
    // The service is missing when a test ended before start(), so it is checked first.
    if (service_) service_->stop();
  }

  void start(ZYLHostInvitationService::DeclaredCapabilities declared = {}) {
    service_ = test::makeHost(peers_, controlPort_, log_, "ABCD", true, std::move(declared));
    service_->start();
  }

  // Sends `raw` as `as` (the paired client when null) and reads until the
  // host closes. Every reply must close the connection and announce its
  // body's exact length.
  Reply exchange(const std::string& raw, const ZYLDeviceIdentity* as = nullptr) {
    // Each exchange opens its own connection, because the host closes after one reply. The TLS
    // listener sits one above the control port.
    const auto connection =
        ZYLSecureConnection::connect("127.0.0.1", static_cast<std::uint16_t>(controlPort_ + 1),
                                     as ? *as : peers_.client, peers_.clientStore, ZYLPeerTrustPolicy::pairing(""), 10s);
    connection->send(platform::asBytes(raw));
    platform::Bytes received;
    try {
      // The loop has no exit of its own: the host's close surfaces as a ZYLSecureTransportError,
      // which ends the reading and leaves whatever had arrived by then.
      for (;;) {
        const auto chunk = connection->receiveAvailable(65536);
        received.insert(received.end(), chunk.begin(), chunk.end());
      }
    } catch (const ZYLSecureTransportError&) {
    }
    // A close without a single byte becomes the default reply with status 0, which is how the
    // tables state that a request is dropped without an answer.
    if (received.empty()) return {};
    const std::string text(received.begin(), received.end());
    const auto split = text.find("\r\n\r\n");
    EXPECT_NE(split, std::string::npos) << text;
    if (split == std::string::npos) return {};
    const std::string body = text.substr(split + 4);
    // Two characters more than the split keep the last header's CRLF in the head. The checks below
    // look for a CRLF on both sides of a header, and without this the last one would not match.
    const std::string head = text.substr(0, split + 2);
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << text;
    EXPECT_TRUE(head.ends_with("\r\nConnection: close\r\n")) << text;
    EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << text;
    // "HTTP/1.1 " takes nine characters, so the three-digit status starts at index 9: "HTTP/1.1
    // 404 Not Found" gives 404.
    return {std::stoi(text.substr(9, 3)), platform::parseJson(body)};
  }

  test::TlsPeers peers_;
  // A second key, kept in its own directory beneath that of the peers. It reads peers_ while being
  // built, so it must stay declared after it.
  ZYLDeviceIdentity second_{"test.second", platform::Keychain(peers_.identities.path() / "second")};
  std::uint16_t controlPort_ = test::freeControlPort();
  std::shared_ptr<test::OwnerLog> log_ = std::make_shared<test::OwnerLog>();
  std::shared_ptr<ZYLHostInvitationService> service_;
};

// Requests the gate or the endpoints refuse: none of them may change the
// service or reach the owner.
TEST_F(HostInviteHttp, RefusedRequestTable) {
  start();
  // Trusts this id under a made-up fingerprint that is not the client's. The row that names
  // tv-elsewhere therefore presents a known id with the wrong key.
  test::trustDevice(*peers_.serverStore, std::string(64, 'e'), "tv-elsewhere");
  // Two bytes of JSON and 65,534 spaces make 65,536, the largest length that is read. The spaces
  // are legal after the object, so the row tests the size and not the parser.
  const std::string padded = "{}" + std::string(65534, ' ');
  std::string manyHeaders;
  for (int i = 0; i < 101; ++i) manyHeaders += "X-Filler: a\r\n";
  struct Case {
    const char* name;
    std::string raw;
    int status;
    Json body = nullptr;  // null: any
  };
  // The rows also pin the order of the checks. A path outside the API is 404 even without an
  // identity, but an unknown endpoint under /v1/host-invite/ is 403 without one and 404 only for a
  // trusted device. Bad lengths give invalid_request, while a body that is missing or is no object
  // gives invalid_json.
  const std::vector<Case> cases{
      {"request line of the method alone", "POST\r\n", 400, errorBody("invalid_request")},
      {"empty request line", "\r\n", 400, errorBody("invalid_request")},
      {"request line not UTF-8", "POST /v1/host-invite/\xff HTTP/1.1\r\n\r\n", 0},
      {"header without a colon", "POST /v1/host-invite/status HTTP/1.1\r\nX-ZYL-Device-Id tv-1\r\n\r\n", 0},
      {"101 header lines", request("POST", kStatusPath, manyHeaders), 0},
      {"GET to status", request("GET", kStatusPath, identityHeader(), R"({"requestId":"x"})"), 404,
       errorBody("not_found")},
      {"lower-case post to status", request("post", kStatusPath, identityHeader(), "{}"), 404,
       errorBody("not_found")},
      {"path outside the API", request("POST", "/v1/info", {}, "{}"), 404, errorBody("not_found")},
      {"unknown endpoint from a trusted device", post("/v1/host-invite/decision", Json::object()), 404,
       errorBody("not_found")},
      {"unknown endpoint without identity", request("POST", "/v1/host-invite/decision", {}, "{}"), 403,
       errorBody("device_identity_required")},
      {"blank identity", request("POST", kCapabilitiesPath, "X-ZYL-Device-Id:    \r\n", "{}"), 403,
       errorBody("device_identity_required")},
      {"identity bound to another key", post(kCapabilitiesPath, Json::object(), "tv-elsewhere"), 403,
       errorBody("pairing_required")},
      {"identity of 129 bytes", post(kCapabilitiesPath, Json::object(), std::string(129, 'd')), 403,
       errorBody("pairing_required")},
      {"length 65,537", request("POST", kCapabilitiesPath, identityHeader() + "Content-Length: 65537\r\n"), 400,
       errorBody("invalid_request")},
      {"length -1", request("POST", kCapabilitiesPath, identityHeader() + "Content-Length: -1\r\n"), 400,
       errorBody("invalid_request")},
      {"length x", request("POST", kCapabilitiesPath, identityHeader() + "Content-Length: x\r\n"), 400,
       errorBody("invalid_request")},
      {"empty length", request("POST", kCapabilitiesPath, identityHeader() + "Content-Length:\r\n"), 400,
       errorBody("invalid_request")},
      {"blank before the colon leaves the length unknown",
       request("POST", kCapabilitiesPath, identityHeader() + "Content-Length : 2\r\n"), 400, errorBody("invalid_json")},
      {"capabilities without a body", request("POST", kCapabilitiesPath, identityHeader()), 400,
       errorBody("invalid_json")},
      {"capabilities with an array", request("POST", kCapabilitiesPath, identityHeader(), "[]"), 400,
       errorBody("invalid_json")},
      {"capabilities with a broken object", request("POST", kCapabilitiesPath, identityHeader(), "{\"a\":"), 400,
       errorBody("invalid_json")},
      {"length 65,536 is read", request("POST", kCapabilitiesPath, identityHeader(), padded), 200},
      {"length in capitals",
       std::string("POST ") + kCapabilitiesPath + " HTTP/1.1\r\n" + identityHeader() + "CONTENT-LENGTH: 2\r\n\r\n{}",
       200},
      {"status without a request id", post(kStatusPath, Json::object()), 404, errorBody("invitation_not_found")},
      {"status with a numeric request id", post(kStatusPath, Json{{"requestId", 7}}), 404,
       errorBody("invitation_not_found")},
      {"status of an unknown id", post(kStatusPath, Json{{"requestId", kRequestID}}), 404,
       errorBody("invitation_not_found")},
      {"cancel of an unknown id", post(kCancelPath, Json{{"requestId", kRequestID}}), 404,
       errorBody("invitation_not_found")},
      {"invitation whose receiver id differs in case", post(kInvitePath, with(invitationBody(), "receiverId", "TV-1")),
       422, errorBody("valid_invitation_required")},
      {"invitation of a one-byte trusted id", post(kInvitePath, with(invitationBody(), "receiverId", "t"), "t"), 422,
       errorBody("valid_invitation_required")},
  };
  for (const auto& c : cases) {
    const Reply reply = exchange(c.raw);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // Rows without an expected body are either closed without a reply, or return a capability
    // document that is not the point here; for them the status is enough.
    if (!c.body.is_null()) {
      EXPECT_EQ(reply.body, c.body) << c.name;
    }
  }
  // No invitation was registered by any row, including those that came close to being valid, and
  // the owner heard of none.
  EXPECT_EQ(Access::status(*service_), std::nullopt);
  EXPECT_TRUE(log_->events().empty());
}

// Each accepted row is cancelled by the owner before the next, so every row
// meets a free host.
TEST_F(HostInviteHttp, InvitationBoundsTable) {
  start();
  // The first letter takes two bytes, so the name has 120 bytes but 119 characters. One more
  // letter makes 121 bytes and 120 characters and is refused, which shows that the limit of 120
  // counts bytes.
  const std::string twoByteName = "\xC3\xA9" + std::string(118, 'a');  // 120 bytes, 119 characters
  const std::string upperID = "0F1E2D3C-4B5A-4697-8877-66554433221A";
  struct Case {
    const char* name;
    Json body;
    bool accepted;
  };
  // Limits are tested from both sides: width 320 to 7,680, height 240 to 4,320, rate 1 to 240,
  // port 1 to 65,535. A whole number written as 320.0 passes, while 320.5, text, null and true do
  // not count as a width.
  const std::vector<Case> cases{
      {"as sent by a receiver", invitationBody(), true},
      {"width 319", with(invitationBody(), "sessionWidth", 319), false},
      {"width 320", with(invitationBody(), "sessionWidth", 320), true},
      {"width 7,680", with(invitationBody(), "sessionWidth", 7680), true},
      {"width 7,681", with(invitationBody(), "sessionWidth", 7681), false},
      {"width 320.0", with(invitationBody(), "sessionWidth", 320.0), true},
      {"width 320.5", with(invitationBody(), "sessionWidth", 320.5), false},
      {"width as text", with(invitationBody(), "sessionWidth", "1920"), false},
      {"width null", with(invitationBody(), "sessionWidth", nullptr), false},
      {"width true", with(invitationBody(), "sessionWidth", true), false},
      {"height 239", with(invitationBody(), "sessionHeight", 239), false},
      {"height 240", with(invitationBody(), "sessionHeight", 240), true},
      {"height 4,320", with(invitationBody(), "sessionHeight", 4320), true},
      {"height 4,321", with(invitationBody(), "sessionHeight", 4321), false},
      {"height 1079.5", with(invitationBody(), "sessionHeight", 1079.5), false},
      {"fps 0", with(invitationBody(), "sessionFps", 0), false},
      {"fps 1", with(invitationBody(), "sessionFps", 1), true},
      {"fps 240", with(invitationBody(), "sessionFps", 240), true},
      {"fps 241", with(invitationBody(), "sessionFps", 241), false},
      {"fps -1", with(invitationBody(), "sessionFps", -1), false},
      {"port 0", with(invitationBody(), "receiverPort", 0), false},
      {"port 1", with(invitationBody(), "receiverPort", 1), true},
      {"port 65,535", with(invitationBody(), "receiverPort", 65535), true},
      {"port 65,536", with(invitationBody(), "receiverPort", 65536), false},
      {"port as text", with(invitationBody(), "receiverPort", "28000"), false},
      {"name of 120 bytes", with(invitationBody(), "receiverName", twoByteName), true},
      {"name of 121 bytes", with(invitationBody(), "receiverName", twoByteName + "a"), false},
      {"empty name", with(invitationBody(), "receiverName", ""), false},
      {"request id in capitals", invitationBody(upperID), true},
      {"request id without dashes", invitationBody("0f1e2d3c4b5a46978877665544332211"), false},
      {"request id with a non-hex digit", invitationBody("0f1e2d3c-4b5a-4697-8877-66554433221g"), false},
      {"receiver id missing", without(invitationBody(), "receiverId"), false},
      {"fps missing", without(invitationBody(), "sessionFps"), false},
  };
  std::size_t accepted = 0;
  for (const auto& c : cases) {
    const Reply reply = exchange(post(kInvitePath, c.body));
    if (c.accepted) {
      EXPECT_EQ(reply.status, 202) << c.name;
      EXPECT_EQ(reply.body, (Json{{"status", "accepted"}})) << c.name;
      // The service keeps the id in lower case, so the cancel below must use that form too. If it
      // missed, the invitation would stay alive and the next valid row would be answered as busy.
      const std::string id = platform::toLower(c.body["requestId"].get<std::string>());
      EXPECT_EQ(Access::status(*service_), "pending") << c.name;
      service_->cancel(id);
      ++accepted;
    } else {
      EXPECT_EQ(reply.status, 422) << c.name;
      EXPECT_EQ(reply.body, errorBody("valid_invitation_required")) << c.name;
    }
    // Stops at the first failing row, because an invitation left alive by it would make later rows
    // fail for a reason that is not theirs.
    if (HasFailure()) FAIL() << c.name;
  }
  // An accepted row reports one invite and one cancel to the owner, a refused one nothing: the
  // twelve accepted rows make 24 events.
  EXPECT_EQ(log_->events().size(), 2 * accepted);
}

TEST_F(HostInviteHttp, StatusFollowsTheInvitationUntilItExpires) {
  // Set up before the service starts, so the invitation's 60 s window is measured on the test's
  // clock and moves only with advance().
  platform::ScopedTestClock clock;
  start();
  const std::string upperID = "0F1E2D3C-4B5A-4697-8877-665544332211";  // kRequestID in capitals
  // Passing an identity switches both the key and the id in the header to tv-2, which keeps the
  // request past the gate, so that the 404 comes from the invitation rules.
  const auto statusOf = [&](const std::string& id, const ZYLDeviceIdentity* as = nullptr) {
    return exchange(post(kStatusPath, Json{{"requestId", id}}, as ? "tv-2" : kReceiverID), as);
  };
  const auto statusReply = [](const char* status, std::int64_t remaining) {
    return Reply{200, Json{{"requestId", kRequestID}, {"status", status}, {"remainingMs", remaining}}};
  };
  const Reply notFound{404, errorBody("invitation_not_found")};

  ASSERT_EQ(exchange(post(kInvitePath, invitationBody(upperID))).status, 202);
  // The id was sent in capitals but is stored in lower case, and the status lookup does not
  // convert what it is given. The receiver therefore has to ask with the lower-case form.
  EXPECT_EQ(statusOf(upperID), notFound);
  EXPECT_EQ(statusOf(kRequestID), statusReply("pending", 60000));
  // Another trusted device gets the same answer as for an id that does not exist, so it cannot
  // learn of the invitation. Its cancel below is turned away too and leaves the invitation
  // pending.
  EXPECT_EQ(statusOf(kRequestID, &second_), notFound);
  EXPECT_EQ(exchange(post(kCancelPath, Json{{"requestId", kRequestID}}, "tv-2"), &second_), notFound);

  // Leaves 0.5 ms of the 60,000 ms window, the last moment at which the invitation is still alive.
  clock.advance(59'999'500us);
  EXPECT_EQ(statusOf(kRequestID), statusReply("pending", 1));  // 0.5 ms rounds away from zero
  // Exactly 60,000 ms after the invitation it counts as expired: the end of the window is not part
  // of it. The remaining time then stays at 0 and does not turn negative.
  clock.advance(500us);
  EXPECT_EQ(statusOf(kRequestID), statusReply("expired", 0));
  clock.advance(5s);
  EXPECT_EQ(statusOf(kRequestID), statusReply("expired", 0));
  // Expiry reaches the owner as a cancel, and once only, although the status was asked for twice
  // after the window had ended.
  const std::vector<std::string> expected{std::string("invite:") + kRequestID, std::string("cancel:") + kRequestID};
  EXPECT_EQ(log_->events(), expected);

  // Cancelling an expired invitation is answered as a success, yet the state stays "expired" and
  // the owner gets no second cancel.
  EXPECT_EQ(exchange(post(kCancelPath, Json{{"requestId", kRequestID}})),
            (Reply{200, Json{{"requestId", kRequestID}, {"status", "cancelled"}}}));
  EXPECT_EQ(Access::status(*service_), "expired");
  EXPECT_EQ(log_->events(), expected);
}

TEST_F(HostInviteHttp, CancelEndsOnlyALiveInvitation) {
  start();
  const Reply cancelled{200, Json{{"requestId", kRequestID}, {"status", "cancelled"}}};
  ASSERT_EQ(exchange(post(kInvitePath, invitationBody())).status, 202);
  EXPECT_EQ(exchange(post(kCancelPath, Json{{"requestId", kRequestID}})), cancelled);
  EXPECT_EQ(Access::status(*service_), "cancelled");

  // A finished invitation holds nothing: the next one replaces it, and once
  // it streams a cancel changes nothing.
  ASSERT_EQ(exchange(post(kInvitePath, invitationBody())).status, 202);
  // The steps go in this order, from approved through starting to streaming. The && stops at the
  // first one refused, so the assertion fails there.
  ASSERT_TRUE(service_->approve(kRequestID) && service_->markStarting(kRequestID) &&
              service_->markStreaming(kRequestID));
  // The reply says "cancelled" even though the stream goes on; the state and the events below show
  // that nothing was ended.
  EXPECT_EQ(exchange(post(kCancelPath, Json{{"requestId", kRequestID}})), cancelled);
  EXPECT_EQ(Access::status(*service_), "streaming");
  const std::string invite = std::string("invite:") + kRequestID;
  // The second invitation has no cancel event, which shows that the owner was not told to stop the
  // stream.
  EXPECT_EQ(log_->events(), (std::vector<std::string>{invite, std::string("cancel:") + kRequestID, invite}));
}

TEST_F(HostInviteHttp, LiveInvitationOrBusyMarkMakesTheHostBusy) {
  platform::ScopedTestClock clock;
  start();
  const std::string otherID = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  // The id is tv-2 in the header as well as in the body, since an invitation whose receiverId
  // differs from the sender's identity is refused with 422.
  const std::string otherInvitation = post(kInvitePath, with(invitationBody(otherID), "receiverId", "tv-2"), "tv-2");

  ASSERT_EQ(exchange(post(kInvitePath, invitationBody())).status, 202);
  // One second of the first window is left, so the host is still taken and names the receiver that
  // holds it.
  clock.advance(59s);
  EXPECT_EQ(exchange(otherInvitation, &second_),
            (Reply{409, Json{{"status", "busy"}, {"activeReceiver", "Ruang Tamu"}}}));
  EXPECT_EQ(Access::status(*service_), "pending");

  // Completes the 60 s. The first invitation no longer holds the host, the second takes its place,
  // and the first id is unknown from then on.
  clock.advance(1s);
  EXPECT_EQ(exchange(otherInvitation, &second_), (Reply{202, Json{{"status", "accepted"}}}));
  EXPECT_EQ(exchange(post(kStatusPath, Json{{"requestId", kRequestID}})).status, 404);

  // Frees the host of its invitation first, so the refusal that follows can come only from the
  // busy mark. With no receiver to name, the host then gives its own name as the active one.
  service_->cancel(otherID);
  service_->setBusy(true);
  EXPECT_EQ(exchange(post(kInvitePath, invitationBody())),
            (Reply{409, Json{{"status", "busy"}, {"activeReceiver", test::kHostName}}}));
  EXPECT_EQ(Access::status(*service_), "cancelled");
  // The first invitation leaves no cancel event here: it ran out and was replaced by the next one
  // without its status having been asked for in between.
  EXPECT_EQ(log_->events(), (std::vector<std::string>{std::string("invite:") + kRequestID, "invite:" + otherID,
                                                      "cancel:" + otherID}));
}

TEST_F(HostInviteHttp, OfTwoSimultaneousInvitationsOneIsAccepted) {
  start();
  const std::string otherID = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  for (int round = 0; round < 5; ++round) {
    Reply first;
    Reply second;
    // Holds both threads until the two of them are ready, so that their requests overlap as far as
    // possible instead of running one after the other.
    std::latch ready(2);
    std::thread a([&] {
      ready.arrive_and_wait();
      first = exchange(post(kInvitePath, invitationBody()));
    });
    std::thread b([&] {
      ready.arrive_and_wait();
      second = exchange(post(kInvitePath, with(invitationBody(otherID), "receiverId", "tv-2"), "tv-2"), &second_);
    });
    a.join();
    b.join();
    // A set ignores which thread won, but two equal statuses would shrink it to one element and
    // fail. So exactly one invitation was accepted and the other was refused as busy.
    ASSERT_EQ(std::set({first.status, second.status}), (std::set{202, 409})) << round;
    // Cancels the winner, whichever it was, or both requests of the next round would be refused.
    service_->cancel(first.status == 202 ? kRequestID : otherID);
  }
}

TEST_F(HostInviteHttp, CapabilitiesComeFromTheInjectedDocument) {
  std::mutex mutex;
  // Stays empty until the service asks for the document, which tells a missing call from a call
  // with unexpected values. The lock is needed because the service makes that call on a connection
  // thread.
  std::optional<std::tuple<bool, ZYLDeviceCodecProfile, std::optional<ZYLVideoEncoderCodec>>> seen;
  start([&](bool capture, const ZYLDeviceCodecProfile& profile, std::optional<ZYLVideoEncoderCodec> codec) {
    std::lock_guard lock(mutex);
    seen.emplace(capture, profile, codec);
    return Json{{"declared", true}};
  });
  ZYLDeviceCodecProfile offered;
  offered.width = 1280;
  offered.height = 720;
  offered.fps = 30;
  offered.lowLatency = true;
  // No codec is chosen here, and the function must receive exactly that, an empty optional, along
  // with the unchanged profile.
  service_->updateVideo(offered, std::nullopt);
  // The request must carry a JSON object, but its content does not matter; the reply is the
  // injected document as it stands.
  EXPECT_EQ(exchange(post(kCapabilitiesPath, Json{{"ignored", 1}})), (Reply{200, Json{{"declared", true}}}));
  std::lock_guard lock(mutex);
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, std::make_tuple(true, offered, std::optional<ZYLVideoEncoderCodec>()));
}

// The bytes of one request, read as the TLS connection reads them.
class ScriptedConnection final : public ZYLHTTPConnection {
 public:
  explicit ScriptedConnection(std::string bytes) : bytes_(std::move(bytes)) {}

  // Ignores the length limit and the timeout. A script without a further line end throws, just as
  // a peer that hangs up in the middle of a line would.
  platform::Bytes receiveLine(std::int64_t, Duration) override {
    const auto end = bytes_.find('\n', offset_);
    if (end == std::string::npos) throw ZYLSecureTransportError::disconnected();
    std::string line = bytes_.substr(offset_, end - offset_);
    offset_ = end + 1;
    // Lines are handed on without their ending, so "A: b" followed by CRLF comes back as "A: b"
    // and the blank line after the headers as no bytes at all.
    if (line.ends_with('\r')) line.pop_back();
    return platform::Bytes(line.begin(), line.end());
  }
  platform::Bytes receiveExactly(std::int64_t count, Duration) override {
    const auto size = static_cast<std::size_t>(count);
    // All or nothing: when fewer bytes are left than asked for, it throws and the position does
    // not move.
    if (bytes_.size() - offset_ < size) throw ZYLSecureTransportError::disconnected();
    const std::string part = bytes_.substr(offset_, size);
    offset_ += size;
    return platform::Bytes(part.begin(), part.end());
  }
  void send(platform::ByteView bytes) override { sent.append(bytes.begin(), bytes.end()); }
  const std::string& peerFingerprint() const override { return key_; }
  const std::string& remoteHost() const override { return host_; }
  const std::string& remoteEndpointAddress() const override { return host_; }

  // True once every scripted byte has been read, which is how a test can tell that the body was
  // taken in and not left on the connection.
  bool consumed() const { return offset_ == bytes_.size(); }
  std::string sent;

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
  std::string key_ = std::string(64, 'c');
  std::string host_ = "127.0.0.1";
};

TEST(HostInviteHttpReading, BodyIsReadBeforeTheMethodIsJudged) {
  test::TlsPeers peers;
  // The service is not started, because the test hands the request straight to handleHTTP() and
  // needs no listener.
  const auto service = test::makeHost(peers, 40000, std::make_shared<test::OwnerLog>());
  for (const char* method : {"GET", "post", "PUT"}) {
    const std::string body = R"({"requestId":"0f1e2d3c-4b5a-4697-8877-665544332211"})";
    const std::string firstLine = std::string(method) + " /v1/host-invite/status HTTP/1.1";
    // Starts at the headers: the request line is passed to handleHTTP() separately, as something
    // already read.
    ScriptedConnection connection(identityHeader() + "Content-Length: " + std::to_string(body.size()) +
                                  "\r\n\r\n" + body);
    service->handleHTTP(test::bytesOf(firstLine), connection);
    // The refusal would look the same with the body left unread; only the script's position shows
    // that it was read first.
    EXPECT_TRUE(connection.consumed()) << method;
    EXPECT_TRUE(connection.sent.starts_with("HTTP/1.1 404 Not Found\r\n")) << method;
    EXPECT_TRUE(connection.sent.ends_with("\r\n\r\n{\"error\":\"not_found\"}")) << method;
  }
}

// Restores the codec inventory publication a test replaced.
class DeclaredHostCapabilities : public ::testing::Test {
 protected:
  void TearDown() override { ZYLDeviceCodecCapabilities::publish(saved_); }

  // Sets the fields these tests vary and leaves the others of the result at their defaults.
  static ZYLDeviceCodecResult row(std::uint32_t codec, const char* operation, const char* support,
                                  ZYLDeviceCodecProfile profile) {
    ZYLDeviceCodecResult result;
    result.codec = codec;
    result.operation = operation;
    result.support = support;
    result.profile = profile;
    return result;
  }

  // Taken while the fixture is built, before the test body publishes anything. The inventory is
  // shared by the whole process, so a replaced one would otherwise leak into later tests.
  std::optional<ZYLDeviceCodecCapabilities::Snapshot> saved_ = ZYLDeviceCodecCapabilities::snapshot();
};

TEST_F(DeclaredHostCapabilities, WithoutInventoryNothingIsAvailable) {
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
  ZYLDeviceCodecProfile offered;
  offered.lowLatency = true;
  // Both codecs are still listed, marked as not available, so a reader of the document finds the
  // same two entries with or without an inventory.
  const Json unavailable = Json::array({Json{{"codec", "h264"}, {"available", false}, {"hdrAvailable", false}},
                                        Json{{"codec", "hevc"}, {"available", false}, {"hdrAvailable", false}}});
  // Without a published generation the document makes one up from the context and "|0", and the
  // list of profiles is empty rather than missing.
  EXPECT_EQ(declaredHostCapabilities(false, offered, std::nullopt),
            (Json{{"captureAvailable", false},
                  {"nativeIOSVersion", 1},
                  {"nativeIOSEncoderLowLatency", true},
                  {"codecInventoryGeneration", ZYLDeviceCodecCapabilities::context() + "|0"},
                  {"mediaProfiles", Json::array()},
                  {"encoders", unavailable}}));
}

TEST_F(DeclaredHostCapabilities, EncodeRowsOfTheOfferedProfileAndCodecCount) {
  ZYLDeviceCodecProfile offered;
  offered.width = 1920;
  offered.height = 1080;
  offered.fps = 60;
  offered.bitDepth = 8;
  offered.bitrate = 20'000'000;
  offered.lowLatency = true;
  // Size, frame rate and low latency are the same as offered, so its rows count, but it is
  // reported as a profile of its own.
  ZYLDeviceCodecProfile tenBit = offered;  // depth and rate do not decide a match
  tenBit.bitDepth = 10;
  tenBit.bitrate = 40'000'000;
  ZYLDeviceCodecProfile otherRate = offered;
  otherRate.fps = 30;
  // Four of the seven rows count. The decode row, the row with codec 4 and the one at 30 frames
  // per second must leave no trace in the document.
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{
      "gen-7",
      {row(2, "Encode", "Supported", offered), row(3, "Encode", "Unsupported", offered),
       row(2, "Encode", "Supported", offered), row(3, "Encode", "Supported", tenBit),
       row(2, "Decode", "Supported", offered), row(4, "Encode", "Supported", offered),
       row(2, "Encode", "Supported", otherRate)}});

  const Json any = declaredHostCapabilities(true, offered, std::nullopt);
  EXPECT_EQ(any["codecInventoryGeneration"], "gen-7");
  // Rows are grouped by profile in the order they were published. The repeated h264 row is kept
  // twice and the unsupported hevc row is listed as well, so the list shows what was measured
  // without condensing it.
  EXPECT_EQ(any["mediaProfiles"],
            Json::array({Json{{"profile", offered.json()},
                              {"encoders", Json::array({Json{{"codec", "h264"}, {"support", "Supported"}},
                                                        Json{{"codec", "hevc"}, {"support", "Unsupported"}},
                                                        Json{{"codec", "h264"}, {"support", "Supported"}}})}},
                         Json{{"profile", tenBit.json()},
                              {"encoders", Json::array({Json{{"codec", "hevc"}, {"support", "Supported"}}})}}}));
  EXPECT_EQ(any["encoders"][0]["available"], true);
  // The offered 8-bit profile has hevc as unsupported, but the 10-bit row supports it, and one
  // supported row that counts is enough.
  EXPECT_EQ(any["encoders"][1]["available"], true);

  // Choosing h264 drops the hevc rows before the grouping. The 10-bit profile had no other row and
  // disappears with them, while the offered one keeps its two h264 rows.
  const Json h264 = declaredHostCapabilities(true, offered, ZYLVideoEncoderCodec::h264);
  ASSERT_EQ(h264["mediaProfiles"].size(), 1u);
  EXPECT_EQ(h264["mediaProfiles"][0]["encoders"].size(), 2u);
  // Not available although a supported hevc row exists in the inventory, because the chosen codec
  // rules it out.
  EXPECT_EQ(h264["encoders"][1], (Json{{"codec", "hevc"}, {"available", false}, {"hdrAvailable", false}}));
}

// This project's invitation client, paired through the host's code pairing,
// against the service whose owner answers as each row says.
TEST(HostInviteHttpClient, InvitationsEndAsTheOwnerDecides) {
  platform::ScopedTestClock clock;
  test::TlsPeers peers;
  const std::uint16_t controlPort = test::freeControlPort();
  const auto log = std::make_shared<test::OwnerLog>();
  // The log's callback reaches the service through a weak pointer, so the callback does not keep
  // the service alive. It is filled in once the service exists.
  std::weak_ptr<ZYLHostInvitationService> weak;
  std::function<void(ZYLHostInvitationService&, const std::string&)> owner;
  log->then = [&](const std::string& event) {
    const auto service = weak.lock();
    // Acts on invite events alone; "invite:" has seven characters, and what follows is the request
    // id. The row for the busy host has no owner function, hence the check before the call.
    if (service && owner && event.starts_with("invite:")) owner(*service, event.substr(7));
  };
  const auto service = test::makeHost(peers, controlPort, log);
  weak = service;
  service->start();
  {
    // Pairing has to come first, since the service answers invitations only from a device it
    // trusts. The connection ends with this block, before the first invitation is sent.
    const auto connection =
        ZYLSecureConnection::connect("127.0.0.1", static_cast<std::uint16_t>(controlPort + 1), peers.client,
                                     peers.clientStore, ZYLPeerTrustPolicy::pairing(test::kHostID), 10s);
    ZYLDevicePairing::request(*connection, peers.client, *peers.clientStore, test::kHostName, test::kHostID,
                              kReceiverID, "Ruang Tamu", "ABCD");
  }
  ZYLDiscoveredHost host;
  host.id = test::kHostID;
  host.name = test::kHostName;
  host.address = "127.0.0.1";
  host.controlPort = controlPort;
  host.mode = "invite";

  struct Case {
    const char* name;
    std::function<void(ZYLHostInvitationService&, const std::string&)> owner;
    bool busy;
    ZYLStartCastResult result;
    std::vector<std::string> events;  // without the request id
  };
  const std::vector<Case> cases{
      {"approved, started and streaming",
       [](ZYLHostInvitationService& s, const std::string& id) {
         // The owner goes through all three steps within the callback for the invite. The
         // invitation is left streaming, which does not hold the host, so the next row can still
         // be accepted.
         EXPECT_TRUE(s.approve(id) && s.markStarting(id) && s.markStreaming(id));
       },
       false, ZYLStartCastResult::accepted(), {"invite"}},
      {"cancelled by the owner", [](ZYLHostInvitationService& s, const std::string& id) { s.cancel(id); }, false,
       ZYLStartCastResult::cancelled(), {"invite", "cancel"}},
      // The host's window starts a second before the client's, so the host
      // answers "expired" before the client gives up on its own.
      {"no answer for 60 s", [&](ZYLHostInvitationService&, const std::string&) { clock.advance(1s); }, false,
       ZYLStartCastResult::unavailable("The Android Host invitation expired."), {"invite", "cancel"}},
      {"host marked busy", nullptr, true, ZYLStartCastResult::busy(test::kHostName), {}},
  };
  for (const auto& c : cases) {
    owner = c.owner;
    // Set for each row, which also clears the mark again for a row that does not want it.
    service->setBusy(c.busy);
    // The log grows over all rows, so the position before the call marks where the events of this
    // row begin.
    const std::size_t before = log->events().size();
    const auto result = ZYLControlClient::requestHostInvitation(
        host, kReceiverID, "Ruang Tamu", 1920, 1080, 60, peers.client, peers.clientStore,
        [](const ZYLHostInviteRecommendation&, std::stop_token) { return false; });
    EXPECT_EQ(result, c.result) << c.name;
    const auto all = log->events();
    std::vector<std::string> events;
    // The request id is cut off at the colon, because the client picks a new one that the table
    // cannot know: "cancel:" and an id become "cancel".
    for (std::size_t i = before; i < all.size(); ++i) events.push_back(all[i].substr(0, all[i].find(':')));
    EXPECT_EQ(events, c.events) << c.name;
  }
  // Stops the service while the variables used by the log's callback still exist.
  service->stop();
}

}  // namespace
}  // namespace zyl::core
