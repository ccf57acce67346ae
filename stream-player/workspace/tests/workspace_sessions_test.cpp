// The session windows' state against the desktop sessions: the status
// texts, the manager's reports, input capture reconciled with real
// extensions over an answering host, pause pushed to the host, the source
// size and the smart-engine retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/workspace/tests/support/session_fixture.hpp"

namespace zyl::player {
namespace {

using platform::Json;

// The tests drive the workspace from two sides: through its desktop's callbacks, as a host's
// reports would, and through edits of the session state. They then compare the state, the windows
// and the operations the host heard.
class WorkspaceSessions : public test::SessionFixture {
 protected:
  // Status texts are compared as literal Indonesian, so the language must be fixed before a
  // workspace produces any.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }

  // Runs the main queue until the host of `id` heard `op`.
  void runUntilHeard(const std::string& id, const std::string& op) {
    // The whole log is searched, not just its newest entry. Waiting for an operation that was
    // heard earlier therefore returns at once, so a test that needs a second one has to tell them
    // apart in another way.
    runUntil([&] {
      const auto heard = actions(id);
      return std::find(heard.begin(), heard.end(), op) != heard.end();
    });
  }
  bool heard(const std::string& id, const std::string& op) {
    const auto ops = actions(id);
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }
};

TEST_F(WorkspaceSessions, StatusTextsAndTheDefaultSession) {
  auto workspace = player();
  EXPECT_EQ(workspace->sessionStatus("none"), "Belum ada sesi");
  // Asking for an unknown id gives a default session without adding one, so reading a status can
  // never make a computer look as if it had a session.
  EXPECT_EQ(workspace->session("none"), ReviewSession{});
  EXPECT_TRUE(workspace->state.current()->sessions.empty()) << "the default session is not stored";

  // Each gate has its own text, but a pause wins over the gate: the last row is both revoked and
  // paused and reads "Dijeda", not "Akses dicabut".
  const struct {
    SessionGate gate;
    bool paused;
    const char* text;
  } cases[] = {
      {SessionGate::normal, false, "Berlangsung"},
      {SessionGate::permission, false, "Perlu tindakan di Host"},
      {SessionGate::reconnect, false, "Koneksi terputus"},
      {SessionGate::source, false, "Sumber terlepas"},
      {SessionGate::identity, false, "Identitas Host berubah"},
      {SessionGate::revoked, false, "Akses dicabut"},
      {SessionGate::unknown, false, "Hasil aksi belum diketahui"},
      {SessionGate::revoked, true, "Dijeda"},
  };
  for (const auto& c : cases) {
    ReviewSessionState state;
    state.sessions["a"].gate = c.gate;
    state.sessions["a"].paused = c.paused;
    workspace->setStateForTest(state);
    EXPECT_EQ(workspace->sessionStatus("a"), c.text);
  }
}

TEST_F(WorkspaceSessions, ReportsSetTheGateOnlyOfAnOpenSession) {
  // Only two of the status texts set a gate, and another text leaves it normal. Of the end words,
  // "failed" can be reconnected, while "denied" and "expired" both count as revoked.
  const struct {
    const char* name;
    bool changed;  // a status text, else an end word
    const char* word;
    SessionGate gate;
  } cases[] = {
      {"lost connection", true, "Koneksi terputus", SessionGate::reconnect},
      {"unknown outcome", true, "Status belum diketahui", SessionGate::unknown},
      {"other text", true, "Menunggu Host", SessionGate::normal},
      {"failed", false, "failed", SessionGate::reconnect},
      {"denied", false, "denied", SessionGate::revoked},
      {"expired", false, "expired", SessionGate::revoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto workspace = player();
    const std::string id = computer(*workspace, "LAB");
    // This computer is in the list but has no session, so a report about it has no gate to set.
    const std::string other = workspace->addComputer("NO-WINDOW", "192.0.2.99");
    workspace->sessionReady(id, "Layar kerja");
    ReviewSessionState before = *workspace->state.current();
    before.sessions[id].inputCaptured = true;  // what a report must take away
    workspace->setStateForTest(before);
    const auto report = [&](const std::string& target) {
      if (c.changed)
        workspace->desktop->changed(target, c.word);
      else
        workspace->desktop->ended(target, c.word);
    };
    report(id);
    const ReviewSession shown = workspace->session(id);
    EXPECT_EQ(shown.gate, c.gate);
    if (c.gate != SessionGate::normal) {
      EXPECT_FALSE(shown.inputCaptured);
    }
    EXPECT_TRUE(workspace->windows->isOpen("session:" + id)) << "the window stays and shows the gate";

    // A copy taken after the first report, so the comparison below shows only what the report
    // about the other computer did.
    const ReviewSessionState state = *workspace->state.current();
    report(other);
    EXPECT_EQ(*workspace->state.current(), state) << "no session: nothing but the result";
    const auto& results = *workspace->results.current();
    // A status text is kept as the computer's result even without a session. The end words tried
    // here leave no result for such a computer.
    EXPECT_EQ(results.contains(other), c.changed);
    if (c.changed) {
      EXPECT_EQ(results.at(other), c.word);
    }
  }
}

TEST_F(WorkspaceSessions, StoppedClosesTheComputersWindowsAndEndsItsFirstStreamQuestion) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  const std::string other = computer(*workspace, "STUDIO");
  workspace->sessionReady(id, "Layar kerja");
  workspace->sessionReady(other, "Layar kerja");
  // Each computer gets a session and a tool window, so the check below can tell closing by
  // computer from closing everything.
  workspace->showTool(PlayerTool::permissions, id);
  workspace->showTool(PlayerTool::devices, other);
  workspace->open("local-first:" + id, "Streaming request", {640, 592}, {640, 592},
                  {WindowContent::Kind::localFirst, id, {}});
  platform::OneShot<std::optional<int>> question;
  // The map receives a copy that shares its state with the local variable. That is why the test
  // can ask its own copy whether the workspace has ended the question.
  workspace->localDrafts.emplace(id, question);

  // Unlike the end words that set a gate and keep the window, this one removes the session and
  // closes every window of that computer.
  workspace->desktop->ended(id, "stopped");

  EXPECT_FALSE(workspace->state.current()->sessions.contains(id));
  EXPECT_EQ(workspace->windows->keys(),
            (std::vector<std::string>{"session:" + other, "tool:Perangkat sesi:" + other}));
  EXPECT_TRUE(question.given()) << "the first-stream question ended with no answer";
  EXPECT_TRUE(workspace->localDrafts.empty());
  EXPECT_EQ(windows->alerts.size(), 0u) << "closed without asking";

  // The next window of that computer asks again before it closes.
  request(*workspace, id);
  workspace->sessionReady(id, "Layar kerja");
  // False means that the window stays until the alert is answered. Closing without asking was for
  // the stopped session only and must not carry over to the next one of the same computer.
  EXPECT_FALSE(workspace->windowShouldClose("session:" + id));
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts[0].key, "session:" + id);
}

TEST_F(WorkspaceSessions, ReadyOpensTheSessionWindowOnlyForALiveContext) {
  auto review = player(true);
  review->sessionReady("review-lab", "Layar");
  EXPECT_TRUE(review->state.current()->sessions.empty()) << "review mode";

  auto workspace = player();
  // Each refused call must leave the state without sessions. The causes are tried one at a time:
  // review mode, then an id without a desktop context, then quitting with a context that is
  // otherwise valid.
  workspace->sessionReady("unknown", "Layar");
  EXPECT_TRUE(workspace->state.current()->sessions.empty()) << "no context";

  const std::string id = computer(*workspace, "LAB");
  workspace->setQuitting(true);
  workspace->sessionReady(id, "Layar");
  EXPECT_TRUE(workspace->state.current()->sessions.empty()) << "quitting";
  workspace->setQuitting(false);

  workspace->sessionReady(id, "Layar kerja");
  // Everything but the source is at its default, so a new session starts unpaused, with a normal
  // gate and without input granted or captured. The grant comes later, with the features.
  ReviewSession expected;
  expected.source = "Layar kerja";
  EXPECT_EQ(workspace->session(id), expected);
  EXPECT_EQ(workspace->state.current()->foreground, id);
  // One window in total, so none of the refused calls above opened any.
  ASSERT_EQ(windows->opened.size(), 1u);
  EXPECT_EQ(windows->opened[0].key, "session:" + id);
  EXPECT_EQ(windows->opened[0].title, "LAB — ZYL Stream Session");
}

TEST_F(WorkspaceSessions, PausingACapturedSessionReleasesItsInputInTheSameEdit) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  const auto extensions = captured(*workspace, id);
  ASSERT_TRUE(extensions->isCaptured());

