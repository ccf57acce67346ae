#pragma once
// What the television root screen decides, free of any toolkit: the scale
// of its 1920 × 1080 stage on the display, its five view states (which
// sheet or alert is open), what a host card does, the three keyed tasks
// that follow the presentation, and the inputs of the sheets it opens.
// The owner hands in each new presentation with apply(); the view reads
// the state and is told through setChanged() after it moved. A sheet the
// user closes clears its own state and calls nothing. Every closure is
// stored as given and called synchronously. Main thread only; the keyed
// tasks run on the main queue and hold the model weakly.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/sheets/rules/root_rules.hpp"
#include "stream-ui/sheets/rules/root_wiring.hpp"
#include "stream-ui/video_display.hpp"

namespace zyl::ui {

// The screen's fourteen actions, in its initializer's order.
struct ZYLTVRootActions {
  std::function<void()> refresh;
  std::function<void(const ZYLDevicePresentation&, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)>
      launch;
  std::function<void(const ZYLDevicePresentation&)> loadSteamGames;
  std::function<void(const ZYLDevicePresentation&, const ZYLSteamGamePresentation&)> loadSteamArtwork;
  std::function<void()> stop;
  std::function<void(const ZYLDevicePresentation&, const std::string& code)> pairDevice;
  std::function<void()> cancelPairing;
  std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings;
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice;
  std::function<void()> recheckCodecs;
  std::function<void()> runDiagnostics;
  std::function<void(const ZYLConnectionNotice&)> acceptConnectionNotice;
  std::function<void(const ZYLConnectionNotice&)> rejectConnectionNotice;
  std::function<void(bool)> setRequiresConnectionCode;
};

inline constexpr double kTVStageWidth = 1920;
inline constexpr double kTVStageHeight = 1080;

// The stage scaled uniformly into a w × h display, centred: the scale and
// the panel-coloured band on each side (left and right, top and bottom).
struct ZYLTVStageFit {
  double scale = 0;
  double bandX = 0;
  double bandY = 0;
  friend bool operator==(const ZYLTVStageFit&, const ZYLTVStageFit&) = default;
};
ZYLTVStageFit tvStageFit(double width, double height);

// What the streaming session view is built with on the television.
struct ZYLTVSessionInputs {
  std::string deviceName;
  std::optional<ZYLVideoFormat> format;
  std::shared_ptr<ZYLVideoDisplay> videoDisplay;
  bool stretchVideo = false;
  std::optional<core::ZYLStreamStatistics> statistics;
  bool performanceStatistics = false;
  bool hideConnectionWarnings = false;
  bool pictureInPicture = false;
  std::function<void(core::ZYLRemoteTouchPhase, double, double)> sendTouch;
  std::function<void()> stop;
  std::optional<ZYLHostSettingsPresentation> hostSettings;
  std::optional<core::UUID> windowsSignInSession;
};

class ZYLTVRootModel : public std::enable_shared_from_this<ZYLTVRootModel>, public ZYLRootSheetState {
 public:
  static std::shared_ptr<ZYLTVRootModel> create(ZYLDashboardPresentation presentation,
                                                std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                                                ZYLTVRootActions actions);
  ZYLTVRootModel(const ZYLTVRootModel&) = delete;
  ZYLTVRootModel& operator=(const ZYLTVRootModel&) = delete;

  // The owner's new presentation; the tasks whose keys changed run again.
  void apply(ZYLDashboardPresentation presentation);
  // The screen appears (the three tasks start) or goes (they are cancelled).
  void shown();
  void hidden();
  // Called after any view state changed, so the view presents or closes.
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  const ZYLDashboardPresentation& presentation() const { return presentation_; }
  const ZYLTVRootActions& actions() const { return actions_; }
  const std::shared_ptr<ZYLVideoDisplay>& videoDisplay() const { return videoDisplay_; }
  // The launch sheet's callbacks, pairing completion and notice buttons.
  const ZYLRootWiring& wiring() const { return wiring_; }

  // ---- View state (the shared sheets' accessors are ZYLRootSheetState's) ----
  // The canvas's settings action.
  void openSettings();
  // However the settings sheet closed.
  void settingsDismissed();
  // The pairing sheet's completion for the device it shows.
  std::function<void(const std::optional<std::string>&)> pairingCompletion() const;
  // The sheets closed by the user (Escape, the remote's back).
  void pairingDismissed();
  void launchDismissed();
  void sessionDismissed();
  // Any button of the alert, before its action.
  void noticeClosed();

  // ---- Rules ----
  // The canvas's host-card action.
  void selectDevice(const ZYLDevicePresentation& device);
  std::string selectedDeviceName() const;
  ZYLTVSessionInputs sessionInputs() const;

  struct Passkey {
    explicit Passkey() = default;
  };
  ZYLTVRootModel(Passkey, ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                 ZYLTVRootActions actions);

 private:
  using Weak = std::weak_ptr<ZYLTVRootModel>;
  using IDTask = ZYLKeyedTask<std::optional<std::string>>;
  void wire();
  void notify() const;
  static IDTask::Body pairingTask(Weak weak);
  static ZYLKeyedTask<bool>::Body streamingTask(Weak weak);
  static IDTask::Body noticeTask(Weak weak);

  ZYLDashboardPresentation presentation_;
  std::shared_ptr<ZYLVideoDisplay> videoDisplay_;
  ZYLTVRootActions actions_;
  ZYLRootWiring wiring_{{}};
  std::function<void()> changed_;


  std::unique_ptr<IDTask> pairingTask_;
  std::unique_ptr<ZYLKeyedTask<bool>> streamingTask_;
  std::unique_ptr<IDTask> noticeTask_;
};

}  // namespace zyl::ui
