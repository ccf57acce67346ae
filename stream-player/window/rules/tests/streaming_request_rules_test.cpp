// The streaming request view's presentation table and the outgoing panel's
// controller over a scripted start step, on a main queue the test drives.
#include <gtest/gtest.h>

#include <exception>
#include <thread>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/streaming_request_outgoing.hpp"
#include "stream-player/window/rules/streaming_request_presentation.hpp"
#include "stream-player/window/rules/tests/support/scripted_request_start.hpp"

namespace zyl::player {
namespace {

using Direction = StreamingRequestDirection;

class StreamingRequestTest : public ::testing::Test {
 protected:
  // English, so the looked-up texts read as the catalog's English side.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::english); }
};

using StreamingRequestPresentationTable = StreamingRequestTest;

// Gives "-" for a missing button, so a table row can state either a label or "no button" in one
// string, and an empty optional is never read.
std::string label(const std::optional<StreamingRequestButton>& button) { return button ? button->label : "-"; }

// The fields read in order: direction, waiting, busy, message, available inputs, chosen inputs.
// The dismiss label is settled by precedence: waiting gives "Cancel request", then a message gives
// "Tutup", then an incoming direction gives "Decline", and what remains gives "Batal". The primary
// button exists only when the direction is not local and there is neither waiting nor a message;
// busy keeps it but disables it.
TEST_F(StreamingRequestPresentationTable, TextsAndButtonsFollowTheFields) {
  struct Case {
    const char* what;
    StreamingRequestFields fields;
    const char* title;
    const char* subtitle;
    const char* peerKind;
    bool inputs;
    // Held as strings, not pointers, so that a looked-up text lives as long as its row.
    std::string dismiss;
    DismissStyle style;
    std::string primary;  // "-": none
    // Compared only when the row has a primary button; in the "-" rows the value is a filler.
    bool primaryEnabled;
  };
  const auto tr = [](const char* text) { return host::ZYLHostRoleText::localizedCopy(text); };
  // The rows keep pointers into these two strings, so both must stay alive and unchanged until the
  // loop below ends. `ask` belongs to the local, player and incoming player directions, `offer` to
  // host and incoming host.
  const std::string ask = "Request screen and audio from this Host.";
  const std::string offer = "Wants to start streaming to this device.";
  const Case cases[] = {
      {"local", {Direction::local, false, false, "", 7, 7}, "Connecting to Host", ask.c_str(), "Host", false,
       tr("Batal"), DismissStyle::manager, "-", false},
      {"local with a message", {Direction::local, false, false, "boom", 7, 7}, "Connecting to Host", ask.c_str(),
       "Host", false, tr("Tutup"), DismissStyle::manager, "-", false},
      {"player", {Direction::player, false, false, "", 7, 7}, "Streaming request", ask.c_str(), "Host", true,
       tr("Batal"), DismissStyle::manager, "Send request", true},
      {"host", {Direction::host, false, false, "", 7, 7}, "Streaming request", offer.c_str(), "Player", true,
       tr("Batal"), DismissStyle::manager, "Send request", true},
      {"incoming host", {Direction::incomingHost, false, false, "", 7, 7}, "Streaming request", offer.c_str(), "Host",
       true, "Decline", DismissStyle::decline, "Accept", true},
      {"incoming player", {Direction::incomingPlayer, false, false, "", 7, 7}, "Streaming request", ask.c_str(),
       "Player", true, "Decline", DismissStyle::decline, "Accept", true},
      {"incoming host failed", {Direction::incomingHost, false, false, "boom", 7, 7}, "Streaming request",
       offer.c_str(), "Host", true, tr("Tutup"), DismissStyle::manager, "-", false},
      {"incoming player failed", {Direction::incomingPlayer, false, false, "boom", 7, 7}, "Streaming request",
       ask.c_str(), "Player", true, tr("Tutup"), DismissStyle::manager, "-", false},
      {"player failed", {Direction::player, false, false, "boom", 7, 7}, "Streaming request", ask.c_str(), "Host",
       true, tr("Tutup"), DismissStyle::manager, "-", false},
      {"host failed", {Direction::host, false, false, "boom", 7, 7}, "Streaming request", offer.c_str(), "Player", true,
       tr("Tutup"), DismissStyle::manager, "-", false},
      // Waiting wins over an incoming direction and over a message.
      {"host waiting", {Direction::host, true, false, "", 7, 7}, "Streaming request", offer.c_str(), "Player", true,
       "Cancel request", DismissStyle::manager, "-", false},
      {"incoming player waiting with a message", {Direction::incomingPlayer, true, false, "boom", 7, 7},
       "Streaming request", ask.c_str(), "Player", true, "Cancel request", DismissStyle::manager, "-", false},
      {"player busy", {Direction::player, false, true, "", 7, 7}, "Streaming request", ask.c_str(), "Host", true,
       tr("Batal"), DismissStyle::manager, "Send request", false},
      {"incoming host busy", {Direction::incomingHost, false, true, "", 7, 7}, "Streaming request", offer.c_str(),
       "Host", true, "Decline", DismissStyle::decline, "Accept", false},
  };
  for (const auto& c : cases) {
    const auto shown = StreamingRequestPresentation::of(c.fields);
    EXPECT_EQ(shown.title, c.title) << c.what;
    EXPECT_EQ(shown.subtitle, c.subtitle) << c.what;
    EXPECT_EQ(shown.peerKind, c.peerKind) << c.what;
    EXPECT_EQ(shown.showsInputs, c.inputs) << c.what;
    EXPECT_EQ(shown.dismiss.label, c.dismiss) << c.what;
    // Dismissing stays possible in each row, also in the busy ones where the primary button is
    // disabled.
    EXPECT_TRUE(shown.dismiss.enabled) << c.what;
    EXPECT_EQ(shown.dismissStyle, c.style) << c.what;
    EXPECT_EQ(label(shown.primary), c.primary) << c.what;
    if (shown.primary) {
      EXPECT_EQ(shown.primary->enabled, c.primaryEnabled) << c.what;
    }
  }
}

// The last two numbers of the fields are the available and the chosen mask, with 1 for mouse, 2
// for keyboard and 4 for gamepad. A chosen mask of 5 is 1 + 4, so mouse and gamepad are on.
// Whether a box is on follows the chosen mask alone. To be enabled it also needs its available
// bit, no waiting, no busy and a direction other than incoming host: with 2 available and 3
// chosen, the mouse box is on but locked.
TEST_F(StreamingRequestPresentationTable, CheckboxesShowTheMaskAndAreLockedWhereTheViewSays) {
  struct Case {
    const char* what;
    StreamingRequestFields fields;
    bool on[3];
    bool enabled[3];
  };
  const Case cases[] = {
      {"all available", {Direction::player, false, false, "", 7, 5}, {true, false, true}, {true, true, true}},
      {"keyboard only available", {Direction::host, false, false, "", 2, 3}, {true, true, false}, {false, true, false}},
      // Nothing available: set bits still show as on.
      {"none available", {Direction::player, false, false, "", 0, 7}, {true, true, true}, {false, false, false}},
      {"waiting", {Direction::host, true, false, "", 7, 1}, {true, false, false}, {false, false, false}},
      {"busy", {Direction::incomingPlayer, false, true, "", 7, 6}, {false, true, true}, {false, false, false}},
      {"incoming host is read-only", {Direction::incomingHost, false, false, "", 7, 2}, {false, true, false},
       {false, false, false}},
      {"incoming player", {Direction::incomingPlayer, false, false, "", 7, 2}, {false, true, false},
       {true, true, true}},
      // A failure leaves the inputs editable.
      {"failed", {Direction::host, false, false, "boom", 7, 7}, {true, true, true}, {true, true, true}},
  };
  for (const auto& c : cases) {
    const auto shown = StreamingRequestPresentation::of(c.fields);
    // The order of the boxes is part of the contract: index 0, 1 and 2 carry bits 1, 2 and 4, and
    // other tests pick a box by its index.
    const int bits[] = {1, 2, 4};
    const char* labels[] = {"Mouse", "Keyboard", "Gamepad"};
    for (int index = 0; index < 3; ++index) {
      const auto& box = shown.checkboxes[static_cast<std::size_t>(index)];
      EXPECT_EQ(box.bit, bits[index]) << c.what;
      EXPECT_EQ(box.label, labels[index]) << c.what;
      EXPECT_EQ(box.on, c.on[index]) << c.what << " " << labels[index];
      EXPECT_EQ(box.enabled, c.enabled[index]) << c.what << " " << labels[index];
    }
  }
}

// The call sets or clears a bit and never flips it. Adding keyboard to 5 gives 5 + 2 = 7, while
// clearing mouse in 6, where it is not set, leaves 6.
TEST_F(StreamingRequestPresentationTable, TogglingSetsOrClearsOnlyItsBit) {
  EXPECT_EQ(toggledInputs(0, kInputKeyboard, true), 2);
  EXPECT_EQ(toggledInputs(5, kInputKeyboard, true), 7);
  EXPECT_EQ(toggledInputs(7, kInputMouse, false), 6);
  EXPECT_EQ(toggledInputs(6, kInputMouse, false), 6);
  // Bits outside the three stay as they were.
  EXPECT_EQ(toggledInputs(8 | 4, kInputGamepad, false), 8);
}

TEST_F(StreamingRequestPresentationTable, LooksTextsUpInTheInterfaceLanguage) {
  // Replaces the English chosen in SetUp. It has to come before both the presentation and the
  // expected lookups, so that the two sides are compared in the same language.
  host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  const auto shown = StreamingRequestPresentation::of({Direction::host, false, false, "", 7, 7});
  const auto tr = [](const char* text) { return host::ZYLHostRoleText::localizedCopy(text); };
  EXPECT_EQ(shown.title, tr("Streaming request"));
  EXPECT_EQ(shown.inputsHeading, tr("Layar & audio"));
  EXPECT_EQ(shown.dismiss.label, tr("Batal"));
  EXPECT_EQ(label(shown.primary), tr("Send request"));
  // The peer kind and the checkbox labels are shown as they stand.
  EXPECT_EQ(shown.peerKind, "Player");
  EXPECT_EQ(shown.checkboxes[2].label, "Gamepad");
}

// Drives the controller without a window: the scripted start keeps each request for the test to
// answer, and results wait in the main queue until the test runs it.
class StreamingRequestController : public StreamingRequestTest {
 protected:
  // The callbacks capture the fixture, so a controller must not be used after its test. The change
  // counter is attached once the controller exists, so it counts only what happens after that.
  std::shared_ptr<StreamingRequestOutgoing> make(int available, bool sendNow) {
    auto controller = StreamingRequestOutgoing::make({fence, start.step(), [this] { ++closes; }, available, sendNow});
    controller->onChange([this] { ++changes; });
    return controller;
  }
  // What the view would show now.
  static StreamingRequestPresentation shown(const StreamingRequestOutgoing& controller) {
    return StreamingRequestPresentation::of(controller.fields());
  }