  // The callback sets only the pause. The workspace brings the capture into line within the same
  // edit, so no state is ever seen that is both paused and captured.
  workspace->edit(id, [](ReviewSession& session) { session.paused = true; });

  EXPECT_FALSE(workspace->session(id).inputCaptured);
  EXPECT_FALSE(extensions->isCaptured()) << "released at once";
  // The local flag drops at once, but the host learns of it through a queued transition. The test
  // has to run the queue before it can look for the release there.
  ASSERT_TRUE(extensions->transition.has_value()) << "the release is queued";
  runUntilHeard(id, "release");
  EXPECT_EQ(actions(id).back(), "release");
}

TEST_F(WorkspaceSessions, ACaptureTheRuleForbidsStartsNoTask) {
  // Each row breaks exactly one condition for capturing input: not paused, a normal gate, input
  // granted, and the session in the foreground. The last belongs to the whole state, not to a
  // session, so it has a flag of its own and an empty function.
  const struct {
    const char* name;
    std::function<void(ReviewSession&)> hold;
    bool background;
  } cases[] = {
      {"paused", [](ReviewSession& s) { s.paused = true; }, false},
      {"gated", [](ReviewSession& s) { s.gate = SessionGate::reconnect; }, false},
      {"not granted", [](ReviewSession& s) { s.inputGranted = false; }, false},
      {"background", [](ReviewSession&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto workspace = player();
    const std::string id = computer(*workspace, "LAB");
    const auto extensions = attach(*workspace, id);
    workspace->sessionReady(id, "Layar kerja");
    // The features are reported again now that a session exists to take the grant. With the grant
    // confirmed, the row's own condition is the only thing left that can forbid the capture.
    workspace->desktop->featuresChanged(id, workspace->desktop->context(id)->features);
    ASSERT_TRUE(workspace->session(id).inputGranted);
    ReviewSessionState state = *workspace->state.current();
    c.hold(state.sessions[id]);
    if (c.background) state.foreground = "another";
    workspace->setStateForTest(state);

    workspace->edit(id, [](ReviewSession& session) { session.inputCaptured = true; });
    // The edit itself takes the flag back, so a caller cannot rely on a value it has just set.
    EXPECT_FALSE(workspace->session(id).inputCaptured);
    // Anything asked for after the edit is heard after a capture would be.
    extensions->enqueueTransition("resume");
    runUntilHeard(id, "resume");
    EXPECT_FALSE(heard(id, "capture"));
  }
}

TEST_F(WorkspaceSessions, ACaptureIsTheHostsAndAFailedOneIsAnUnknownResult) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  const auto extensions = captured(*workspace, id);
  EXPECT_TRUE(heard(id, "capture"));
  EXPECT_TRUE(workspace->session(id).inputCaptured) << "reported back by the extensions";

  workspace->edit(id, [](ReviewSession& session) { session.inputCaptured = false; });
  // The release must reach the host before the connection closes. Otherwise the failure seen below
  // could belong to the release and not to the new capture.
  runUntilHeard(id, "release");
  hostOf.at(id)->close();
  workspace->edit(id, [](ReviewSession& session) { session.inputCaptured = true; });
  // Setting the flag is only a request. It is cleared until the extensions report the capture, so
  // input never counts as captured on the player's word alone.
  EXPECT_FALSE(workspace->session(id).inputCaptured) << "not before the host says so";
  runUntil([&] { return workspace->results.current()->contains(id); });
  EXPECT_EQ(workspace->results.current()->at(id), "Status belum diketahui");
  EXPECT_FALSE(workspace->session(id).inputCaptured);
}

TEST_F(WorkspaceSessions, FeaturesSetGrantCaptureAndThePermissionGate) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  const std::string plain = computer(*workspace, "NO-INPUT");
  const auto extensions = attach(*workspace, id);
  // A mask of 2 has no input bit, so all of it shows up as extras and input is never granted.
  const auto withoutInput = attach(*workspace, plain, 2);
  workspace->sessionReady(plain, "Layar");
  workspace->desktop->featuresChanged(plain, workspace->desktop->context(plain)->features);
  EXPECT_FALSE(workspace->session(plain).inputGranted) << "no input bit";
  EXPECT_EQ(workspace->session(plain).grantedExtras, 2);
  workspace->sessionReady(id, "Layar kerja");

  const auto shown = [&] { return workspace->session(id); };
  // Extras are taken over even while the host is not ready, but input needs both its bit and
  // readiness. So the extras read 4 here while input is still refused, and the next report grants
  // it.
  extensions->apply(Json{{"ready", false}});
  EXPECT_FALSE(shown().inputGranted) << "input bit, not ready";
  EXPECT_EQ(shown().grantedExtras, 4);
  extensions->apply(Json{{"ready", true}});
  EXPECT_TRUE(shown().inputGranted);
  // A block shows as the permission gate, and lifting it restores the normal one. Below, a report
  // without a block must leave the reconnect gate alone, or a lost connection would be hidden.
  extensions->apply(Json{{"ready", true}, {"blocked", true}});
  EXPECT_EQ(shown().gate, SessionGate::permission);
  EXPECT_EQ(workspace->sessionStatus(id), "Perlu tindakan di Host");
  extensions->apply(Json{{"ready", true}, {"blocked", false}});
  EXPECT_EQ(shown().gate, SessionGate::normal);

  // Another gate is not the host's block to lift.
  workspace->desktop->changed(id, "Koneksi terputus");
  extensions->apply(Json{{"ready", false}});
  EXPECT_EQ(shown().gate, SessionGate::reconnect);
}

