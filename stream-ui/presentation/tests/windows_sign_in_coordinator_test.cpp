/*
 * Drives the recording coordinator through its interface on a test queue, and checks that calls
 * and answers arrive in order.
 */
#include "stream-ui/presentation/windows_sign_in_coordinator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-ui/presentation/tests/support/recording_sign_in_coordinator.hpp"

namespace zyl::ui {
namespace {

using Call = test::RecordingSignInCoordinator::Call;

// The task keeps only pointers, so the coordinator and the answers must outlive it.
platform::MainTask<> press(ZYLWindowsSignInCoordinator* coordinator, core::UUID session, std::optional<int> scan,
                           bool shifted, std::vector<bool>* answers) {
  answers->push_back(co_await coordinator->windowsKeyboard(session, "key", scan, shifted));
}

// Runs the queue until nothing is pending: every task here stays on it.
void drain(platform::TestMainQueue& queue) {
  // Repeats because a task that resumes may queue further work.
  while (queue.runPending() > 0) {
  }
}

TEST(WindowsSignInCoordinator, ThePanelsOperationsReachTheCoordinatorInOrder) {
  platform::TestMainQueue queue;
  test::RecordingSignInCoordinator recording;
  core::UUID session;
  session.bytes[3] = 0x42;
  std::vector<bool> answers;
  press(&recording, session, 0x1e, true, &answers);
  EXPECT_TRUE(recording.calls.empty()) << "a task never starts inline";
  drain(queue);
  // Changed only after the first press has finished; set before that drain, it would turn the
  // first answer false as well.
  recording.answer = false;
  press(&recording, session, std::nullopt, false, &answers);
  drain(queue);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(recording.calls,
            (std::vector<Call>{{session, "key", 0x1e, true}, {session, "key", std::nullopt, false}}));
}

}  // namespace
}  // namespace zyl::ui
