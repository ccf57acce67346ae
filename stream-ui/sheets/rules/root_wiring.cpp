/*
 * Turns notices and devices into buttons and callbacks that reach the root's actions. The
 * callbacks copy the action they need and any device or notice they are about, so they can outlive
 * the wiring and stay tied to what they were made for. An action that is not set is skipped.
 * noticeButtons() gives each button an answer, and noticeAction() maps that answer to the accept
 * or reject action.
 */
#include "stream-ui/sheets/rules/root_wiring.hpp"

#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::vector<ZYLNoticeButton> noticeButtons(ZYLConnectionNoticeKind kind) {
  using enum ZYLConnectionNoticeKind;
  const auto reject = [](std::string title) {
    return ZYLNoticeButton{std::move(title), ZYLNoticeButtonRole::cancel, ZYLNoticeAnswer::reject};
  };
  const auto accept = [](std::string title) {
    return ZYLNoticeButton{std::move(title), ZYLNoticeButtonRole::defaultAction, ZYLNoticeAnswer::accept};
  };
  switch (kind) {
    case connecting:
      // A connecting notice can only be stopped, so its one button answers reject.
      return {reject(ZYLCopy::text("Cancel", "Batal"))};
    case pairingApproval:
      return {reject(ZYLCopy::text("Decline", "Tolak")), accept(ZYLCopy::text("Accept", "Terima"))};
    case identityChanged:
      return {reject(ZYLCopy::text("Cancel", "Batal")),
              accept(ZYLCopy::text("Trust & continue", "Percayai & lanjutkan"))};
    case resolutionAdjusted:
      return {reject(ZYLCopy::text("Cancel", "Batal")), accept(ZYLCopy::text("Continue", "Lanjutkan"))};
    // These kinds ask nothing: their single OK carries no answer, and noticeAction() gives it a
    // callback that does nothing.
    case failed:
    case latency:
      break;
  }
  return {{"OK", ZYLNoticeButtonRole::defaultAction, ZYLNoticeAnswer::none}};
}

ZYLRootWiring::ZYLRootWiring(ZYLRootActions actions) : actions_(std::move(actions)) {}

ZYLLaunchSheetCallbacks ZYLRootWiring::launchSheet(const ZYLDevicePresentation& device) const {
  return {
      [load = actions_.loadSteamArtwork, device](const ZYLSteamGamePresentation& game) {
        if (load) load(device, game);
      },
      [launch = actions_.launch, device](ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game) {
        if (launch) launch(device, mode, game);
      },
  };
}

std::function<void(const std::optional<std::string>&)> ZYLRootWiring::pairingCompletion(
    const ZYLDevicePresentation& device, std::function<void()> clearSheet) const {
  return [pair = actions_.pairDevice, cancel = actions_.cancelPairing, clear = std::move(clearSheet),
          device](const std::optional<std::string>& code) {
    if (code) {
      if (pair) pair(device, *code);
      // With a code the sheet is not cleared, so it can still show the busy state or an error.
      return;
    }
    // Runs before the cancel action, so the sheet's state is already cleared when that action
    // makes its own changes.
    if (clear) clear();
    if (cancel) cancel();
  };
}

std::function<void()> ZYLRootWiring::noticeAction(const ZYLNoticeButton& button,
                                                  const ZYLConnectionNotice& notice) const {
  switch (button.answer) {
    case ZYLNoticeAnswer::reject:
      return [reject = actions_.rejectConnectionNotice, notice] {
        if (reject) reject(notice);
      };
    case ZYLNoticeAnswer::accept:
      return [accept = actions_.acceptConnectionNotice, notice] {
        if (accept) accept(notice);
      };
    case ZYLNoticeAnswer::none:
      break;
  }
  // An empty lambda rather than an empty function, so it can be called without a test.
  return [] {};
}

std::function<void()> ZYLRootWiring::settingsDismissed() const {
  return [present = actions_.presentActivePlayerSession] {
    if (present) present();
  };
}

// Shares the settings callback, so a change to that one changes both.
std::function<void()> ZYLRootWiring::trustedDevicesDismissed() const { return settingsDismissed(); }

std::function<void(const ZYLDevicePresentation&)> ZYLRootWiring::selectDevice() const {
  return [select = actions_.select](const ZYLDevicePresentation& device) {
    if (select) select(device);
  };
}

}  // namespace zyl::ui
