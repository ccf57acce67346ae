/*
 * Stores the arguments in `calls` when the task's body runs, then returns whatever `answer` holds
 * at that moment.
 */
#include "stream-ui/presentation/tests/support/recording_sign_in_coordinator.hpp"

#include <utility>

namespace zyl::ui::test {

platform::MainTask<bool> RecordingSignInCoordinator::windowsKeyboard(core::UUID session, std::string operation,
                                                                     std::optional<int> scan, bool shifted) {
  calls.push_back({session, std::move(operation), scan, shifted});
  co_return answer;
}

}  // namespace zyl::ui::test
