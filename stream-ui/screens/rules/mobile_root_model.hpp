#pragma once
// What the phone and tablet root screen decides, free of any toolkit: its
// size classes, its view state (the role and which sheet or alert is open),
// what a device tap does, when the player's session opens, the five keyed
// tasks that follow the presentation, and the lists and texts its sheets
// are given. The owner hands in each new presentation with apply(); the
// view reads the state and is told through setChanged() after it moved.
// Every closure is stored as given and called synchronously. Main thread
// only; the keyed tasks run on the main queue and hold the model weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/look/rules/text_size.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/sheets/rules/root_rules.hpp"
#include "stream-ui/sheets/rules/root_wiring.hpp"

namespace zyl::ui {

// One closure per coordinator operation, in the initializer's order.
struct ZYLMobileRootActions {
  std::function<void()> refresh;
  std::function<void(const ZYLDevicePresentation&)> selectDevice;
  std::function<void(const ZYLDevicePresentation&, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)>
      launch;
  std::function<void(const ZYLDevicePresentation&)> loadSteamGames;
  std::function<void(const ZYLDevicePresentation&, const ZYLSteamGamePresentation&)> loadSteamArtwork;
  std::function<void()> shareScreen;
  std::function<void(const std::string& url)> playVideo;
  std::function<void(core::ZYLRemoteTouchPhase, double normalizedX, double normalizedY)> sendTouch;
  std::function<void(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                     std::int32_t valueY, std::uint8_t playerID)>
      sendOnScreenInput;
  std::function<void(const std::string&)> setOnScreenControlMode;
  std::function<void()> stop;
  std::function<void(const ZYLDevicePresentation&, const std::string& code)> pairDevice;
  std::function<void()> cancelPairing;
  std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings;
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice;
  std::function<void(const ZYLTrustedDevicePresentation&, bool)> setTrustedHostAutoJoin;
  std::function<void(const ZYLHostConfiguration&)> applyHostConfiguration;
  std::function<void(std::function<void(ZYLFramePacing)> completion)> runHostBenchmark;
  std::function<void()> recheckCodecs;
  std::function<void()> runDiagnostics;
  std::function<void(const ZYLConnectionNotice&)> acceptConnectionNotice;
  std::function<void(const ZYLConnectionNotice&)> rejectConnectionNotice;
  std::function<void(ZYLUIRole)> roleChanged;
  std::function<void(bool)> setRequiresConnectionCode;
  std::function<void(bool remember)> approveCameraInvitation;
  std::function<void()> rejectCameraInvitation;
  std::function<void()> stopCameraSharing;
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeCameraDevice;
};

struct ZYLRootSizeClass {
  bool landscape = false;
  bool shortViewport = false;
  friend bool operator==(const ZYLRootSizeClass&, const ZYLRootSizeClass&) = default;
};

// Wide when wider than high, at least 700 wide and not at an accessibility
// text size; short below 420 high.
ZYLRootSizeClass rootSizeClass(double width, double height, ZYLTextSize textSize);

// "<network> · v<version>".
std::string identityLine(const ZYLDashboardPresentation& presentation);
// The settings button's accessible name for the role.
std::string settingsButtonName(ZYLUIRole role);

class ZYLMobileRootModel : public std::enable_shared_from_this<ZYLMobileRootModel>, public ZYLRootSheetState {
 public:
  static std::shared_ptr<ZYLMobileRootModel> create(ZYLDashboardPresentation presentation, ZYLUIRole initialRole,
                                                    bool initialSettingsPresented, ZYLMobileRootActions actions);
  ZYLMobileRootModel(const ZYLMobileRootModel&) = delete;
  ZYLMobileRootModel& operator=(const ZYLMobileRootModel&) = delete;

  // The owner's new presentation; the tasks whose keys changed run again.
  void apply(ZYLDashboardPresentation presentation);
  // The screen appears (the five tasks start) or goes (they are cancelled).
  void shown();
  void hidden();
  // Called after any view state changed, so the view presents or closes.
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  const ZYLDashboardPresentation& presentation() const { return presentation_; }
  const ZYLMobileRootActions& actions() const { return actions_; }
  // The launch sheet, pairing completion, notice buttons and dismissals.
  const ZYLRootWiring& wiring() const { return wiring_; }

