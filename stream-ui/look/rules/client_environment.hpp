#pragma once
// What the client's views read from their surroundings rather than from the
// presentation: the text size, whether motion is reduced and the sign-in
// keyboard's coordinator. A plain value; the Qt layer keeps one on the
// client's root widget.
#include <memory>
#include <utility>

#include "stream-ui/look/rules/text_size.hpp"

namespace zyl::ui {

class ZYLWindowsSignInCoordinator;

// The coordinator that the sign-in keyboard reaches, held weakly; set by the
// owner that embeds the client around its root screen, never by a client
// view. Two are equal when they name the same coordinator (or none).
struct ZYLSignInCoordinatorSlot : std::weak_ptr<ZYLWindowsSignInCoordinator> {
  using std::weak_ptr<ZYLWindowsSignInCoordinator>::weak_ptr;
  friend bool operator==(const ZYLSignInCoordinatorSlot& a, const ZYLSignInCoordinatorSlot& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  }
};

struct ZYLClientEnvironment {
  // Spelled out so a brace list of the first two fields stays complete.
  ZYLClientEnvironment() = default;
  ZYLClientEnvironment(ZYLTextSize textSize, bool reduceMotion, ZYLSignInCoordinatorSlot coordinator = {})
      : textSize(textSize), reduceMotion(reduceMotion), windowsSignInCoordinator(std::move(coordinator)) {}

  ZYLTextSize textSize = kDefaultTextSize;
  bool reduceMotion = false;
  ZYLSignInCoordinatorSlot windowsSignInCoordinator;

  friend bool operator==(const ZYLClientEnvironment&, const ZYLClientEnvironment&) = default;
};

}  // namespace zyl::ui