  // Declared ahead of the other members, so it exists before them and is destroyed after them.
  platform::TestMainQueue main;
  std::shared_ptr<smart::ZYLSmartFence> fence = smart::ZYLSmartFence::make();
  ScriptedRequestStart start;
  // How often the panel was asked to close: once after a success, not at all after a failure or a
  // dropped result.
  int closes = 0;
  int changes = 0;
};

// The chosen inputs start out as the available mask, so a controller made with 5 sends mouse and
// gamepad. Waiting is already true before the start step has been called; the call itself happens
// in shown().
TEST_F(StreamingRequestController, SendNowStartsWhenShownWithEveryAvailableInputAndWaitsFromTheFirstFrame) {
  auto controller = make(5, true);
  // Before the view is shown, it already shows the request as running.
  EXPECT_TRUE(controller->waiting());
  EXPECT_EQ(shown(*controller).dismiss.label, "Cancel request");
  EXPECT_FALSE(shown(*controller).primary);
  EXPECT_TRUE(start.calls.empty());
  controller->shown();
  ASSERT_EQ(start.calls.size(), 1u);
  EXPECT_EQ(start.calls[0].inputs, 5);
  EXPECT_EQ(start.calls[0].fence, fence);
  EXPECT_EQ(controller->phase(), StreamingRequestOutgoing::Phase::sending);
  // A null exception pointer means success. Answering does not close the panel directly; that
  // happens when the main queue runs.
  start.calls[0].completion(nullptr);
  EXPECT_EQ(closes, 0) << "the result is taken on the main queue";
  main.runPending();
  EXPECT_EQ(closes, 1);
}

TEST_F(StreamingRequestController, WithoutSendNowItIsReadyUntilSentAndSendsTheChosenInputs) {
  auto controller = make(7, false);
  controller->shown();
  EXPECT_TRUE(start.calls.empty());
  EXPECT_EQ(controller->phase(), StreamingRequestOutgoing::Phase::ready);
  EXPECT_EQ(label(shown(*controller).primary), "Send request");
  // Clears the keyboard bit: 7 - 2 = 5, the value the start step must receive.
  controller->setInputs(toggledInputs(controller->inputs(), kInputKeyboard, false));
  controller->send();
  controller->send();  // a second press while it runs
  // An ASSERT, since the lines below read calls[0] and must not run if no call was made.
  ASSERT_EQ(start.calls.size(), 1u);
  EXPECT_EQ(start.calls[0].inputs, 5);
  EXPECT_EQ(shown(*controller).dismiss.label, "Cancel request");
  // A success from the host's worker thread reaches the panel on the main queue.
  std::thread([done = start.calls[0].completion] { done(nullptr); }).join();
  // The thread has been joined, so its result is already queued here. Without the join this could
  // run too early and find nothing.
  main.runPending();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(controller->waiting());
}

TEST_F(StreamingRequestController, AFailureShowsItsTextAndOnlyTutupAndSendsNothingMore) {
  auto controller = make(7, true);
  controller->shown();
  ASSERT_EQ(start.calls.size(), 1u);
  // The exception's own text becomes the message unchanged.
  start.calls[0].completion(std::make_exception_ptr(std::runtime_error("Perangkat menolak permintaan")));
  main.runPending();
  // A failure keeps the panel open so that its message can be read.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(controller->message(), "Perangkat menolak permintaan");
  EXPECT_EQ(controller->phase(), StreamingRequestOutgoing::Phase::failed);
  const auto failed = shown(*controller);
  EXPECT_EQ(failed.dismiss.label, host::ZYLHostRoleText::localizedCopy("Tutup"));
  EXPECT_FALSE(failed.primary);
  EXPECT_TRUE(failed.checkboxes[0].enabled) << "the inputs stay editable";
  // Showing the view again does not resend a failed request.
  controller->shown();
  EXPECT_EQ(start.calls.size(), 1u);
}

// After gone() the wait is over at once, and a result that arrives later must leave no trace: no
// close, no message and no change notice. Both outcomes are tried, since success and failure would
// otherwise act differently.
TEST_F(StreamingRequestController, ACancelledRequestIgnoresALateResult) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "late success" : "late failure");
    // Both rounds share one fixture, so calls and closes are reset by hand; otherwise calls[0]
    // would still be the first round's request.
    start.calls.clear();
    closes = 0;
    auto controller = make(7, false);
    controller->send();
    ASSERT_EQ(start.calls.size(), 1u);
    controller->gone();
    EXPECT_FALSE(controller->waiting());
    // Read after gone(), so a notice sent by the cancelling itself does not count against the late
    // result.
    const int changesBefore = changes;
    start.calls[0].completion(succeeds ? nullptr : std::make_exception_ptr(std::runtime_error("request_ended")));
    main.runPending();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(controller->message().empty());
    EXPECT_EQ(changes, changesBefore);
  }
}

// The kept completion outlives the controller here. It must therefore cope with the controller's
// absence both when it is called and when the main queue runs.
TEST_F(StreamingRequestController, AResultAfterTheControllerWentIsDropped) {
  auto controller = make(7, false);
  controller->send();
  ASSERT_EQ(start.calls.size(), 1u);
  auto done = start.calls[0].completion;
  // Gives up the test's own reference while the request is still unanswered.
  controller.reset();
  done(nullptr);
  main.runPending();
  EXPECT_EQ(closes, 0);
}

// The fence is closed before the view is shown, so both the automatic start and an explicit send
// must stop at it. The controller ends as finished, not as failed.
TEST_F(StreamingRequestController, AClosedFenceStartsNothing) {
  auto controller = make(7, true);
  fence->close();
  controller->shown();
  controller->send();
  EXPECT_TRUE(start.calls.empty());
  EXPECT_EQ(controller->phase(), StreamingRequestOutgoing::Phase::finished);
}

}  // namespace
}  // namespace zyl::player
