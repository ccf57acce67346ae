// The host invitation service's one invitation, on a test clock: the
// owner's transitions, finishing, stop(), the busy flag of the discovery
// reply, whether a local invitation may start, and the discovery reply
// builder itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/tests/host_invitation_support.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Access = ZYLHostInvitationServiceTestAccess;

// The accepted form of the probe; the refused datagrams further down mostly differ from it in one
// respect.
constexpr std::string_view kProbe = R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3})";
const std::string kID = "0123456789abcdef0123456789abcdef";

// Only the key and the epoch vary. The id "tv-1" is also the receiver id that test::invitation()
// fills in.
ZYLLocalTrustRecord pairRecord(const std::string& key, const std::string& epoch) {
  ZYLLocalTrustRecord record;
  record.id = "tv-1";
  record.key = key;
  record.name = "Ruang Tamu";
  record.address = "127.0.0.1";
  record.platform = "android";
  record.localRole = ZYLLocalRole::host;
  record.pairID = std::string(32, '1');
  record.revision = std::string(32, '2');
  record.epoch = epoch;
  return record;
}

// No test here calls start(), so no socket is opened: the reply builder is called directly and
// port 40000 is just a number in the reply.
class HostInvitationStates : public ::testing::Test {
 protected:
  // What the discovery reply says now: "busy" or "available".
  std::string discoveryState() {
    const auto reply = service_->discoveryResponse(kProbe);
    // A readable word instead of an exception, so a missing reply shows up as a plain mismatch in
    // the comparison.
    if (!reply) return "no reply";
    return platform::parseJson(*reply)["state"].get<std::string>();
  }

  test::TlsPeers peers_;
  std::shared_ptr<test::OwnerLog> log_ = std::make_shared<test::OwnerLog>();
  // Declared last so that it is destroyed first: the service points at peers_.server without
  // owning it, and its destructor may still call the owner back.
  std::shared_ptr<ZYLHostInvitationService> service_ = test::makeHost(peers_, 40000, log_);
};

// One owner action `at` seconds after the invitation arrived; `result` is
// what a transition answers (actions without a result expect nothing).
struct Step {
  // Counted from reception, not from the previous step, so the times within a case must not go
  // down; equal times are fine.
  double at;
  std::string action;
  std::optional<bool> result = std::nullopt;
};

struct Case {
  const char* name;
  bool local;          // a local invitation (born "approved") rather than an HTTP one ("pending")
  std::vector<Step> steps;
  std::optional<std::string> status;  // stored afterwards; nothing when dropped
  std::vector<std::string> events;    // the owner's callbacks
  std::string discovery;              // the discovery reply's state afterwards
};

