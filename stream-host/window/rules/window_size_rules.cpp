/*
 * Gives the smallest size for a kind of window and clamps a proposed size to it, each side
 * separately and with no upper limit.
 */
#include "stream-host/window/rules/window_size_rules.hpp"

#include <algorithm>

namespace zyl::host {

WindowSize resizeMinimum(HostWindowKind kind) {
  return kind == HostWindowKind::main ? WindowSize{1152, 508} : WindowSize{760, 560};
}

WindowSize resizeAnswer(HostWindowKind kind, WindowSize proposed) {
  const auto minimum = resizeMinimum(kind);
  return {std::max(proposed.width, minimum.width), std::max(proposed.height, minimum.height)};
}

}  // namespace zyl::host
