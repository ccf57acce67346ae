// Touch and on-screen control input: touches on the host's screen, the
// emulated trackpad that moves the host's pointer, the control mode they
// depend on, and on-screen controls' events passed straight on.
#include <algorithm>
#include <cmath>

#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/coordinator/on_screen_control_mode.hpp"

namespace zyl::ui {

namespace {

constexpr std::string_view kTouchpad = "touchpad";
// Screen touches go out as the host's first pointer.
constexpr std::uint16_t kTouchPointer = 1;
// One finger across the whole video moves the pointer 1.2 video widths.
constexpr double kTrackpadGain = 1.2;
constexpr std::int64_t kUnknownVideoWidth = 1280;
constexpr std::int64_t kUnknownVideoHeight = 720;

// Input events of the host's vocabulary.
constexpr std::uint8_t kPointerKind = 2;
constexpr std::uint8_t kPointerMotion = 3;
constexpr std::uint8_t kButtonKind = 3;
constexpr std::uint8_t kButtonDown = 1;
constexpr std::uint8_t kButtonUp = 0;
constexpr std::uint16_t kLeftButton = 1;

// Half away from zero; the difference of two clamped positions times a
// video size keeps it far inside 32 bits.
std::int32_t pixels(double travel, std::int64_t size) {
  return static_cast<std::int32_t>(std::round(travel * static_cast<double>(size) * kTrackpadGain));
}

}  // namespace

void ZYLMobileCoordinator::sendTouch(core::ZYLRemoteTouchPhase phase, double normalizedX, double normalizedY) {
  if (!std::isfinite(normalizedX) || !std::isfinite(normalizedY)) return;
  if (touchControlMode_ != kTouchpad) {
    // The receiver limits and scales the position itself.
    if (streamReceiver_) streamReceiver_->sendTouch(phase, normalizedX, normalizedY, kTouchPointer);
    return;
  }
  const double x = std::clamp(normalizedX, 0.0, 1.0);
  const double y = std::clamp(normalizedY, 0.0, 1.0);
  switch (phase) {
    case core::ZYLRemoteTouchPhase::began:
      trackpadPointer_ = ZYLTrackpadPointer{x, y, false};
      return;
    case core::ZYLRemoteTouchPhase::moved: {
      if (!trackpadPointer_) return;
      const auto now = current();
      const std::int64_t width = now->videoFormat ? now->videoFormat->width : kUnknownVideoWidth;
      const std::int64_t height = now->videoFormat ? now->videoFormat->height : kUnknownVideoHeight;
      // Each move on its own: what rounds away is not carried over.
      const std::int32_t dx = pixels(x - trackpadPointer_->x, width);
      const std::int32_t dy = pixels(y - trackpadPointer_->y, height);
      if (dx != 0 || dy != 0) {
        if (streamReceiver_) streamReceiver_->sendInput(kPointerKind, kPointerMotion, 0, dx, dy, 0);
        trackpadPointer_->moved = true;
      }
      trackpadPointer_->x = x;
      trackpadPointer_->y = y;
      return;
    }
    case core::ZYLRemoteTouchPhase::ended: {
      if (!trackpadPointer_) return;
      const bool tapped = !trackpadPointer_->moved;
      trackpadPointer_.reset();
      if (tapped && streamReceiver_) {
        streamReceiver_->sendInput(kButtonKind, kButtonDown, kLeftButton, 0, 0, 0);
        streamReceiver_->sendInput(kButtonKind, kButtonUp, kLeftButton, 0, 0, 0);
      }
      return;
    }
  }
}

void ZYLMobileCoordinator::setOnScreenControlMode(std::string mode) {
  const auto chosen = ZYLOnScreenControlMode::fromRaw(mode);
  // "auto" names no mode of its own: the host's request stands.
  if (!chosen || *chosen == ZYLOnScreenControlMode::automatic) return;
  if (mode != touchControlMode_) trackpadPointer_.reset();
  touchControlMode_ = std::move(mode);
}

void ZYLMobileCoordinator::sendOnScreenInput(std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                                             std::int32_t valueX, std::int32_t valueY, std::uint8_t playerID) {
  if (streamReceiver_) streamReceiver_->sendInput(kind, action, code, valueX, valueY, playerID);
}

}  // namespace zyl::ui
