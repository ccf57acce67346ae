#pragma once
// What the root screens hand to what they present, built once here for the
// phone and the television root: the notice alert's buttons by kind, the
// launch-mode sheet's and the pairing sheet's callbacks, the settings and
// trusted-devices sheets' dismiss handlers and the dashboards' device tap.
// A root gives its inputs, its coordinator's operations and its own
// select / presentActivePlayerSession as closures; each callback calls its
// target once per tap or dismissal, synchronously, and holds nothing but
// the device or notice it was built for. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

// How the alert draws and places a button: the cancel-role one is the
// alert's primary button (first, the Escape key's); a default one is plain.
enum class ZYLNoticeButtonRole { cancel, defaultAction };
// What pressing it asks of the root.
enum class ZYLNoticeAnswer { reject, accept, none };

struct ZYLNoticeButton {
  std::string title;  // in the interface language
  ZYLNoticeButtonRole role = ZYLNoticeButtonRole::defaultAction;
  ZYLNoticeAnswer answer = ZYLNoticeAnswer::none;
  friend bool operator==(const ZYLNoticeButton&, const ZYLNoticeButton&) = default;
};

// In the alert's order: the cancel-role button first. `failed` and
// `latency` have one default "OK" that only closes the alert.
std::vector<ZYLNoticeButton> noticeButtons(ZYLConnectionNoticeKind kind);

// The root screen's inputs and operations that the callbacks reach.
struct ZYLRootActions {
  std::function<void(const ZYLDevicePresentation&, const ZYLSteamGamePresentation&)> loadSteamArtwork;
  std::function<void(const ZYLDevicePresentation&, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)>
      launch;
  std::function<void(const ZYLDevicePresentation&, const std::string&)> pairDevice;
  std::function<void()> cancelPairing;
  std::function<void(const ZYLConnectionNotice&)> acceptConnectionNotice;
  std::function<void(const ZYLConnectionNotice&)> rejectConnectionNotice;
  std::function<void(const ZYLDevicePresentation&)> select;
  std::function<void()> presentActivePlayerSession;
};

// The launch-mode sheet's inputs for device D.
struct ZYLLaunchSheetCallbacks {
  std::function<void(const ZYLSteamGamePresentation&)> loadArtwork;
  std::function<void(ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)> launch;
};

class ZYLRootWiring {
 public:
  explicit ZYLRootWiring(ZYLRootActions actions);

  // loadArtwork(game) → loadSteamArtwork(D, game); launch(mode, game) →
  // launch(D, mode, game), an absent game staying absent.
  ZYLLaunchSheetCallbacks launchSheet(const ZYLDevicePresentation& device) const;
  // A code → pairDevice(D, code); none → `clearSheet` (the root forgets
  // its pairing device), then cancelPairing().
  std::function<void(const std::optional<std::string>&)> pairingCompletion(const ZYLDevicePresentation& device,
                                                                           std::function<void()> clearSheet) const;
  // The button's action for notice N: reject(N), accept(N) or nothing.
  std::function<void()> noticeAction(const ZYLNoticeButton& button, const ZYLConnectionNotice& notice) const;
  // The settings and trusted-devices sheets, however they close.
  std::function<void()> settingsDismissed() const;
  std::function<void()> trustedDevicesDismissed() const;
  // The dashboards' selectDevice.
  std::function<void(const ZYLDevicePresentation&)> selectDevice() const;

 private:
  ZYLRootActions actions_;
};

}  // namespace zyl::ui
