// Requests to a computer: the first-stream question's input masks and its
// window on every path (answered, declined, closed, second question,
// cancelled caller, quit), pairing by address and the menu's open action.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamepad/fake_gamepad.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using platform::gamepad::ControllerType;
using platform::gamepad::FakeGamepadSystem;

// How one first-stream question ended for its caller.
struct Outcome {
  // Set last, after the answer or the cancellation is stored, so a test that has waited for it can
  // read the other two fields.
  bool done = false;
  bool cancelled = false;
  // Empty for a declined question, but also while the question is pending and after a
  // cancellation. A test therefore checks done and cancelled too before it takes an empty answer
  // for a decline.
  std::optional<int> answer;
};

// Both parameters are taken by value, so the coroutine's own frame keeps the question and the
// outcome alive while it is suspended. The test reads the result through its share of the same
// Outcome.
platform::MainTask<> awaitAnswer(PlayerWorkspace::Task<std::optional<int>> question, std::shared_ptr<Outcome> outcome) {
  try {
    outcome->answer = co_await question;
  } catch (const platform::CancellationError&) {
    // Catching the cancellation here lets the coroutine go on to set done. If it escaped, a test
    // waiting for done would never see it.
    outcome->cancelled = true;
  }
  outcome->done = true;
}

class WorkspaceRequests : public test::WorkspaceFixture {
 protected:
  // The window title is compared as literal English text, so the language is fixed before each
  // test.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::english); }

  std::shared_ptr<PlayerWorkspace> player(bool review = false) {
    auto made = make(review);
    made->gamepads = pads;
    return made;
  }

  // Asks the question of `id` as a caller task would; the caller, which
  // the test may cancel, and what it got.
  std::pair<platform::MainTask<>, std::shared_ptr<Outcome>> ask(PlayerWorkspace& workspace, const std::string& id) {
    auto outcome = std::make_shared<Outcome>();
    auto caller = awaitAnswer(workspace.reviewFirstLocal(id, "host-key", "Auto · 60 FPS · Auto · Auto"), outcome);
    return {std::move(caller), outcome};
  }
  // Runs until the question of `id` has its window.
  void untilAsked(PlayerWorkspace& workspace, const std::string& id) {
    // The window key is "local-first:" followed by the computer's id. The tests build the same key
    // to check, close and look up the question's window.
    runUntil([&] { return workspace.windows->isOpen("local-first:" + id); });
  }
  static std::vector<std::string> opened(const RecordingPlayerWindows& port) {
    std::vector<std::string> keys;
    for (const auto& request : port.opened) keys.push_back(request.key);
    return keys;
  }

  // The workspace gets this same object, so a controller attached here by a test is one that the
  // workspace sees.
  std::shared_ptr<FakeGamepadSystem> pads = std::make_shared<FakeGamepadSystem>();
};

TEST_F(WorkspaceRequests, TheQuestionOffersInputsByPlatformAndController) {
  // The last two numbers are bit masks. With a controller a Mac has 7 offered and 7 preselected;
  // without one it still has 7 offered but only 3 preselected, so bit 4 is the one that depends on
  // the controller. Android gets 0 and 0 either way, in both spellings of its name.
  struct Case {
    const char* platform;
    bool controller;
    int available;
    int preselected;
  };
  for (const Case& row : {Case{"android", true, 0, 0}, Case{"Android", false, 0, 0}, Case{"macOS", true, 7, 7},
                          Case{"macOS", false, 7, 3}, Case{"Windows", false, 7, 3}}) {
    SCOPED_TRACE(std::string(row.platform) + (row.controller ? " with a controller" : " without"));
    // The fake gamepads outlive a row, so a controller from the row before would otherwise still
    // count in a row that expects none.
    pads->attached.clear();
    if (row.controller) pads->attach(ControllerType::xbox);
    // The rule is first checked on its own. The same two masks must then turn up in the content of
    // the window that a real question opens.
    EXPECT_EQ(PlayerWorkspace::firstStreamInputs(row.platform, row.controller),
              (PlayerWorkspace::FirstStreamInputs{row.available, row.preselected}));

    auto workspace = player();
    const std::string id = workspace->addComputer("Studio", "10.0.0.2", row.platform);
    auto [caller, outcome] = ask(*workspace, id);
    untilAsked(*workspace, id);
    const WindowRequest& shown = windows->opened.back();
    EXPECT_EQ(shown.title, "Streaming request");
    // As tall as the request view it holds, so "Send request" shows.
    EXPECT_EQ(shown.size, (WindowSize{640, 592}));
    EXPECT_EQ(shown.minimum, (WindowSize{640, 592}));
    EXPECT_EQ(shown.content.kind, WindowContent::Kind::localFirst);
    EXPECT_EQ(shown.content.computerID, id);
    ASSERT_TRUE(shown.content.question.has_value());
    EXPECT_EQ(*shown.content.question,
              (LocalFirstQuestion{"Studio", "Auto · 60 FPS · Auto · Auto", "host-key", row.available, row.preselected,
                                  {}}));
    // Declining ends this row's question, so no caller is left suspended when the next row makes
    // its own workspace.
    workspace->finishFirstLocal(id, std::nullopt);
    runUntil([&] { return outcome->done; });
  }
}

