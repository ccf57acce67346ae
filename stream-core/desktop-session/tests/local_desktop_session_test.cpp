/*
 * Checks who may create a local desktop session, what its identifiers look like, and when its
 * permission, offered stream and media readiness end. Each test works on a fresh pair from the
 * fixture, which supplies the host, the trust record, the player and the client store. The larger
 * tests are tables: a case makes one change to valid input and names the error it must give. Where
 * a state cannot be reached by plain calls, a testing helper writes it into the session.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stop_token>
#include <vector>

#include "platform/main_task.hpp"
#include "platform/notification_center.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"

namespace {

using namespace zyl::core;
using Testing = ZYLLocalDesktopSessionTesting;

// Each refusal stands for one exact error value, so a case that fails for a different reason than
// its rule cannot pass.
enum class Outcome { created, stale, invalidRequest };

// Gives the outcome as text so that a failed comparison prints readable words instead of enum
// numbers.
const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::created:
      return "created";
    case Outcome::stale:
      return "staleAuthorization";
    case Outcome::invalidRequest:
      return "invalidRequest";
  }
  return "?";
}

class LocalDesktopSession : public ::testing::Test {
 protected:
  zyl::test::LocalDesktopPair pair;
};

// What create() makes of the pair after one change to its arguments.
struct Arguments {
  ZYLDiscoveredHost host;
  ZYLLocalTrustRecord record;
  std::string localID = "player-1";
  std::string localName = "Player";
  std::shared_ptr<ZYLLocalIncomingStream> incoming;
};

// Folds the result of create() into one value. The returned session is not kept, so it is already
// released when the next case runs.
Outcome outcomeOf(zyl::test::LocalDesktopPair& pair, const Arguments& a) {
  try {
    ZYLLocalDesktopSession::create(a.host, a.record, a.localID, a.localName, pair.player, pair.peers.clientStore,
                                   std::nullopt, a.incoming);
    return Outcome::created;
  } catch (const ZYLSecurityError& error) {
    if (error == ZYLSecurityError::staleAuthorization()) return Outcome::stale;
    // Another error of the same class is passed on and fails the test, because matching on the
    // class alone would hide a wrong reason.
    throw;
  } catch (const ZYLControlError& error) {
    if (error == ZYLControlError::invalidRequest()) return Outcome::invalidRequest;
    throw;
  }
}

TEST_F(LocalDesktopSession, CreationRefusesEachRuleWithItsError) {
  struct Case {
    const char* name;
    std::function<void(Arguments&)> change;
    Outcome outcome;
  };
  // The lambdas below capture this reference so that they can ask the fixture for an offered
  // stream when their case runs, not when the table is built.
  auto& p = pair;
  const std::vector<Case> cases = {
      {"as paired", [](Arguments&) {}, Outcome::created},
      {"offered stream of this pair", [&p](Arguments& a) { a.incoming = p.incoming(); }, Outcome::created},
      {"each host system",
       [](Arguments& a) { a.host.operatingSystem = "windows"; }, Outcome::created},
      {"largest id and name",
       [](Arguments& a) {
         // These are the upper bounds, 128 bytes for the id and 120 for the name. The cases with
         // 129 and 121 bytes further down show that one byte more is refused.
         a.localID = std::string(128, 'i');
         a.localName = std::string(120, 'n');
       },
       Outcome::created},
      {"offered stream no longer current",
       [&p](Arguments& a) {
         // The stream is closed before create() sees it. The arguments still hold the object, so
         // it is its state that gets refused, not its absence.
         a.incoming = p.incoming();
         a.incoming->close();
       },
       Outcome::stale},
      {"offered stream of another host",
       [&p](Arguments& a) {
         // The stream is taken from the unchanged pair and then the copied host is renamed, so the
         // two disagree in the name alone.
         a.incoming = p.incoming();
         a.host.name = "Other desk";
       },
       Outcome::stale},
      {"offered stream of another pair revision",
       [&p](Arguments& a) {
         // Here the host still matches and the record's revision does not, which shows that a
         // stream is tied to one state of the pairing as well as to a host.
         a.incoming = p.incoming();
         a.record.revision = std::string(32, '3');
       },
       Outcome::stale},
      {"record of another host", [](Arguments& a) { a.record.id = "host-8"; }, Outcome::invalidRequest},
      {"host-side record", [](Arguments& a) { a.record.localRole = ZYLLocalRole::host; }, Outcome::invalidRequest},
      {"revoked record", [](Arguments& a) { a.record.revoked = true; }, Outcome::invalidRequest},
      {"no remote revision", [](Arguments& a) { a.record.remoteRevision.clear(); }, Outcome::invalidRequest},
      {"host system ios", [](Arguments& a) { a.host.operatingSystem = "ios"; }, Outcome::invalidRequest},
      {"host address a name", [](Arguments& a) { a.host.address = "desk.local"; }, Outcome::invalidRequest},
      {"host address IPv6", [](Arguments& a) { a.host.address = "::1"; }, Outcome::invalidRequest},
      {"host address three parts", [](Arguments& a) { a.host.address = "10.0.1"; }, Outcome::invalidRequest},
      {"empty local id", [](Arguments& a) { a.localID.clear(); }, Outcome::invalidRequest},
      {"local id of 129 bytes", [](Arguments& a) { a.localID = std::string(129, 'i'); }, Outcome::invalidRequest},
      {"local id with a control byte", [](Arguments& a) { a.localID = "player\n1"; }, Outcome::invalidRequest},
      {"empty local name", [](Arguments& a) { a.localName.clear(); }, Outcome::invalidRequest},
      {"local name of 121 bytes", [](Arguments& a) { a.localName = std::string(121, 'n'); }, Outcome::invalidRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Arguments are built anew from the pair for every case, so a change made by one row cannot
    // reach the next.
    Arguments arguments;
    arguments.host = pair.host;
    arguments.record = pair.record;
    c.change(arguments);
    EXPECT_STREQ(nameOf(outcomeOf(pair, arguments)), nameOf(c.outcome));
  }
}

// A stream that survives a refused creation must not be ended later by a trust change. The second
// half is the control: the same notification does end the stream of a session that was created, so
// the first half does not pass merely because the post reaches nobody.
TEST_F(LocalDesktopSession, AFailedCreationLeavesNoObserverBehind) {
  const auto post = [&] {
    // The notification names the service of this pair's store, which ties it to the records this
    // session depends on.
    zyl::platform::NotificationCenter::defaultCenter().post(std::string(ZYLTrustStore::willChange),
                                                            {{"service", pair.store().service()}});
  };
  const auto refused = pair.incoming();
  auto otherHost = pair.host;
  // One differing port is enough to make the host disagree with the offered stream, so creation
  // fails with a security error after a stream was already handed in.
  otherHost.controlPort = 1;
  EXPECT_THROW(ZYLLocalDesktopSession::create(otherHost, pair.record, "player-1", "Player", pair.player,
                                              pair.peers.clientStore, std::nullopt, refused),
               ZYLSecurityError);
  post();
  EXPECT_TRUE(refused->isCurrent());

  const auto accepted = pair.incoming();
  // The session is held in a variable through the post, so what ends the permission is the
  // notification and not the session's release.
  const auto session = pair.session(accepted);
  post();
  EXPECT_FALSE(accepted->isCurrent());
  EXPECT_FALSE(session->permission()->permits());
}

TEST_F(LocalDesktopSession, IdentifiersOfASessionAndOfAnOfferedOne) {
  const auto first = pair.session();
  const auto second = pair.session();
  // This is the form of a random UUID in lower case: the third group starts with the version digit
  // 4 and the fourth with 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first->generation(), uuid)) << first->generation();
  EXPECT_TRUE(std::regex_match(first->clientID(), std::regex("[0-9a-f]{32}"))) << first->clientID();
  EXPECT_NE(first->generation(), second->generation());
  EXPECT_NE(first->clientID(), second->clientID());
  std::string upper = first->generation();
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Without an offered stream the connection id is the generation in upper case. With one, as at
  // the end of this test, the stream's own id is used instead.
  EXPECT_EQ(first->connectionID(), upper);
  EXPECT_EQ(first->localKey(), pair.peers.client.fingerprint());
  EXPECT_EQ(first->smartCodecMask(), 0);

  const auto offered = pair.incoming();
  EXPECT_EQ(pair.session(offered)->connectionID(), offered->id());
}

TEST_F(LocalDesktopSession, FenceClosesThePermissionAndTheOfferedStream) {
  const auto offered = pair.incoming();
  const auto session = pair.session(offered);
  // Asserted first, so that the closed permission below is known to be the effect of fence() and
  // not its state from the start.
  ASSERT_TRUE(session->permission()->permits());
  session->fence();
  EXPECT_FALSE(session->permission()->permits());
  EXPECT_FALSE(offered->isCurrent());
}

// `run` throws exactly `expected`.
template <typename E, typename Run>
void expectRefused(const E& expected, Run run) {
  // A run that throws nothing is reported by ADD_FAILURE. An exception of another type is not
  // caught here and fails the calling test.
  try {
    run();
    ADD_FAILURE() << "not refused";
  } catch (const E& error) {
    EXPECT_EQ(error, expected);
  }
}

// Builds a lease as the host would describe it. The session id, generation, token and audio grant
// are filled for "approved" alone, so a pending lease has nothing to start media with.
ZYLLocalDesktopLease leaseWithStatus(const std::string& status) {
  ZYLLocalDesktopLease lease;
  lease.status = status;
  lease.requestID = std::string(32, '1');
  lease.port = 48300;
  if (status == "approved") {
    lease.sessionID = std::string(32, '2');
    lease.generation = std::string(32, '3');
    lease.token = 77;
    lease.audio = true;
  }
  return lease;
}

// The refusals have an order worth keeping: a stop request and a lost permission are tried with an
// approved lease in place, so neither can be mistaken for a missing lease.
TEST_F(LocalDesktopSession, MarkMediaReadyNeedsPermissionAndAnApprovedLease) {
  enum class Expect { cancelled, stale, invalidResponse, ready };
  struct Case {
    const char* name;
    std::function<void(ZYLLocalDesktopSession&, std::stop_source&)> setUp;
    Expect expect;
  };
  const std::vector<Case> cases = {
      {"cancelled",
       [](ZYLLocalDesktopSession& s, std::stop_source& stop) {
         Testing::setLease(s, leaseWithStatus("approved"));
         stop.request_stop();
       },
       Expect::cancelled},
      {"closing",
       [](ZYLLocalDesktopSession& s, std::stop_source&) {
         Testing::setLease(s, leaseWithStatus("approved"));
         Testing::setClosing(s);
       },
       Expect::stale},
      {"permission lost",
       [](ZYLLocalDesktopSession& s, std::stop_source&) {
         Testing::setLease(s, leaseWithStatus("approved"));
         s.fence();
       },
       Expect::stale},
      {"no lease", [](ZYLLocalDesktopSession&, std::stop_source&) {}, Expect::invalidResponse},
      {"pending lease",
       [](ZYLLocalDesktopSession& s, std::stop_source&) { Testing::setLease(s, leaseWithStatus("pending")); },
       Expect::invalidResponse},
      {"approved lease",
       [](ZYLLocalDesktopSession& s, std::stop_source&) { Testing::setLease(s, leaseWithStatus("approved")); },
       Expect::ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing and fencing change a session for good, so each case gets its own.
    const auto session = pair.session();
    std::stop_source stop;
    c.setUp(*session, stop);
    switch (c.expect) {
      case Expect::cancelled:
        // Cancellation has its own exception type, so a caller can tell its own stop request from
        // a refusal.
        EXPECT_THROW(session->markMediaReady(stop.get_token()), zyl::platform::CancellationError);
        break;
      case Expect::stale:
        expectRefused(ZYLSecurityError::staleAuthorization(), [&] { session->markMediaReady(stop.get_token()); });
        break;
      case Expect::invalidResponse:
        expectRefused(ZYLControlError::invalidResponse(), [&] { session->markMediaReady(stop.get_token()); });
        break;
      case Expect::ready:
        EXPECT_NO_THROW(session->markMediaReady(stop.get_token()));
        break;
    }
    // Checked after refusals too: a call that throws must leave the session not ready.
    EXPECT_EQ(session->mediaReady(), c.expect == Expect::ready);
  }
}

TEST_F(LocalDesktopSession, UnlockedSessionOnlyAfterAWindowsUnlock) {
  const auto session = pair.session();
  EXPECT_FALSE(session->unlockedSession().has_value());
  // The source text and the flag are the same here as in the later call that succeeds, so the
  // reason for the end alone decides whether an unlocked session is reported.
  Testing::setEnd(*session, ZYLLocalDesktopEnd::stopped, "{\"id\":\"default\"}", true);
  EXPECT_FALSE(session->unlockedSession().has_value());
  Testing::setEnd(*session, ZYLLocalDesktopEnd::windowsUnlocked, "{\"id\":\"default\"}", true);
  const auto unlocked = session->unlockedSession();
  ASSERT_TRUE(unlocked.has_value());
  EXPECT_EQ(unlocked->first, "{\"id\":\"default\"}");
  EXPECT_TRUE(unlocked->second);
}

TEST_F(LocalDesktopSession, DesktopReplyStartsEveryDocument) {
  // The caller's "product" is replaced while its "command" is kept, so the fixed members win over
  // whatever a caller passes in.
  const auto document = ZYLLocalDesktopSession::desktopReply({{"command", "sessionStatus"}, {"product", "forged"}});
  EXPECT_EQ(document, zyl::platform::Json({{"command", "sessionStatus"},
                                           {"product", "ZYL Stream Receiver"},
                                           {"protocolVersion", 3},
                                           {"desktopVersion", 3}}));
  EXPECT_EQ(ZYLLocalDesktopSession::desktopReply().size(), 3u);
  // Members can be merged into an object but not into an array, which is refused instead of being
  // dropped.
  EXPECT_THROW(ZYLLocalDesktopSession::desktopReply(zyl::platform::Json::array()), ZYLControlError);
}

TEST_F(LocalDesktopSession, PartsNeedAPermissionAndADial) {
  ZYLLocalDesktopSession::Parts parts;
  parts.host = pair.host;
  // This dial yields no connection, yet creation succeeds once a permission is set: create() needs
  // the function to exist but does not need a working connection.
  parts.dial = [](ZYLLocalDesktopSession::Duration, std::stop_token) -> std::shared_ptr<ZYLSecureConnection> {
    return nullptr;
  };
  EXPECT_THROW(ZYLLocalDesktopSession::create(parts), ZYLControlError);
  parts.permission = ZYLLocalDesktopPairPermission::create(pair.peers.clientStore, pair.record);
  parts.smartCodecMask = [] { return std::uint16_t{0x108}; };
  const auto session = ZYLLocalDesktopSession::create(parts);
  EXPECT_EQ(session->smartCodecMask(), 0x108);
  // The same parts were accepted a moment ago, so the missing dial is the one cause of this
  // refusal.
  parts.dial = nullptr;
  EXPECT_THROW(ZYLLocalDesktopSession::create(parts), ZYLControlError);
}

}  // namespace
