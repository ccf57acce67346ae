/*
 * Drives the sign-in keyboard panel's model against a scripted coordinator, a test clock and a
 * test main queue, so no test waits in real time. An appearance or a key press starts a task;
 * running the queue lets it reach the coordinator and take the answer, and advancing the clock
 * ends the pause between capture attempts. The tests then compare the recorded operations, the
 * model's state and how often it asked to be closed. Keys are sent only after a granted capture,
 * so captureNow() comes before presses that should go out.
 */
#include "stream-ui/sheets/rules/windows_sign_in_panel_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/sheets/rules/tests/support/scripted_sign_in_coordinator.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using Call = test::ScriptedSignInCoordinator::Call;
using Names = std::vector<std::string>;

core::UUID sessionNumbered(std::uint8_t number) {
  core::UUID session;
  session.bytes[0] = number;
  return session;
}

class SignInPanelModel : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ZYLWindowsSignInPanelModel::create(session_, [this] { ++closes_; });
    // The model keeps a weak pointer, so the fixture's own pointer is what keeps the coordinator
    // alive. It has to be set before appeared(), which otherwise finds none and asks for nothing.
    model_->setCoordinator(coordinator_);
  }

  // Shown, with the capture granted at the first attempt.
  void captureNow() {
    // With no scripted answer left, the coordinator grants the capture. A failed ASSERT leaves
    // this helper but not the test that called it.
    model_->appeared();
    queue_.runPending();
    ASSERT_TRUE(model_->captured());
  }
  // Runs the queue and moves the clock on by `by`, then runs it again.
  void wait(platform::Nanoseconds by) {
    // The first run lets a task reach its sleep at the present time; if the clock moved before
    // that, the delay would be counted from too late a moment.
    queue_.runPending();
    clock_.advance(by);
    queue_.runPending();
  }
  std::size_t captures() const {
    std::size_t count = 0;
    for (const auto& name : coordinator_->operations()) count += name == "capture";
    return count;
  }

  // The clock and the queue are declared before the model, so they are destroyed after it.
  platform::ScopedTestClock clock_;
  platform::TestMainQueue queue_;
  core::UUID session_ = sessionNumbered(7);
  std::shared_ptr<test::ScriptedSignInCoordinator> coordinator_ = std::make_shared<test::ScriptedSignInCoordinator>();
  std::shared_ptr<ZYLWindowsSignInPanelModel> model_;
  int closes_ = 0;
};

TEST_F(SignInPanelModel, ShiftLastsForOneKeyAndTheRowsFollowIt) {
  captureNow();
  model_->pressShift();
  EXPECT_EQ(model_->rowText(2), "ASDFGHJKL:\"");
  // Row 2 starts at scan code 30. send() clears Shift at once but passes on its old value, so the
  // recorded call still carries true.
  model_->pressCharacter(2, 0);
  EXPECT_FALSE(model_->shifted()) << "cleared as the key leaves, before its answer";
  EXPECT_EQ(model_->rowText(2), "asdfghjkl;'");
  queue_.runPending();
  EXPECT_EQ(coordinator_->inputs(), (std::vector<Call>{{session_, "input", 30, true}}));

  model_->pressShift();
  model_->pressShift();
  EXPECT_FALSE(model_->shifted());
  EXPECT_EQ(model_->rowText(0), "1234567890-=");
  queue_.runPending();
  EXPECT_EQ(coordinator_->inputs().size(), 1u) << "Shift itself sends nothing";

  model_->pressShift();
  model_->pressSpace();
  queue_.runPending();
  EXPECT_EQ(coordinator_->inputs().back(), (Call{session_, "input", 57, true}));
}

// A key's scan code is the row's first code plus its position: row 0 starts at 2, so position 11
// sends 13, and row 3 starts at 44, so position 9 sends 53.
TEST_F(SignInPanelModel, EveryRowsFirstAndLastKeyInBothModes) {
  const struct {
    std::size_t row;
    std::size_t position;
    std::string plain;
    std::string shifted;
    int scan;
  } cases[] = {
      {0, 0, "1", "!", 2},   {0, 11, "=", "+", 13},  {1, 0, "q", "Q", 16},  {1, 11, "]", "}", 27},
      {2, 0, "a", "A", 30},  {2, 10, "'", "\"", 40}, {3, 0, "z", "Z", 44},  {3, 9, "/", "?", 53},
  };
  captureNow();
  for (const auto& entry : cases) {
    for (const bool shifted : {false, true}) {
      SCOPED_TRACE(entry.plain + (shifted ? " shifted" : ""));
      // A sent key clears Shift, so it is off here and one press turns it on.
      if (shifted) model_->pressShift();
      const auto row = model_->rowText(entry.row);
      EXPECT_EQ(row.substr(entry.position, 1), shifted ? entry.shifted : entry.plain);
      if (entry.position > 0) {
        EXPECT_EQ(row.size(), entry.position + 1) << "the last key of the row";
      }
      model_->pressCharacter(entry.row, entry.position);
      queue_.runPending();
      EXPECT_EQ(coordinator_->inputs().back(), (Call{session_, "input", entry.scan, shifted}));
    }
  }
}