TEST_F(WorkspaceRequests, AnAnswerEndsTheQuestionOnceAndClosesItsWindow) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  auto [caller, outcome] = ask(*workspace, id);
  untilAsked(*workspace, id);

  // The window's own decide action answers.
  windows->opened.back().content.question->decide(3);
  // The question has already ended with 3, so this 1 has nothing left to answer. The caller must
  // still receive 3.
  workspace->finishFirstLocal(id, 1);
  runUntil([&] { return outcome->done; });
  EXPECT_EQ(outcome->answer, 3);
  EXPECT_TRUE(workspace->localDrafts.empty());
  EXPECT_FALSE(windows->isOpen("local-first:" + id));
  // The close is the last call the port recorded, so the second answer caused no further window
  // call.
  EXPECT_EQ(windows->calls.back(), "close local-first:" + id);
}

TEST_F(WorkspaceRequests, ASecondQuestionIsAnsweredNoneAndTheFirstStays) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  auto [first, firstOutcome] = ask(*workspace, id);
  untilAsked(*workspace, id);
  // Questions are kept by computer id, so this one collides with the first. It ends at once with
  // an empty answer instead of waiting in line or throwing.
  auto [second, secondOutcome] = ask(*workspace, id);
  runUntil([&] { return secondOutcome->done; });

  EXPECT_EQ(secondOutcome->answer, std::nullopt);
  EXPECT_FALSE(secondOutcome->cancelled);
  EXPECT_FALSE(firstOutcome->done);
  EXPECT_TRUE(workspace->localDrafts.contains(id));
  EXPECT_TRUE(windows->isOpen("local-first:" + id));
  EXPECT_EQ(opened(*windows), std::vector<std::string>{"local-first:" + id});

  // The first caller still gets its 7, which shows that the refused question neither replaced nor
  // ended the stored one.
  workspace->finishFirstLocal(id, 7);
  runUntil([&] { return firstOutcome->done; });
  EXPECT_EQ(firstOutcome->answer, 7);
}

TEST_F(WorkspaceRequests, ClosingTheWindowDeclines) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  auto [caller, outcome] = ask(*workspace, id);
  untilAsked(*workspace, id);
  // The workspace is asked before the port closes the window, and it agrees without a
  // confirmation. Nothing here calls finishFirstLocal: closing the window alone has to end the
  // question.
  ASSERT_TRUE(workspace->windowShouldClose("local-first:" + id));
  windows->closeWindow("local-first:" + id);
  runUntil([&] { return outcome->done; });
  EXPECT_EQ(outcome->answer, std::nullopt);
  EXPECT_FALSE(outcome->cancelled);
  EXPECT_TRUE(workspace->localDrafts.empty());
}

TEST_F(WorkspaceRequests, ACancelledCallerTakesItsQuestionAndWindowAlong) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  auto [caller, outcome] = ask(*workspace, id);
  untilAsked(*workspace, id);
  // Unlike a decline, which arrives as an empty answer, this reaches the waiting coroutine as a
  // CancellationError. The stored question and its window have to go as well, or the computer
  // would still count as being asked.
  caller.cancel();
  runUntil([&] { return outcome->done; });
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_TRUE(workspace->localDrafts.empty());
  EXPECT_FALSE(windows->isOpen("local-first:" + id));
  // A later answer finds nothing to end.
  workspace->finishFirstLocal(id, 3);
  EXPECT_EQ(windows->calls.back(), "close local-first:" + id);
}

TEST_F(WorkspaceRequests, QuittingAndShutdownDecline) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  auto [asked, pending] = ask(*workspace, id);
  untilAsked(*workspace, id);

  workspace->setQuitting(true);
  // A different computer is used, so the empty answer comes from quitting and not from the rule of
  // one question per computer.
  auto [late, lateOutcome] = ask(*workspace, workspace->addComputer("Lab", "10.0.0.3"));
  runUntil([&] { return lateOutcome->done; });
  EXPECT_EQ(lateOutcome->answer, std::nullopt);
  EXPECT_EQ(windows->opened.size(), 1u) << "no window while quitting";

  // Quitting alone left the first question open. Shutdown is what ends it, with an empty answer
  // and not a cancellation, and closes its window.
  workspace->shutdown();
  runUntil([&] { return pending->done; });
  EXPECT_EQ(pending->answer, std::nullopt);
  EXPECT_TRUE(workspace->localDrafts.empty());
  EXPECT_FALSE(windows->isOpen("local-first:" + id));
}

