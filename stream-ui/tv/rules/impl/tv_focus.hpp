#pragma once
// The television's directional focus as a positional rule over rectangles
// on the stage, free of any toolkit: from the focused element, the enabled
// candidate whose centre lies in the direction's half-plane (beyond the
// focused element's edge on that side) with the least
// distance along the direction plus twice its offset across it; none, and
// focus stays. When a screen appears, the top-most then left-most enabled
// element takes focus.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zyl::ui {

struct ZYLStageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double centreX() const { return x + width / 2; }
  double centreY() const { return y + height / 2; }
  friend bool operator==(const ZYLStageRect&, const ZYLStageRect&) = default;
};

struct ZYLFocusCandidate {
  ZYLStageRect rect;
  bool enabled = true;
};

enum class ZYLFocusDirection : std::uint8_t { up, down, left, right };

// The candidate focus moves to, by its position in `candidates`; ties go to
// the earlier one. The current element is never its own neighbour.
std::optional<std::size_t> nextFocus(const ZYLStageRect& current, std::span<const ZYLFocusCandidate> candidates,
                                     ZYLFocusDirection direction);

// The element that takes focus when nothing has it.
std::optional<std::size_t> firstFocus(std::span<const ZYLFocusCandidate> candidates);

}  // namespace zyl::ui
