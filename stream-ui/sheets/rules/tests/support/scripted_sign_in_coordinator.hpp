#pragma once
// A sign-in coordinator for the keyboard panel's tests that records every
// operation and answers as the test scripts it: capture answers one by one,
// inputs at once or held until the test gives them. Main queue only.
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_task.hpp"
#include "stream-ui/presentation/windows_sign_in_coordinator.hpp"

namespace zyl::ui::test {

class ScriptedSignInCoordinator final : public ZYLWindowsSignInCoordinator {
 public:
  struct Call {
    core::UUID session;
    std::string operation;
    std::optional<int> scan;
    bool shifted = false;
    friend bool operator==(const Call&, const Call&) = default;
  };

  platform::MainTask<bool> windowsKeyboard(core::UUID session, std::string operation, std::optional<int> scan,
                                           bool shifted) override {
    calls.push_back({session, operation, scan, shifted});
    if (operation == "capture" && !captureAnswers.empty()) {
      const bool granted = captureAnswers.front();
      captureAnswers.pop_front();
      co_return granted;
    }
    if (operation == "input" && holdInputs) {
      platform::OneShot<bool> answer;
      heldInputs.push_back(answer);
      co_return co_await answer;
    }
    co_return operation == "input" ? inputAnswer : true;
  }

  // The operation names in the order asked.
  std::vector<std::string> operations() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.operation);
    return names;
  }
  std::vector<Call> inputs() const {
    std::vector<Call> found;
    for (const auto& call : calls) {
      if (call.operation == "input") found.push_back(call);
    }
    return found;
  }

  std::deque<bool> captureAnswers;  // then every capture is granted
  bool inputAnswer = true;
  bool holdInputs = false;
  std::vector<platform::OneShot<bool>> heldInputs;
  std::vector<Call> calls;
};

}  // namespace zyl::ui::test
