#pragma once
// A sign-in coordinator for tests of the keyboard panel: it records every
// keyboard operation it is asked for and answers each with `answer`. Main
// queue only, like the coordinator it stands for.
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/presentation/windows_sign_in_coordinator.hpp"

namespace zyl::ui::test {

class RecordingSignInCoordinator final : public ZYLWindowsSignInCoordinator {
 public:
  struct Call {
    core::UUID session;
    std::string operation;
    std::optional<int> scan;
    bool shifted = false;

    friend bool operator==(const Call&, const Call&) = default;
  };

  platform::MainTask<bool> windowsKeyboard(core::UUID session, std::string operation, std::optional<int> scan,
                                           bool shifted) override;

  bool answer = true;
  std::vector<Call> calls;
};

}  // namespace zyl::ui::test