  // ---- View state (the shared sheets' accessors are ZYLRootSheetState's) ----
  ZYLUIRole role() const { return role_; }
  // The role selector's binding.
  void setRole(ZYLUIRole role);
  void openSettings();
  // However the settings sheet closed.
  void settingsDismissed();
  bool trustedDevicesPresented() const { return trustedDevicesPresented_; }
  void openTrustedDevices();
  // However the trusted devices sheet closed ("Cancel" among them).
  void trustedDevicesDismissed();
  // The pairing sheet's completion for the device it shows.
  std::function<void(const std::optional<std::string>&)> pairingCompletion() const;
  // The sheet closed by the user (Escape, the window's close button); a
  // sheet the model closed itself is not reported.
  void pairingDismissed();
  void launchDismissed();
  // The dashboards' session action.
  void viewSession();
  void sessionDismissed();
  // Any button of the alert, before its action.
  void noticeClosed();
  const std::optional<core::ZYLCameraInvitation>& cameraInvitation() const { return cameraInvitation_; }
  void shareCamera(bool remember);
  void denyCamera();
  bool videoImporterPresented() const { return videoImporterPresented_; }
  // The host dashboard's play-video action; nothing presents it.
  void requestVideoImport();

  // ---- Rules ----
  void select(const ZYLDevicePresentation& device);
  void presentActivePlayerSession();
  std::vector<ZYLTrustedDevicePresentation> trustedDevicesForRole() const;
  // The trusted devices sheet's auto-join: the player's only.
  std::function<void(const ZYLTrustedDevicePresentation&, bool)> autoJoinForRole() const;
  bool includesInternet() const { return role_ == ZYLUIRole::player; }
  std::string selectedDeviceName() const;
  // What the session view shows of the host settings: the host role's only.
  std::optional<ZYLHostSettingsPresentation> sessionHostSettings() const;
  // Not streaming and not starting the host.
  bool hostConfigurationEditable() const { return !presentation_.streaming && !presentation_.hostStarting; }

  struct Passkey {
    explicit Passkey() = default;
  };
  ZYLMobileRootModel(Passkey, ZYLDashboardPresentation presentation, ZYLUIRole initialRole,
                     bool initialSettingsPresented, ZYLMobileRootActions actions);

 private:
  using Weak = std::weak_ptr<ZYLMobileRootModel>;
  void wire();
  void updateKeys();
  void notify() const;
  static ZYLKeyedTask<ZYLUIRole>::Body roleTask(Weak weak);
  static ZYLKeyedTask<std::optional<std::string>>::Body noticeTask(Weak weak);
  static ZYLKeyedTask<std::optional<std::string>>::Body invitationTask(Weak weak);
  static ZYLKeyedTask<bool>::Body streamingTask(Weak weak);
  static ZYLKeyedTask<std::optional<std::string>>::Body pairingTask(Weak weak);

  ZYLDashboardPresentation presentation_;
  ZYLMobileRootActions actions_;
  ZYLRootWiring wiring_{{}};
  std::function<void()> changed_;

  ZYLUIRole role_;
  bool trustedDevicesPresented_ = false;
  std::optional<core::ZYLCameraInvitation> cameraInvitation_;
  bool videoImporterPresented_ = false;

  std::unique_ptr<ZYLKeyedTask<ZYLUIRole>> roleTask_;
  std::unique_ptr<ZYLKeyedTask<std::optional<std::string>>> noticeTask_;
  std::unique_ptr<ZYLKeyedTask<std::optional<std::string>>> invitationTask_;
  std::unique_ptr<ZYLKeyedTask<bool>> streamingTask_;
  std::unique_ptr<ZYLKeyedTask<std::optional<std::string>>> pairingTask_;
};

}  // namespace zyl::ui
