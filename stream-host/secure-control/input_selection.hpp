#pragma once
// Which of the requested input devices may be used, and whether the request
// asks for more than that and so needs the user's review. The touch screen
// (8) is never allowed: asking for it always needs review. A plain value.
#include <optional>

namespace zyl::host {

struct ZYLInputSelection {
  int allowed = 0;              // the devices that may be used at all
  int selected = 0;             // the requested devices that are allowed
  bool requiresReview = false;  // a requested device is not allowed

  // allowed = (available, absent: none) AND mouse|keyboard|gamepad AND
  // (permission, absent: all three); decided by the smart engine's input
  // check. A mask outside 0..15 is smart::ZYLSmartError
  // "invalid_input_devices".
  ZYLInputSelection(int requested, std::optional<int> available, std::optional<int> permission);
};

}  // namespace zyl::host