// The rows fix the edges of a 60 s window: streaming at 59 s is accepted, approving at 60 s is
// not. A pending or approved invitation makes the reply "busy" only inside that window, and a
// streaming one does not by itself. Finishing is not bound to the window: cancel at 70 s still
// tells the owner, while stop at 70 s is silent. Local invitations dismiss the review before they
// report the cancellation.
TEST_F(HostInvitationStates, InvitationTable) {
  const std::string cancelled = "cancel:" + kID, dismissed = "dismiss:" + kID;
  const std::vector<Case> cases{
      {"the whole HTTP path inside the window", false,
       {{10, "approve", true}, {11, "starting", true}, {59, "streaming", true}}, "streaming", {}, "available"},
      {"streaming 61 s after reception is refused", false,
       {{10, "approve", true}, {11, "starting", true}, {61, "streaming", false}}, "starting", {}, "available"},
      {"approve with another id", false, {{1, "approve other", false}}, "pending", {}, "busy"},
      {"approve twice", false, {{1, "approve", true}, {2, "approve", false}}, "approved", {}, "busy"},
      {"starting before approval", false, {{1, "starting", false}}, "pending", {}, "busy"},
      {"approve once the window is over", false, {{60, "approve", false}}, "pending", {}, "available"},
      {"pending 5 s counts as busy", false, {{5, "wait"}}, "pending", {}, "busy"},
      {"a manual busy mark outlasts a streaming one", false,
       {{1, "approve", true}, {1, "starting", true}, {1, "streaming", true}, {2, "busy"}}, "streaming", {}, "busy"},
      {"cancel on an HTTP stream changes nothing", false,
       {{1, "approve", true}, {1, "starting", true}, {1, "streaming", true}, {2, "cancel"}}, "streaming", {},
       "available"},
      {"fail on an HTTP stream changes nothing", false,
       {{1, "approve", true}, {1, "starting", true}, {1, "streaming", true}, {2, "fail"}}, "streaming", {},
       "available"},
      {"cancel on a local stream", true,
       {{1, "starting", true}, {1, "streaming", true}, {2, "cancel"}}, "cancelled", {dismissed, cancelled},
       "available"},
      {"fail on a local stream", true,
       {{1, "starting", true}, {1, "streaming", true}, {2, "fail"}}, "failed", {dismissed, cancelled}, "available"},
      {"expire on a local stream changes nothing", true,
       {{1, "starting", true}, {1, "streaming", true}, {2, "expire"}}, "streaming", {}, "available"},
      {"cancel a local approved one", true, {{3, "cancel"}}, "cancelled", {dismissed, cancelled}, "available"},
      {"cancel 70 s after reception still finishes", false, {{70, "cancel"}}, "cancelled", {cancelled}, "available"},
      {"expire a pending one", false, {{61, "expire"}}, "expired", {cancelled}, "available"},
      {"cancel twice tells the owner once", false, {{1, "cancel"}, {2, "cancel"}}, "cancelled", {cancelled},
       "available"},
      {"cancel another id", false, {{1, "cancel other"}}, "pending", {}, "busy"},
      {"stop at 10 s withdraws it", false, {{1, "busy"}, {10, "stop"}}, std::nullopt, {cancelled}, "available"},
      {"stop a live local one", true, {{10, "stop"}}, std::nullopt, {dismissed, cancelled}, "available"},
      {"stop at 70 s says nothing", false, {{70, "stop"}}, std::nullopt, {}, "available"},
      {"stop while streaming says nothing", true,
       {{1, "starting", true}, {1, "streaming", true}, {10, "stop"}}, std::nullopt, {}, "available"},
  };
  // Actions that answer true or false live here, the rest in the map below. The loop looks here
  // first, so a name belongs in one map only.
  const std::map<std::string, std::function<bool(ZYLHostInvitationService&)>> transitions{
      {"approve", [&](auto& s) { return s.approve(kID); }},
      {"approve other", [&](auto& s) { return s.approve("fedcba9876543210fedcba9876543210"); }},
      {"starting", [&](auto& s) { return s.markStarting(kID); }},
      {"streaming", [&](auto& s) { return s.markStreaming(kID); }},
  };
  const std::map<std::string, std::function<void(ZYLHostInvitationService&)>> actions{
      {"wait", [](auto&) {}},
      {"busy", [](auto& s) { s.setBusy(true); }},
      {"cancel", [&](auto& s) { s.cancel(kID); }},
      {"cancel other", [&](auto& s) { s.cancel("fedcba9876543210fedcba9876543210"); }},
      {"fail", [&](auto& s) { s.fail(kID); }},
      {"expire", [&](auto& s) { s.expire(kID); }},
      {"stop", [](auto& s) { s.stop(); }},
  };

  for (const auto& c : cases) {
    // Must exist before Access::store(), which stamps the reception time from the platform clock.
    // It lasts for one case, so time advanced in one does not leak into the next.
    platform::ScopedTestClock clock;
    // Renewed before makeHost(), which copies the pointer into the callbacks. The assignment below
    // destroys the previous service, and if that withdraws a live invitation, the event lands in
    // the old log and not in this case's.
    log_ = std::make_shared<test::OwnerLog>();
    service_ = test::makeHost(peers_, 40000, log_);
    // This pair is not put into the trust store; the expected results of the table hold without
    // it.
    const auto peer = pairRecord(std::string(64, 'a'), "initial");
    Access::store(*service_, test::invitation(kID, c.local ? std::optional(peer) : std::nullopt),
                  c.local ? "approved" : "pending", c.local ? std::string(32, 'e') : std::string());
    double now = 0;
    for (const auto& step : c.steps) {
      // Advances by the difference between steps: times 10, 11 and 59 move the clock by 10, 1 and
      // 48 s.
      clock.advance(std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(step.at - now)));
      now = step.at;
      if (const auto transition = transitions.find(step.action); transition != transitions.end()) {
        // A transition listed without its expected result fails here, since an empty optional
        // equals neither true nor false.
        EXPECT_EQ(transition->second(*service_), step.result) << c.name << ": " << step.action << " at " << step.at;
      } else {
        // at() throws for an action found in neither map, so a misspelt name cannot pass
        // unnoticed.
        actions.at(step.action)(*service_);
      }
    }
    // Finished invitations keep their last status in the slot; in the table only stop empties it.
    EXPECT_EQ(Access::status(*service_), c.status) << c.name;
    EXPECT_EQ(log_->events(), c.events) << c.name;
    EXPECT_EQ(discoveryState(), c.discovery) << c.name;
    if (std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.action == "stop"; })) {
      // Just one stop case sets the mark beforehand, busy at 1 s and stop at 10 s; in the others
      // this confirms that it stays down.
      EXPECT_FALSE(Access::manuallyBusy(*service_)) << c.name;
    }
  }
}

TEST_F(HostInvitationStates, DestructionWithdrawsALiveInvitation) {
  Access::store(*service_, test::invitation(kID), "approved");
  // Drops the only reference, so the destructor runs here. It must report the open invitation as
  // stop() does, without a "dismiss:" because this one has no local peer.
  service_.reset();
  EXPECT_EQ(log_->events(), std::vector<std::string>{"cancel:" + kID});
}

