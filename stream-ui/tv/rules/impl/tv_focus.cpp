/*
 * Chooses the focused element by geometry alone. Both searches scan the candidates once, skip
 * disabled ones and return a position in the span they were given, or nothing if none qualifies.
 * Moving focus compares centres, while the first focus compares top-left corners.
 */
#include "stream-ui/tv/rules/impl/tv_focus.hpp"

#include <cmath>

namespace zyl::ui {

std::optional<std::size_t> nextFocus(const ZYLStageRect& current, std::span<const ZYLFocusCandidate> candidates,
                                     ZYLFocusDirection direction) {
  std::optional<std::size_t> best;
  double bestScore = 0;
  for (std::size_t at = 0; at < candidates.size(); ++at) {
    const auto& candidate = candidates[at];
    if (!candidate.enabled) continue;
    const double dx = candidate.rect.centreX() - current.centreX();
    const double dy = candidate.rect.centreY() - current.centreY();
    // The half-plane begins at the focused element's edge on that side, so
    // an element beside it never counts as below it, nor one below as beside.
    double along = 0;
    // Both offsets keep their sign here; the half-plane test below makes sure `along` is positive
    // when it is scored.
    double across = 0;
    bool beyond = false;
    switch (direction) {
      case ZYLFocusDirection::up:
        along = -dy, across = dx, beyond = candidate.rect.centreY() < current.y;
        break;
      case ZYLFocusDirection::down:
        along = dy, across = dx, beyond = candidate.rect.centreY() > current.y + current.height;
        break;
      case ZYLFocusDirection::left:
        along = -dx, across = dy, beyond = candidate.rect.centreX() < current.x;
        break;
      case ZYLFocusDirection::right:
        along = dx, across = dy, beyond = candidate.rect.centreX() > current.x + current.width;
        break;
    }
    if (!beyond) continue;
    // Moving right, a candidate 300 ahead and 100 off the line scores 500 and loses to one 400
    // straight ahead.
    const double score = along + 2 * std::abs(across);
    // The strict comparison keeps the earlier candidate on a tie.
    if (!best || score < bestScore) {
      best = at;
      bestScore = score;
    }
  }
  return best;
}

std::optional<std::size_t> firstFocus(std::span<const ZYLFocusCandidate> candidates) {
  std::optional<std::size_t> best;
  for (std::size_t at = 0; at < candidates.size(); ++at) {
    const auto& candidate = candidates[at];
    if (!candidate.enabled) continue;
    if (!best) {
      best = at;
      continue;
    }
    const auto& held = candidates[*best].rect;
    // Rows are compared exactly: y 100 beats y 101 even when the latter lies further left.
    if (candidate.rect.y < held.y || (candidate.rect.y == held.y && candidate.rect.x < held.x)) best = at;
  }
  return best;
}

}  // namespace zyl::ui
