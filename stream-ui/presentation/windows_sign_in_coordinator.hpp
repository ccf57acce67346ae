#pragma once
// What the sign-in keyboard panel asks of the coordinator during a session
// to a desktop host at its sign-in screen: send one keyboard operation. The
// coordinator implements it, so the panel stays below the coordinator.
// Called and resumed on the main queue.
#include <optional>
#include <string>

#include "platform/main_task.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::ui {

class ZYLWindowsSignInCoordinator {
 public:
  virtual ~ZYLWindowsSignInCoordinator() = default;

  // `operation` names the key action, `scan` its PC scan code when it has
  // one, `shifted` whether Shift is held; true when the host took it.
  virtual platform::MainTask<bool> windowsKeyboard(core::UUID session, std::string operation,
                                                   std::optional<int> scan, bool shifted) = 0;
};

}  // namespace zyl::ui
