// What the player hands a quit: its activities in each mode, their stop
// steps against contexts that move on, and the fence both ways.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stream-player/workspace/tests/support/session_fixture.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// Helpers for listing a workspace's quit activities and running their stop steps. A step answers
// through a callback, possibly only after queued work has run, so stop() drives that work until
// the answer arrives.
class WorkspaceQuit : public test::SessionFixture {
 protected:
  // Keeps the listing order, so comparing the result checks the order as well as the members.
  static std::vector<std::string> ids(const std::vector<QuitActivity>& activities) {
    std::vector<std::string> listed;
    for (const auto& activity : activities) listed.push_back(activity.id);
    return listed;
  }
  static const QuitActivity& named(const std::vector<QuitActivity>& activities, const std::string& id) {
    for (const auto& activity : activities) {
      if (activity.id == id) return activity;
    }
    throw std::runtime_error("no activity " + id);
  }
  // Runs the activity's stop step to its answer.
  std::optional<bool> stop(const QuitActivity& activity) {
    // The callback shares ownership of the slot, so an answer that comes after the wait has ended
    // still has somewhere to go. If none came, the returned optional is empty and equals neither
    // true nor false.
    auto answer = std::make_shared<std::optional<bool>>();
    activity.stop([answer](bool stopped) { *answer = stopped; });
    runUntil([&] { return answer->has_value(); });
    return *answer;
  }
  // A busy first contact with a computer at `address`.
  std::shared_ptr<PlayerPeerConnection> preflight(PlayerWorkspace& workspace, const std::string& id) {
    // Showing the request creates the peer connection, which must already be at work when the
    // activities are listed.
    workspace.showRequest(id);
    const auto peer = workspace.peers.at(id);
    EXPECT_TRUE(peer->running());
    return peer;
  }
};

// Studio has both a running preflight and a session context and must appear once, as the session;
// Lab has only its preflight.
TEST_F(WorkspaceQuit, AComputerWithAPreflightAndAContextListsOnlyItsSession) {
  auto workspace = player();
  const std::string both = computer(*workspace, "Studio");
  const std::string first = workspace->addComputer("Lab", "127.0.0.1");
  preflight(*workspace, both);
  const auto peer = preflight(*workspace, first);
  const auto record = workspace->desktop->context(both);
  // Filled in by hand, as if the request had been sent. The id joins client, request, session and
  // generation, so with the last two still empty it ends in two colons: "player:client:request::".
  record->clientID = "client";
  record->requestID = "request";

  const auto listed = workspace->quitActivities();
  ASSERT_EQ(ids(listed), (std::vector<std::string>{"preflight:" + first + ":0", "player:client:request::"}))
      << "preflights first, then sessions; empty parts stay empty";
  EXPECT_EQ(listed[0].title, "Player \u2192 Lab");
  EXPECT_EQ(listed[1].title, "Player \u2192 Studio");
  EXPECT_EQ(ids(workspace->quitActivities()), ids(listed)) << "one object keeps its serial";

  // A new connection object for the same computer is another activity.
  EXPECT_EQ(stop(listed[0]), true);
  EXPECT_FALSE(peer->running());
  EXPECT_EQ(*peer->phase().current(), PlayerPeerConnection::Phase::idle);
  // Removing the stopped connection makes the next request build a new object. The serial at the
  // end of the id then goes from 0 to 1, so a step listed for the old connection is not mistaken
  // for the new one.
  workspace->peers.erase(first);
  preflight(*workspace, first);
  EXPECT_EQ(workspace->quitActivities().front().id, "preflight:" + first + ":1");
}

TEST_F(WorkspaceQuit, ReviewListsSessionWindowsSortedAndTheirStepsCloseThem) {
  auto workspace = player(true);
  const auto computers = PlayerWorkspace::reviewComputers();
  ASSERT_GE(computers.size(), 2u);
  // The windows are opened in descending id order, so a listing that merely followed the opening
  // order would fail.
  const auto& later = std::max(computers[0].id, computers[1].id);
  const auto& earlier = std::min(computers[0].id, computers[1].id);
  workspace->openSession(later);
  workspace->openSession(earlier);
  ASSERT_EQ(workspace->state.current()->foreground, earlier);

  const auto listed = workspace->quitActivities();
  ASSERT_EQ(ids(listed), (std::vector<std::string>{"review-player:" + earlier, "review-player:" + later}));
  EXPECT_EQ(listed[0].title, "Player \u2192 " + workspace->computer(earlier).name);
  for (const auto& activity : listed) EXPECT_EQ(stop(activity), true);
  EXPECT_TRUE(workspace->state.current()->sessions.empty());
  EXPECT_FALSE(workspace->state.current()->foreground);
  EXPECT_FALSE(windows->isOpen(PlayerWorkspace::sessionKey(earlier)));
  EXPECT_FALSE(windows->isOpen(PlayerWorkspace::sessionKey(later)));

  // The step of a workspace that is gone answers false.
  workspace->openSession(earlier);
  const auto kept = workspace->quitActivities().front();
  // The fixture and the test each hold a reference, and both must go for the workspace to be
  // destroyed. The activity kept from it must not keep it alive, and its step still has to answer.
  made_.clear();
  workspace.reset();
  EXPECT_EQ(stop(kept), false);
}

