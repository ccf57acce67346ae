// Local invitations: a receiver paired with this host invites it, asks for
// the status and cancels, over mutual TLS and through localInvite() directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "stream-core/device-services/tests/host_invitation_support.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Access = ZYLHostInvitationServiceTestAccess;

// One id serves as the key of the stored pair, the envelope's sender and the payload's receiverId.
// The host compares them: the "another receiver id" row changes only the payload's copy and is
// refused.
constexpr const char* kReceiverID = "tv-ruang-tamu";
// Goes out as streamIntent and comes back as the payload's requestId and as the suffix of the
// logged events. It has to be 32 lower-case hex digits, since the refusal rows with 31 digits or
// upper case are turned away.
constexpr const char* kIntent = "0123456789abcdef0123456789abcdef";
constexpr const char* kNonce = "00112233445566778899aabbccddeeff";

// The inner payload of each command, as a receiver sends it.
Json innerPayload(const std::string& command, const std::string& nonce = kNonce) {
  // The keys shared by the three commands. The host takes no others: an added key is refused, so a
  // new field here has to be one the host knows for that command.
  Json payload{{"command", command},    {"receiverId", kReceiverID}, {"product", "ZYL Stream Receiver"},
               {"protocolVersion", 3},  {"desktopVersion", 3},       {"nonce", nonce}};
  // Only an invitation carries a size, a rate and the first flag. A status with "first" in it is
  // refused, even when the flag is false.
  if (command == "hostInvite") {
    payload["receiverName"] = "Ruang Tamu";
    payload["width"] = 1920;
    payload["height"] = 1080;
    payload["fps"] = 60;
    payload["first"] = false;
  }
  return payload;
}

// Runs a real host in the test process, with separate key and trust stores for host and receiver.
// Requests reach it either through send(), over mutual TLS, or through invite(), which calls the
// service directly and so can choose the address. Both need a stored pair first, because
// envelope() reads it.
class LocalHostInvitation : public ::testing::Test {
 public:
  // Answers each pairing review with yes at once, so the tests that pair through a request never
  // wait for a user.
  void SetUp() override { log_->review = [](const ZYLLocalPairingReview& review) { review.decide(true); }; }
  void TearDown() override {
    // The pointer is null if a test ends before startService(). BusyTable has already stopped its
    // last service, so stop() is called on that one a second time.
    if (service_) service_->stop();
  }

  // May be called again in one test, as BusyTable does for each row. The new service takes the
  // same port, so the old one has to be stopped beforehand.
  void startService(bool captureAvailable = true) {
    service_ = test::makeHost(peers_, controlPort_, log_, "ABCD", captureAvailable);
    service_->start();
  }
  // TLS is reached one port above the control port, so control port 47000 would give 47001.
  std::uint16_t tlsPort() const { return static_cast<std::uint16_t>(controlPort_ + 1); }

  // A pair record written straight into the host's store.
  void storePair() {
    // Skips the pairing exchange and writes only the host's side. The receiver's own store stays
    // empty, which send() tolerates.
    test::storeLocalHostPair(*peers_.serverStore, kReceiverID, peers_.client.fingerprint(), "Ruang Tamu");
  }
  ZYLLocalTrustRecord hostRecord(const std::string& id = kReceiverID) {
    // value() throws when no such pair is stored, so a test that builds an envelope too early
    // fails here instead of sending a request without a pair.
    return peers_.serverStore->localRecord(id, ZYLLocalRole::host).value();
  }

  // A "desktop" envelope of the pair the host keeps of `id`.
  Json envelope(const Json& payload, const std::string& intent = kIntent, const std::string& id = kReceiverID) {
    // Read again on each call, so pairId and revision match what the host holds at that moment.
    // The host refuses a revision that differs.
    const ZYLLocalTrustRecord record = hostRecord(id);
    Json request = ZYLLocalPairing::envelope("desktop", id, ZYLLocalRole::player, test::kHostID,
                                             peers_.server.fingerprint());
    // The envelope has a requestId and nonce of its own, apart from this intent and the nonce
    // inside the payload. The reply echoes both sets, each at its own level.
    request["streamIntent"] = intent;
    request["pairId"] = record.pairID;
    request["revision"] = record.revision;
    // The default value grants no mouse; switching the mouse on gets the invitation refused.
    request["inputDevices"] = ZYLLocalInputDevices{}.json();
    request["payload"] = payload;
    return request;
  }
  // The status of a direct call from the paired receiver's key on loopback.
  std::string invite(const Json& request, const std::string& address = "127.0.0.1") {
    // A refusal leaves localInvite() as an exception, while over TLS the same refusal is seen as a
    // connection closed without a reply.
    const Json reply = ZYLLocalWire::object(service_->localInvite(request, peers_.client.fingerprint(), address),
                                            ZYLLocalWire::kMaximumLine);
    return reply.at("payload").at("status").get<std::string>();
  }