TEST_F(SignInPanelModel, SpecialKeysSendTheirCodesAndCarryTheirLabels) {
  test::ClientLanguage language;
  const struct {
    void (ZYLWindowsSignInPanelModel::*press)();
    int scan;
  } keys[] = {{&ZYLWindowsSignInPanelModel::pressSpace, 57},
              {&ZYLWindowsSignInPanelModel::pressDelete, 14},
              {&ZYLWindowsSignInPanelModel::pressEnter, 28}};
  captureNow();
  for (const auto& key : keys) {
    (model_.get()->*key.press)();
    queue_.runPending();
    EXPECT_EQ(coordinator_->inputs().back(), (Call{session_, "input", key.scan, false}));
  }
  language.store(platform::Json("english"));
  EXPECT_EQ((Names{ZYLWindowsSignInPanelModel::shiftLabel(), ZYLWindowsSignInPanelModel::spaceLabel(),
                   ZYLWindowsSignInPanelModel::deleteLabel(), ZYLWindowsSignInPanelModel::enterLabel(),
                   ZYLWindowsSignInPanelModel::closeLabel()}),
            (Names{"Shift", "Space", "Delete", "Enter", "Close"}));
  language.store(platform::Json("indonesian"));
  EXPECT_EQ((Names{ZYLWindowsSignInPanelModel::shiftLabel(), ZYLWindowsSignInPanelModel::spaceLabel(),
                   ZYLWindowsSignInPanelModel::deleteLabel(), ZYLWindowsSignInPanelModel::enterLabel(),
                   ZYLWindowsSignInPanelModel::closeLabel()}),
            (Names{"Shift", "Spasi", "Hapus", "Enter", "Tutup"}));
}

TEST_F(SignInPanelModel, CaptureGrantedAtTheThirdAttemptEnablesTheKeysAfterExactly400ms) {
  // The attempts fall at 0, 200 and 400 ms. The waits of 199 ms and 1 ms below check both sides of
  // each retry.
  coordinator_->captureAnswers = {false, false, true};
  const auto start = clock_.now();
  model_->appeared();
  queue_.runPending();
  EXPECT_FALSE(model_->keysEnabled());
  // Neither press may have an effect before the capture: the operations compared at the end
  // contain no input.
  model_->pressShift();
  model_->pressCharacter(0, 0);
  EXPECT_FALSE(model_->shifted()) << "Shift is off until the capture";
  wait(199ms);
  EXPECT_EQ(captures(), 1u);
  wait(1ms);
  EXPECT_EQ(captures(), 2u);
  wait(199ms);
  EXPECT_EQ(captures(), 2u);
  EXPECT_FALSE(model_->captured());
  wait(1ms);
  EXPECT_EQ(clock_.now() - start, 400ms);
  EXPECT_TRUE(model_->captured());
  EXPECT_TRUE(model_->keysEnabled());
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "capture", "capture"}));
  EXPECT_EQ(closes_, 0);
}

TEST_F(SignInPanelModel, FiveRefusalsCloseOnceAndTryNoSixthTime) {
  // Exactly five refusals are scripted, so a sixth attempt would be granted and captured() would
  // turn true. The fifth falls at 800 ms, while the ten waits reach 2000 ms.
  coordinator_->captureAnswers = {false, false, false, false, false};
  model_->appeared();
  for (int step = 0; step < 10; ++step) wait(200ms);
  EXPECT_EQ(captures(), 5u);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(model_->captured());
}

TEST_F(SignInPanelModel, HiddenDuringTheAttemptsStopsThemWithoutClosing) {
  coordinator_->captureAnswers = {false, false, false, false, false};
  model_->appeared();
  wait(200ms);
  EXPECT_EQ(captures(), 2u);
  // Hides the panel while its task sleeps between the second and third attempt. A release is sent
  // although no capture was granted, and the cancelled task skips the close that five refusals
  // would bring.
  model_->disappeared();
  for (int step = 0; step < 10; ++step) wait(200ms);
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "capture", "release"}));
  EXPECT_EQ(closes_, 0);
  EXPECT_FALSE(model_->captured());
}

TEST_F(SignInPanelModel, ARefusedKeyClosesThePanelWhichReleasesWhenHidden) {
  captureNow();
  coordinator_->inputAnswer = false;
  model_->pressShift();
  model_->pressEnter();
  queue_.runPending();
  // The refusal asks for the panel to be closed but sends no release; that waits for
  // disappeared().
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(model_->shifted());
  EXPECT_FALSE(model_->sending());
  model_->disappeared();
  queue_.runPending();
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "input", "release"}));
  EXPECT_EQ(coordinator_->calls.back(), (Call{session_, "release", std::nullopt, false}));
}