// An activity stands for the context as it was listed. Once the session id and generation are
// filled in, "player:client:request::" no longer describes it, so the old step refuses and leaves
// the record in place; a fresh listing carries the full id.
TEST_F(WorkspaceQuit, ASessionApprovedAfterTheListingAnswersFalseAndIsListedAnew) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Studio");
  const auto record = workspace->desktop->context(id);
  record->clientID = "client";
  record->requestID = "request";
  const auto listed = workspace->quitActivities().front();
  const auto started = platform::bootNow();
  EXPECT_EQ(listed.deadline(), started + 15s) << "no session yet: 15 s after the read";

  record->sessionID = "session";
  record->generation = "generation";
  EXPECT_EQ(stop(listed), false);
  EXPECT_EQ(workspace->desktop->context(id), record) << "nothing stopped";
  EXPECT_EQ(ids(workspace->quitActivities()), (std::vector<std::string>{"player:client:request:session:generation"}));
}

TEST_F(WorkspaceQuit, ASessionsStepStopsItPausedAndAnswersTheHostsFinalWord) {
  // The host's answer to "stopSession": its final status, or none.
  for (const std::optional<std::string>& status : {std::optional<std::string>("stopped"), std::optional<std::string>()}) {
    SCOPED_TRACE(status.value_or("no answer"));
    auto workspace = player();
    // Stands in for the host: it either replies with the status or throws, as an unreachable host
    // would. The captured status lives in this stored closure, not in the coroutine, so the step
    // must not be replaced while a call is under way.
    workspace->desktop->steps.control = [status](DesktopSessions::Record, Json document,
                                                 std::optional<platform::Nanoseconds>) -> DesktopSessions::Task<Json> {
      if (!status) throw std::runtime_error("unreachable");
      co_return Json{{"status", *status}, {"op", document["op"]}};
    };
    // Runs on a reply only. When control throws, no status is recorded here, and the record is
    // expected to end as "unknown".
    workspace->desktop->steps.acceptStatus = [](DesktopSessions::Context& context, const Json& reply) {
      context.terminalStatus = reply.at("status").get<std::string>();
      context.closing = true;
    };
    // Returns at once, so the final status can come from the control reply alone.
    workspace->desktop->steps.observe = [](DesktopSessions::Record, auto) -> DesktopSessions::Task<> { co_return; };
    const std::string id = computer(*workspace, "Studio");
    const auto extensions = captured(*workspace, id);
    const auto record = workspace->desktop->context(id);
    record->clientID = "client";
    record->requestID = "request";
    record->sessionID = "session";
    const auto activity = workspace->quitActivities().front();
    EXPECT_FALSE(activity.confirmed());

    // Written out instead of calling stop(), which would run the queue first. The checks up to the
    // deadline show what the step does before it returns: the session is paused, input is released
    // and the record is marked as stopping.
    auto answer = std::make_shared<std::optional<bool>>();
    activity.stop([answer](bool stopped) { *answer = stopped; });
    EXPECT_TRUE(workspace->session(id).paused);
    EXPECT_FALSE(workspace->session(id).inputCaptured);
    EXPECT_TRUE(record->stopping);
    ASSERT_TRUE(record->stopDeadline);
    EXPECT_EQ(*activity.deadline(), platform::bootNow() + 15s) << "the stop's own deadline, on the boot clock";
    runUntil([&] { return answer->has_value(); });
    // Only a final status from the host counts as stopped. Without one the step still answers, but
    // with false, and the activity stays unconfirmed.
    EXPECT_EQ(**answer, status.has_value());
    EXPECT_EQ(activity.confirmed(), status.has_value());
    EXPECT_EQ(record->terminalStatus, status.value_or("unknown"));
  }
}

// The context has no client or request id yet, so there is no host to wait for: the step drops the
// context and answers true.
TEST_F(WorkspaceQuit, AnUnsentRequestIsCancelledAndCountsAsEnded) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Studio");
  EXPECT_EQ(stop(workspace->quitActivities().front()), true);
  EXPECT_EQ(workspace->desktop->context(id), nullptr);
}

// Raises the fence and lowers it again over a captured session and a running preflight. Only the
// two quitting flags follow the argument; the pause, the released input, the closed callbacks and
// the reset peer stay as the first call left them.
TEST_F(WorkspaceQuit, TheFenceClosesTheRoleAndOnlyTheFlagsReopen) {
  auto workspace = player();
  const std::string id = computer(*workspace, "Studio");
  captured(*workspace, id);
  const std::string other = workspace->addComputer("Lab", "127.0.0.1");
  const auto peer = preflight(*workspace, other);

  struct Step {
    bool fence;
    bool paused;  // the session as the fence leaves it
  };
  // The second row expects the session to be paused still, although the fence is down.
  for (const auto step : {Step{true, true}, Step{false, true}}) {
    SCOPED_TRACE(step.fence);
    workspace->fenceForQuit(step.fence);
    EXPECT_EQ(*workspace->quitting.current(), step.fence);
    EXPECT_EQ(workspace->desktop->quitting, step.fence);
    EXPECT_EQ(workspace->session(id).paused, step.paused);
    EXPECT_FALSE(workspace->session(id).inputCaptured);
    EXPECT_TRUE(workspace->desktop->context(id)->paused);
    EXPECT_FALSE(workspace->desktop->context(id)->acceptsCallbacks) << "the cancelled quit undoes this itself";
    EXPECT_EQ(*peer->phase().current(), PlayerPeerConnection::Phase::idle);
    EXPECT_FALSE(*peer->paired().current());
    EXPECT_FALSE(peer->target());
  }
  // The peer reports idle as soon as the fence is raised, but its cancelled work may take longer
  // to unwind, so the test waits for that before it ends.
  runUntil([&] { return !peer->running(); });
}

}  // namespace
}  // namespace zyl::player