TEST_F(WorkspaceSessions, PlaybackFollowsTheForegroundAndTheSourceSizeReadsIntegersOnly) {
  auto workspace = player();
  const std::string first = computer(*workspace, "LAB");
  const std::string second = computer(*workspace, "STUDIO");
  workspace->sessionReady(first, "Layar");
  workspace->sessionReady(second, "Layar");
  // The second session took the foreground when it became ready. That alone paused the first one,
  // without any edit of its pause.
  EXPECT_TRUE(workspace->desktop->context(first)->paused) << "the previous foreground is paused at its host";
  EXPECT_FALSE(workspace->desktop->context(second)->paused);

  const struct {
    Json source;
    PlayerWorkspace::SourceSize size;
  } cases[] = {
      {Json{{"width", 1920}, {"height", 1080}}, {1920, 1080}},
      {Json{{"width", "1920"}, {"height", 1080}}, {0, 1080}},
      {Json{{"width", 1920.5}, {"height", nullptr}}, {0, 0}},
      {Json::object(), {0, 0}},
  };
  for (const auto& c : cases) {
    workspace->desktop->context(first)->source = c.source;
    EXPECT_EQ(workspace->sourceSize(first), c.size) << c.source.dump();
  }
  EXPECT_EQ(workspace->sourceSize("nobody"), (PlayerWorkspace::SourceSize{0, 0}));
}