TEST_F(SignInPanelModel, OneKeyAtATimeInTheOrderPressed) {
  coordinator_->holdInputs = true;
  captureNow();
  model_->pressCharacter(1, 0);
  // Dropped, not queued: row 1 starts at 16, and the calls compared below hold 16 and 18 but no
  // 17.
  model_->pressCharacter(1, 1);  // while the first is in flight
  queue_.runPending();
  EXPECT_TRUE(model_->sending());
  EXPECT_FALSE(model_->keysEnabled());
  ASSERT_EQ(coordinator_->heldInputs.size(), 1u);
  coordinator_->heldInputs[0].give(true);
  queue_.runPending();
  EXPECT_FALSE(model_->sending());
  model_->pressCharacter(1, 2);
  queue_.runPending();
  coordinator_->heldInputs[1].give(true);
  queue_.runPending();
  model_->disappeared();
  queue_.runPending();
  EXPECT_EQ(coordinator_->calls,
            (std::vector<Call>{{session_, "show", std::nullopt, false},
                               {session_, "capture", std::nullopt, false},
                               {session_, "input", 16, false},
                               {session_, "input", 18, false},
                               {session_, "release", std::nullopt, false}}));
  EXPECT_EQ(closes_, 0);
}

TEST_F(SignInPanelModel, ALateAnswerAfterThePanelIsGoneTouchesNothing) {
  coordinator_->holdInputs = true;
  coordinator_->inputAnswer = false;
  captureNow();
  int changes = 0;
  model_->setOnChange([&changes] { ++changes; });
  model_->pressCharacter(3, 0);
  queue_.runPending();
  model_->disappeared();
  // Taken after disappeared(), which reports a change of its own.
  const int changesBefore = changes;
  // Drops the last reference to the model. The waiting input() has just a weak pointer, finds no
  // model when the answer comes and returns before it could close or notify.
  model_.reset();
  queue_.runPending();
  ASSERT_EQ(coordinator_->heldInputs.size(), 1u);
  coordinator_->heldInputs[0].give(false);
  queue_.runPending();
  EXPECT_EQ(changes, changesBefore);
  EXPECT_EQ(closes_, 0);
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "input", "release"}));
}

TEST_F(SignInPanelModel, ALateRefusalAfterHidingClosesNothing) {
  coordinator_->holdInputs = true;
  captureNow();
  model_->pressCharacter(3, 0);
  queue_.runPending();
  // Here the model lives on. Hiding sets its capture to false, so the refusal closes nothing, yet
  // the answer still resets sending; otherwise the panel would accept no key when shown again.
  model_->disappeared();
  coordinator_->heldInputs[0].give(false);
  queue_.runPending();
  EXPECT_EQ(closes_, 0);
  EXPECT_FALSE(model_->sending());
}

TEST_F(SignInPanelModel, WithoutACoordinatorNothingIsSentAndOnlyCloseWorks) {
  // With an empty weak pointer the appearance task ends before "show". That does not count as
  // refusals, so the one close below comes from pressClose().
  model_->setCoordinator({});
  model_->appeared();
  for (int step = 0; step < 3; ++step) wait(200ms);
  EXPECT_FALSE(model_->keysEnabled());
  model_->pressShift();
  model_->pressCharacter(0, 0);
  model_->send(30);
  model_->pressClose();
  model_->disappeared();
  queue_.runPending();
  EXPECT_TRUE(coordinator_->calls.empty());
  EXPECT_EQ(closes_, 1);
}

TEST_F(SignInPanelModel, ACoordinatorGoneMidwayCountsAsRefusals) {
  coordinator_->captureAnswers = {false};
  model_->appeared();
  queue_.runPending();
  // Destroys the coordinator, since the model's pointer is weak. The four attempts left get false
  // at 200, 400, 600 and 800 ms, and the last of them closes the panel.
  coordinator_.reset();
  for (int step = 0; step < 6; ++step) wait(200ms);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(model_->captured());
}

TEST_F(SignInPanelModel, ANewSessionRestartsTheRequestsAndKeepsTheCapture) {
  captureNow();
  const auto next = sessionNumbered(8);
  coordinator_->captureAnswers = {false};
  // The refusal is scripted first, so it meets the new session's first capture. Hiding clears the
  // capture but a new session does not, so captured() stays true through the retry 200 ms later
  // and no release is sent in between.
  model_->setSession(next);
  queue_.runPending();
  EXPECT_TRUE(model_->captured()) << "kept while the new session asks again";
  wait(200ms);
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "show", "capture", "capture"}));
  EXPECT_EQ(coordinator_->calls.back().session, next);
  model_->pressDelete();
  queue_.runPending();
  EXPECT_EQ(coordinator_->calls.back(), (Call{next, "input", 14, false}));
}

TEST_F(SignInPanelModel, HidingAndShowingAgainAsksForTheKeyboardAgain) {
  captureNow();
  model_->disappeared();
  EXPECT_FALSE(model_->captured());
  // The panel is no longer visible, so this call returns early and a single release is recorded.
  model_->disappeared();  // once only
  queue_.runPending();
  model_->appeared();
  queue_.runPending();
  EXPECT_EQ(coordinator_->operations(), (Names{"show", "capture", "release", "show", "capture"}));
  EXPECT_TRUE(model_->captured());
}

}  // namespace
}  // namespace zyl::ui