TEST_F(HostInvitationStates, LocalApprovalNeedsTheCurrentPairAndTheSameApprovedInvitation) {
  auto& store = *peers_.serverStore;
  const auto key = peers_.client.fingerprint();
  const auto record = pairRecord(key, store.authorizationEpoch());
  // Unlike in the table, the pair has to be in the store, because isLocalApproved() also depends
  // on it, as the revocation at the end shows.
  store.storeLocal(record, key, store.localBinding(record.id, record.localRole));
  const auto request = test::invitation(kID, record);
  platform::ScopedTestClock clock;

  Access::store(*service_, request, "approved", std::string(32, 'e'));
  EXPECT_TRUE(service_->isLocalApproved(request));

  // Both copies start from the accepted request and change a single field, so each refusal has one
  // cause.
  auto otherSize = request;
  otherSize.width = 1280;
  auto otherRevision = request;
  otherRevision.localPeer->revision = std::string(32, '3');
  EXPECT_FALSE(service_->isLocalApproved(otherSize)) << "not the stored request";
  EXPECT_FALSE(service_->isLocalApproved(otherRevision)) << "not the stored pair";
  EXPECT_FALSE(service_->isLocalApproved(test::invitation(kID))) << "no local peer";

  // Exactly 60 s is already too late, as for approve in the table.
  clock.advance(60s);
  EXPECT_FALSE(service_->isLocalApproved(request)) << "the window is over";

  // Storing again stamps a new reception time. Otherwise the expired window would explain the
  // refusal below and hide the status check.
  Access::store(*service_, request, "approved", std::string(32, 'e'));
  ASSERT_TRUE(service_->markStarting(kID));
  EXPECT_FALSE(service_->isLocalApproved(request)) << "already starting";

  // Back to a fresh "approved", which leaves the revocation as the one reason for the last
  // refusal.
  Access::store(*service_, request, "approved", std::string(32, 'e'));
  store.revokeLocal(record);
  EXPECT_FALSE(service_->isLocalApproved(request)) << "the pair was revoked";
}

// The datagram, and whether it gets a reply.
TEST(HostInvitationDiscoveryReply, OnlyTheHostProbeIsAnswered) {
  // The match is on the JSON value, not the text: member order, outer blanks, an extra member and
  // 3.0 for 3 are all accepted. The version as a string or a boolean is refused, as are an
  // enclosing array and a second value after the object.
  const std::vector<std::pair<std::string, bool>> cases{
      {std::string(kProbe), true},
      {R"({"protocolVersion":3.0,"command":"discover","product":"ZYL Stream Receiver","extra":[1]})", true},
      {R"( {"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3} )", true},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":2})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":"3"})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":true})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover"})", false},
      {R"({"product":"ZYL Stream Receiver","protocolVersion":3})", false},
      {R"({"product":"ZYL Stream Receiver","command":"Discover","protocolVersion":3})", false},
      {R"({"product":"ZYLStreamLocalAccess","command":"discover","protocolVersion":3})", false},
      {R"({"command":"discover","protocolVersion":3})", false},
      {R"([{"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3}])", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3}{})", false},
      {"ZYL_STREAM_DISCOVER_V1", false},
      {"ZYL_STREAM_LOCAL_ACCESS_V2", false},
      {"", false},
  };
  for (const auto& [datagram, answered] : cases) {
    // The static form takes everything it reports as arguments, so no service is needed. Malformed
    // input must yield an empty result, not an exception.
    const auto reply = ZYLHostInvitationService::discoveryResponse(datagram, "id", "name", 1, 2, false);
    EXPECT_EQ(reply.has_value(), answered) << datagram;
  }
}

TEST(HostInvitationDiscoveryReply, HasExactlyTheElevenMembers) {
  for (const bool busy : {false, true}) {
    // The two ports differ, so swapping them in the reply would be noticed.
    const auto reply = ZYLHostInvitationService::discoveryResponse(kProbe, "phone-7", "Tablet Dapur", 48300, 40123, busy);
    ASSERT_TRUE(reply);
    const Json expected{{"product", "ZYL Stream Host"},
                        {"name", "Tablet Dapur"},
                        {"protocolVersion", 3},
                        {"hostId", "phone-7"},
                        {"enginePort", 48300},
                        {"controlPort", 40123},
                        {"state", busy ? "busy" : "available"},
                        {"busyRole", busy ? "host" : ""},
                        {"os", "ios"},
                        {"mode", "invite"},
                        {"launchModes", {"desktop"}}};
    EXPECT_EQ(platform::parseJson(*reply), expected);
    // The comparison above ignores order and spacing; this one fixes the exact bytes, with sorted
    // keys.
    EXPECT_EQ(*reply, platform::writeJsonSorted(expected)) << "compact, without a line end";
  }
  // These two bytes are not valid UTF-8 and cannot stand in a JSON string; the builder gives no
  // reply instead of throwing.
  EXPECT_FALSE(ZYLHostInvitationService::discoveryResponse(kProbe, "phone-7", "\xff\xfe", 1, 2, false))
      << "a name that cannot be written";
}

}  // namespace
}  // namespace zyl::core
