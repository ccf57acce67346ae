/*
 * Chooses the dashboards' texts, the host's status and its two actions from the presentation and
 * the current language. Nothing is stored, so a language change shows once the caller asks again.
 * hostStatus() and hostActions() return at the first condition that matches, so the order of their
 * tests matters.
 */
#include "stream-ui/dashboards/rules/dashboard_texts.hpp"

#include "platform/text.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::vector<std::string> playerPromotionMessages() {
  if (ZYLCopy::indonesian()) {
    return {"Kerja, bermain, dan kendalikan PC dari jaringan yang sama.",
            "Mainkan koleksi game Steam dari PC langsung melalui perangkat ini.",
            "Gunakan sentuhan, keyboard, mouse, atau gamepad yang kompatibel dengan Linux."};
  }
  return {"Work, play, and control your PC on the same network.",
          "Play your PC Steam library directly on this device.",
          "Use touch, a keyboard, mouse, or a Linux-compatible game controller."};
}

std::string dashboardCodeLabel() { return platform::toUpper(ZYLCopy::deviceCode()); }

std::string streamingSessionTitle() { return ZYLCopy::text("Streaming session", "Sesi streaming"); }

std::string screenSharingRequirement() { return ZYLCopy::fullScreenUnavailable(); }

ZYLHostStatus hostStatus(const ZYLDashboardPresentation& presentation) {
  // Must come before the plain hostStarting test: with hostStarting and streaming both true, that
  // test would report connecting while the session is stopping.
  if (presentation.hostStarting && presentation.streaming) {
    return {ZYLReceiverState::starting, ZYLCopy::text("STOPPING\u2026", "MENGHENTIKAN\u2026")};
  }
  if (presentation.hostStarting) {
    return {ZYLReceiverState::starting, ZYLCopy::text("CONNECTING\u2026", "MENGHUBUNGKAN\u2026")};
  }
  if (presentation.streaming) return {ZYLReceiverState::ready, "STREAMING"};
  if (presentation.searching) return {ZYLReceiverState::starting, platform::toUpper(ZYLCopy::searching())};
  if (presentation.capabilities.supportsScreenBroadcast) return {ZYLReceiverState::ready, ZYLCopy::availableToTV()};
  return {ZYLReceiverState::ready, ZYLCopy::text("READY TO SHARE", "SIAP MEMBAGIKAN")};
}

std::array<ZYLHostAction, 2> hostActions(const ZYLDashboardPresentation& presentation) {
  // Streaming is tested alone, so Session and Stop stay enabled even while hostStarting is also
  // true.
  if (presentation.streaming) {
    return {ZYLHostAction{ZYLCopy::text("Session", "Sesi"), "waveform.path.ecg", true, ZYLHostActionKind::viewSession},
            ZYLHostAction{ZYLCopy::stop(), "stop.fill", true, ZYLHostActionKind::stop}};
  }
  const auto& capabilities = presentation.capabilities;
  // Both slots are filled whatever the device can do; a missing capability only disables its
  // entry. With supportsScreenBroadcast and hostStarting both true, Share screen is disabled.
  return {
      ZYLHostAction{ZYLCopy::shareScreen(), "rectangle.on.rectangle",
                    capabilities.supportsScreenBroadcast && !presentation.hostStarting, ZYLHostActionKind::shareScreen},
      ZYLHostAction{ZYLCopy::playVideo(), "play.fill", capabilities.supportsVideoImport && !presentation.hostStarting,
                    ZYLHostActionKind::playVideo}};
}

bool hostActionsRespond(const ZYLDashboardPresentation& presentation) {
  // Tests only that an id is present, so streaming or starting makes no difference here.
  return presentation.selectedDeviceID.has_value();
}

}  // namespace zyl::ui