TEST_F(WorkspaceRequests, ShowRequestIgnoresUnknownIdsAndQuittingAndStartsTheConnection) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "127.0.0.1");
  const std::string other = workspace->addComputer("Lab", "127.0.0.1");
  workspace->showRequest("nobody");
  workspace->setQuitting(true);
  workspace->showRequest(id);
  EXPECT_TRUE(workspace->peers.empty());
  // Adding a computer selects it, so the selection is still on the second one. Neither the unknown
  // id nor the request made while quitting has moved it.
  EXPECT_EQ(*workspace->selected.current(), other);
  workspace->setQuitting(false);

  workspace->showRequest(id);
  EXPECT_EQ(*workspace->selected.current(), id);
  ASSERT_TRUE(workspace->peers.contains(id));
  EXPECT_EQ(workspace->peerConnection(id), workspace->peers.at(id)) << "kept and reused";
  // This text is set by the request itself, before the connection has had a chance to succeed or
  // fail.
  EXPECT_EQ(workspace->results.current()->at(id), "Waiting");
  // No host listens there: the failure is the computer's result, nothing else.
  runUntil([&] { return !workspace->peers.at(id)->running(); });
  // Only the change is checked, because the exact text depends on how the connection failed.
  EXPECT_NE(workspace->results.current()->at(id), "Waiting");
  EXPECT_TRUE(windows->opened.empty());
  EXPECT_EQ(workspace->desktop->context(id), nullptr);
}

TEST_F(WorkspaceRequests, PairingByAddressAddsAnUnknownHostOnce) {
  auto workspace = player();
  const std::string known = workspace->addComputer("Studio", "10.0.0.2");
  const auto peer = workspace->localPairPeer("10.0.0.2");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->computer().id, known);
  EXPECT_EQ(workspace->computers.current()->size(), 1u);

  // An address that no computer has becomes a new entry, with the address as its name, and is
  // selected. Its peer belongs to that entry's id.
  const auto added = workspace->localPairPeer("10.0.0.9");
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(workspace->computers.current()->size(), 2u);
  const PlayerComputer& entry = workspace->computers.current()->back();
  EXPECT_EQ(entry.name, "10.0.0.9");
  EXPECT_EQ(entry.address, "10.0.0.9");
  EXPECT_EQ(*workspace->selected.current(), entry.id);
  EXPECT_EQ(added->computer().id, entry.id);
  // The same pointer comes back, so pairing twice with one address adds neither a second computer
  // nor a second connection.
  EXPECT_EQ(workspace->localPairPeer("10.0.0.9"), added);
  EXPECT_EQ(workspace->computers.current()->size(), 2u);
  // This text is the beginning of both stored addresses. A prefix match would return one of their
  // peers, while exact comparison makes a third computer.
  const auto prefix = workspace->localPairPeer("10.0.0.");
  ASSERT_EQ(workspace->computers.current()->size(), 3u) << "only the exact address matches";
  EXPECT_EQ(prefix->computer().address, "10.0.0.");
}

TEST_F(WorkspaceRequests, ReviewModeMakesNoConnections) {
  auto workspace = player(true);
  // No peer is returned, yet the address is still added to the list, so a null result does not
  // mean that nothing changed.
  EXPECT_EQ(workspace->localPairPeer("10.0.0.9"), nullptr);
  EXPECT_EQ(workspace->computers.current()->back().address, "10.0.0.9");
  const std::string id = workspace->computers.current()->front().id;
  // In review mode this opens a session window directly, with input granted, where a normal
  // workspace would start a peer connection.
  workspace->showRequest(id);
  EXPECT_TRUE(workspace->peers.empty());
  EXPECT_TRUE(workspace->session(id).inputGranted);
  EXPECT_TRUE(windows->isOpen("session:" + id));
}

TEST_F(WorkspaceRequests, OpenSelectedShowsASessionAndLeavesAnOfflineComputer) {
  auto workspace = player();
  const std::string id = workspace->addComputer("Studio", "10.0.0.2");
  workspace->openSelectedSession();
  EXPECT_TRUE(workspace->peers.empty()) << "offline: nothing";
  EXPECT_TRUE(windows->opened.empty());

  ReviewSessionState state;
  // The session is put into the state by hand, without a host. The same call that did nothing
  // above now finds a session and opens its window, still without making a peer.
  state.open(id, true);
  workspace->setStateForTest(state);
  workspace->openSelectedSession();
  EXPECT_TRUE(windows->isOpen("session:" + id));
  EXPECT_TRUE(workspace->peers.empty());
}

}  // namespace
}  // namespace zyl::player