TEST_F(WorkspaceSessions, ASmartEngineFailureOffersARetryUnlessASheetIsShown) {
  auto workspace = player();
  const std::string id = computer(*workspace, "LAB");
  int retries = 0;
  workspace->desktop->smartPreflightFailed("Engine tidak siap", [&] { ++retries; });
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts[0].key, "") << "no key window: modal";
  // The number is the button's index: 0 is "Batal" and 1 is the retry, in the order checked
  // further down.
  windows->answer(1);
  EXPECT_EQ(retries, 1);

  // With a session window open, the alert is attached to that window as a sheet and carries its
  // key.
  workspace->sessionReady(id, "Layar");
  workspace->desktop->smartPreflightFailed("Engine tidak siap", [&] { ++retries; });
  ASSERT_EQ(windows->alerts.size(), 2u);
  const auto& alert = windows->alerts[1];
  EXPECT_EQ(alert.key, "session:" + id);
  EXPECT_EQ(alert.message, "ZYL Smart Engine");
  EXPECT_EQ(alert.detail, "Engine tidak siap");
  EXPECT_EQ(alert.buttons,
            (std::vector<std::string>{"Batal", host::ZYLHostRoleText::localizedCopy("Coba lagi")}));
  // This failure is not kept for later: no third alert appears, and its retry never runs.
  // Answering the sheet with 0 leaves the count at 1, from the first alert.
  workspace->desktop->smartPreflightFailed("Lagi", [&] { ++retries; });
  EXPECT_EQ(windows->alerts.size(), 2u) << "dropped while the sheet shows";
  windows->answer(0);
  EXPECT_EQ(retries, 1) << "Batal never retries";
}

}  // namespace
}  // namespace zyl::player