  // One line over mutual TLS; nothing when the host closes without a reply.
  std::optional<Json> send(const Json& request) {
    // Opened outside the try block, so a failed connection or handshake fails the test and can't
    // pass for a refusal.
    const auto connection = ZYLSecureConnection::connect("127.0.0.1", tlsPort(), peers_.client, peers_.clientStore,
                                                         ZYLPeerTrustPolicy::pairing(""), 10s);
    connection->send(platform::asBytes(ZYLLocalWire::line(request, ZYLLocalWire::kMaximumLine)));
    try {
      const platform::Bytes line = connection->receiveLine(ZYLLocalWire::kMaximumLine, 4s);
      return ZYLLocalWire::object(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()),
                                  ZYLLocalWire::kMaximumLine);
    } catch (const ZYLSecureTransportError& error) {
      // Only a disconnect counts as "no reply". Any other transport error is rethrown.
      if (error.kind() != ZYLSecureTransportError::Case::disconnected) throw;
      return std::nullopt;
    }
  }
  std::optional<std::string> sendStatus(const Json& request) {
    const auto reply = send(request);
    if (!reply) return std::nullopt;
    return reply->at("payload").at("status").get<std::string>();
  }

  // The receiver pairs with the host through the local pairing requester; the host user accepts.
  void pairByRequest() {
    // Returns once the exchange is done, with the pair in both stores, unlike storePair().
    ZYLLocalPairing::pair("127.0.0.1", tlsPort(), test::kHostID, test::kHostName, "linux", kReceiverID,
                          "Ruang Tamu", ZYLLocalRole::player, peers_.client, peers_.clientStore);
  }

  test::TlsPeers peers_;
  std::uint16_t controlPort_ = test::freeControlPort();
  std::shared_ptr<test::OwnerLog> log_ = std::make_shared<test::OwnerLog>();
  // Declared last and therefore destroyed first, while the stores and the log are still alive.
  std::shared_ptr<ZYLHostInvitationService> service_;
};

TEST_F(LocalHostInvitation, PairedReceiverInvitesRepeatsAndCancelsOverTls) {
  startService();
  pairByRequest();
  // Both sides keep the same pair.
  const auto receiverSide = peers_.clientStore->localRecord(test::kHostID, ZYLLocalRole::player);
  ASSERT_TRUE(receiverSide);
  EXPECT_EQ(receiverSide->pairID, hostRecord().pairID);
  // Pairing may log events too. The later checks append to this snapshot and compare the whole
  // log, so an unexpected event anywhere fails them.
  const std::vector<std::string> paired = log_->events();

  const Json invitation = envelope(innerPayload("hostInvite"));
  const auto reply = send(invitation);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("targetPlatform"), "linux");
  EXPECT_EQ(reply->at("state"), "authorized");
  EXPECT_EQ(reply->at("initiatorKey"), peers_.client.fingerprint());
  EXPECT_EQ(reply->at("inputDevices"), ZYLLocalInputDevices{}.json());
  // The reply keeps the request's direction: initiator and target are copied over, not swapped.
  for (const char* copied : {"product", "version", "requestId", "nonce", "initiatorId", "targetId", "targetKey",
                             "targetRole"})
    EXPECT_EQ(reply->at(copied), invitation.at(copied)) << copied;
  EXPECT_FALSE(reply->contains("initiatorRole"));
  // Compared as a whole object, so an extra key in the reply fails as well. requestId here is the
  // stream intent, not the envelope's requestId.
  EXPECT_EQ(reply->at("payload"), (Json{{"product", "ZYL Stream Host"},
                                        {"protocolVersion", 3},
                                        {"desktopVersion", 3},
                                        {"requestId", kIntent},
                                        {"nonce", kNonce},
                                        {"status", "approved"}}));
  auto expected = paired;
  expected.push_back(std::string("invite:") + kIntent);
  EXPECT_EQ(log_->events(), expected);

  // The same invitation again: the same status and no second announcement.
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInvite"))), "approved");
  EXPECT_EQ(log_->events(), expected);
  // The same id with another nonce or size is a conflict: no reply.
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInvite", "ffeeddccbbaa99887766554433221100"))), std::nullopt);
  Json smaller = innerPayload("hostInvite");
  smaller["width"] = 1280;
  smaller["height"] = 720;
  EXPECT_EQ(sendStatus(envelope(smaller)), std::nullopt);
  // Still approved, so the two conflicting requests left the admitted invitation untouched.
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInviteStatus"))), "approved");

  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInviteCancel"))), "cancelled");
  // A cancel first dismisses the announcement and then reports the cancellation, in that order.
  expected.push_back(std::string("dismiss:") + kIntent);
  expected.push_back(std::string("cancel:") + kIntent);
  EXPECT_EQ(log_->events(), expected);
  EXPECT_EQ(Access::status(*service_), "cancelled");
  // Cancelling twice gives the same answer and logs nothing more.
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInviteCancel"))), "cancelled");
  EXPECT_EQ(log_->events(), expected);
}

TEST_F(LocalHostInvitation, FirstStreamNeedsTheHostUsersAcceptance) {
  startService();
  // An unpaired android player asks for a first stream; the host user accepts, which pairs them.
  Json request =
      ZYLLocalPairing::envelope("requestFirstStream", kReceiverID, ZYLLocalRole::player, test::kHostID, "");
  request["label"] = "Ruang Tamu";
  request["platform"] = "android";
  request["inputDevices"] = ZYLLocalInputDevices{}.json();
  const ZYLLocalPairing::RequestContext context{.address = "127.0.0.1",
                                                .port = tlsPort(),
                                                .identity = peers_.client,
                                                .store = peers_.clientStore,
                                                .localID = kReceiverID,
                                                .role = ZYLLocalRole::player,
                                                .requestedInputs = {},
                                                .firstStream = true,
                                                .incoming = nullptr};
  ASSERT_EQ(ZYLLocalPairing::exchange(request, std::nullopt, false, context).state, "pending");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // "pending" comes back before the pair is sure to be stored, so poll for it. If five seconds
  // pass without one, envelope() throws below and the test fails there.
  while (!peers_.serverStore->localRecord(kReceiverID, ZYLLocalRole::host) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);

  // The accepted request's id becomes the invitation's intent and its nonce the payload's nonce.
  // Both have to match: the right nonce under kIntent gets no reply, nor does the right id with
  // kNonce.
  const std::string requestId = request.at("requestId");
  const std::string consentNonce = request.at("nonce");
  Json first = innerPayload("hostInvite", consentNonce);
  first["first"] = true;
  // Without an accepted first-stream request under that id: no reply.
  EXPECT_EQ(sendStatus(envelope(first)), std::nullopt);
  Json otherNonce = innerPayload("hostInvite");
  otherNonce["first"] = true;
  EXPECT_EQ(sendStatus(envelope(otherNonce, requestId)), std::nullopt);
  EXPECT_EQ(sendStatus(envelope(first, requestId)), "approved");
  EXPECT_EQ(log_->events().back(), "invite:" + requestId);
}

// Each row changes one thing of an otherwise admitted invitation.
TEST_F(LocalHostInvitation, RefusalTable) {
  startService();
  storePair();
  // A row with an empty change alters only the address or the key.
  struct Row {
    const char* name;
    std::function<void(Json& envelope)> change;
    std::string address = "127.0.0.1";
    bool otherKey = false;
    bool admitted = false;
  };
  const auto inner = [](const char* key, Json value) {
    return [key, value](Json& request) { request["payload"][key] = value; };
  };
  // The admitted row has to stay last. It leaves an approved invitation in the service, and each
  // refused row expects that none is held.
  const std::vector<Row> rows{
      {"upper-case intent", [](Json& r) { r["streamIntent"] = "0123456789ABCDEF0123456789ABCDEF"; }},
      {"31-digit intent", [](Json& r) { r["streamIntent"] = "0123456789abcdef0123456789abcde"; }},
      {"IPv6 address", {}, "::1"},
      {"no address", {}, ""},
      {"mouse granted", [](Json& r) { r["inputDevices"]["mouse"] = true; }},
      {"extra payload key", inner("extra", 1)},
      {"first in a status",
       [](Json& r) {
         r["payload"] = innerPayload("hostInviteStatus");
         r["payload"]["first"] = false;
       }},
      {"width 3841", inner("width", 3841)},
      {"width 1279", inner("width", 1279)},
      {"height 2161", inner("height", 2161)},
      {"fps 121", inner("fps", 121)},
      {"fps 23", inner("fps", 23)},
      {"width as text", inner("width", "1920")},
      {"upper-case nonce", inner("nonce", "00112233445566778899AABBCCDDEEFF")},
      {"another key", {}, "127.0.0.1", true},
      {"revision changed", [](Json& r) { r["revision"] = "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"; }},
      {"another receiver id", inner("receiverId", "tv-lain")},
      {"desktop version 2", inner("desktopVersion", 2)},
      {"the host's key", [](Json& r) { r["targetKey"] = std::string(64, 'a'); }},
      {"largest size admitted",
       [](Json& r) {
         // The upper limits are inclusive: 3840 by 2160 at 120 passes, while 3841, 2161 and 121
         // are each refused above.
         r["payload"]["width"] = 3840;
         r["payload"]["height"] = 2160;
         r["payload"]["fps"] = 120;
       },
       "127.0.0.1", false, true},
  };
  for (const auto& row : rows) {
    Json request = envelope(innerPayload("hostInvite"));
    if (row.change) row.change(request);
    // The host's own fingerprint stands in for a well-formed key that isn't the paired one.
    const std::string key = row.otherKey ? peers_.server.fingerprint() : peers_.client.fingerprint();
    if (row.admitted) {
      const Json reply = ZYLLocalWire::object(service_->localInvite(request, key, row.address), 16384);
      EXPECT_EQ(reply["payload"]["status"], "approved") << row.name;
    } else {
      EXPECT_ANY_THROW(service_->localInvite(request, key, row.address)) << row.name;
      // A refusal must also leave no invitation behind, or it would affect the rows after it.
      EXPECT_EQ(Access::status(*service_), std::nullopt) << row.name;
    }
  }
}

TEST_F(LocalHostInvitation, NothingIsAnsweredWithoutCapture) {
  startService(false);
  storePair();
  for (const char* command : {"hostInvite", "hostInviteStatus", "hostInviteCancel"}) {
    // Hands the caught error out so that its kind can be checked. An exception of another type
    // escapes and fails the test.
    const auto error = [&]() -> std::optional<ZYLSecurityError> {
      try {
        invite(envelope(innerPayload(command)));
      } catch (const ZYLSecurityError& caught) {
        return caught;
      }
      return std::nullopt;
    }();
    ASSERT_TRUE(error) << command;
    EXPECT_EQ(error->kind(), ZYLSecurityError::Case::staleAuthorization) << command;
  }
}

TEST_F(LocalHostInvitation, BusyTable) {
  struct Row {
    const char* name;
    std::function<void(ZYLHostInvitationService&, LocalHostInvitation&)> before;
    std::string status;
  };
  // A streaming HTTP invitation doesn't block a local one, but a streaming local invitation does,
  // as do a pending HTTP one and the manual busy flag.
  const std::vector<Row> rows{
      {"live HTTP invitation",
       [](auto& service, auto&) { Access::store(service, test::invitation("http-1"), "pending"); }, "busy"},
      {"manually busy", [](auto& service, auto&) { service.setBusy(true); }, "busy"},
      {"HTTP invitation streaming",
       [](auto& service, auto&) { Access::store(service, test::invitation("http-1"), "streaming"); }, "approved"},
      {"local invitation streaming",
       [](auto& service, auto& fixture) {
         Access::store(service, test::invitation("local-1", fixture.hostRecord()), "streaming", kNonce);
       },
       "busy"},
      {"64 recent request ids",
       [](auto&, auto& fixture) {
         // Cancels sent ahead of any invitation each use up one remembered id. i + 1 gives ids
         // ending in 01 to 40 hex, 64 in all and none equal to kIntent, so the invitation that
         // follows would be the 65th.
         for (int i = 0; i < 64; ++i) {
           char intent[33];
           std::snprintf(intent, sizeof intent, "%032x", i + 1);
           EXPECT_EQ(fixture.invite(fixture.envelope(innerPayload("hostInviteCancel"), intent)), "cancelled");
         }
       },
       "busy"},
  };
  for (const auto& row : rows) {
    startService();
    storePair();
    row.before(*service_, *this);
    // The log is shared by all rows and the setup step may add to it, so count from here.
    const auto before = log_->events().size();
    EXPECT_EQ(invite(envelope(innerPayload("hostInvite"))), row.status) << row.name;
    const auto events = log_->events();
    const bool announced = events.size() == before + 1 && events.back() == std::string("invite:") + kIntent;
    EXPECT_EQ(announced, row.status == "approved") << row.name;
    service_->stop();
  }
}

TEST_F(LocalHostInvitation, ExpiresAfterItsWindow) {
  // Set up before the service starts, so the service runs on the test clock from the beginning. It
  // is gone again before TearDown() stops the service.
  platform::ScopedTestClock clock;
  startService();
  storePair();
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInvite"))), "approved");
  clock.advance(65s);
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInviteStatus"))), "expired");
  EXPECT_EQ(Access::status(*service_), "expired");
  const auto events = log_->events();
  // Expiry logs the same dismiss and cancel pair as a cancel by the receiver; only the status
  // differs.
  EXPECT_EQ(events, (std::vector<std::string>{std::string("invite:") + kIntent, std::string("dismiss:") + kIntent,
                                              std::string("cancel:") + kIntent}));
  // A status from another address is told "cancelled" and changes nothing.
  EXPECT_EQ(invite(envelope(innerPayload("hostInviteStatus")), "127.0.0.2"), "cancelled");
  EXPECT_EQ(Access::status(*service_), "expired");
}

TEST_F(LocalHostInvitation, EarlyCancelHoldsTheIdForItsLifetime) {
  platform::ScopedTestClock clock;
  startService();
  storePair();
  // No invitation exists yet, but the host remembers the id as cancelled, so an invitation that
  // arrives late is turned down.
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInviteCancel"))), "cancelled");
  clock.advance(179s);
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInvite"))), "cancelled");
  EXPECT_EQ(Access::status(*service_), std::nullopt);
  // 181 seconds after the cancel the id is free again. The attempt at 179 seconds didn't renew the
  // hold, or this one would be cancelled too.
  clock.advance(2s);
  EXPECT_EQ(sendStatus(envelope(innerPayload("hostInvite"))), "approved");
  EXPECT_EQ(log_->events(), std::vector<std::string>{std::string("invite:") + kIntent});
}

TEST_F(LocalHostInvitation, PairRevokedBeforeTheReplyLeavesTheInvitationAdmitted) {
  startService();
  storePair();
  // The hook runs when the invitation is announced, after its admission and before the reply.
  // Revoking the pair there makes the reply fail, yet the invitation stays approved.
  log_->then = [this](const std::string& event) {
    if (event.starts_with("invite:")) peers_.serverStore->revokeLocal(hostRecord());
  };
  const Json request = envelope(innerPayload("hostInvite"));
  EXPECT_THROW(invite(request), ZYLSecurityError);
  EXPECT_EQ(Access::status(*service_), "approved");
}

TEST_F(LocalHostInvitation, ConcurrentInvitesAdmitOne) {
  startService();
  storePair();
  // Two different ids, so neither request can be taken for a repeat of the other.
  const Json first = envelope(innerPayload("hostInvite"), "11111111111111111111111111111111");
  const Json second = envelope(innerPayload("hostInvite"), "22222222222222222222222222222222");
  auto a = std::async(std::launch::async, [&] { return sendStatus(first); });
  auto b = std::async(std::launch::async, [&] { return sendStatus(second); });
  std::vector<std::optional<std::string>> statuses{a.get(), b.get()};
  // Either request may win, so sort before comparing. A missing reply would sort to the front and
  // fail the check.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<std::optional<std::string>>{"approved", "busy"}));
  // The busy request must not be announced to the host user.
  EXPECT_EQ(log_->events().size(), 1u);
}

}  // namespace
}  // namespace zyl::core
