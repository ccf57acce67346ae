#pragma once
// The television client's root screen: the canvas on its fixed
// 1920 × 1080 stage, scaled uniformly into the view about its centre with
// panel-coloured bands where the display's shape differs, in the dark
// scheme. Keys given to the view reach the canvas's focus scope. Over it,
// as window-modal dialogs at their own size (only the stage scales): the
// settings, the pairing code, the launch mode and the streaming session,
// and the connection notice alert. Escape (the remote's back) closes a
// sheet and clears only that sheet's state. The owner hands in each new
// presentation with apply(); every action goes out through the closures
// it was built with. Main thread only.
#include <QGraphicsView>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/tv/rules/impl/tv_root_model.hpp"
#include "stream-ui/video_display.hpp"

class QDialog;
class QGraphicsProxyWidget;

namespace zyl::ui {

class ZYLLaunchModeSheet;
class ZYLNoticeAlert;
class ZYLPairingSheet;
class ZYLScreenSheet;
class ZYLSettingsSheet;
class ZYLStreamingSessionView;
class ZYLTVCanvas;

class ZYLTVRootView : public QGraphicsView {
 public:
  using Device = const ZYLDevicePresentation&;
  using Notice = const ZYLConnectionNotice&;

  ZYLTVRootView(ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                std::function<void()> refresh,
                std::function<void(Device, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)> launch,
                std::function<void(Device)> loadSteamGames,
                std::function<void(Device, const ZYLSteamGamePresentation&)> loadSteamArtwork,
                std::function<void()> stop, std::function<void(Device, const std::string&)> pairDevice,
                std::function<void()> cancelPairing,
                std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings,
                std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice,
                std::function<void()> recheckCodecs, std::function<void()> runDiagnostics,
                std::function<void(Notice)> acceptConnectionNotice, std::function<void(Notice)> rejectConnectionNotice,
                std::function<void(bool)> setRequiresConnectionCode, QWidget* parent = nullptr);
  // The same inputs with the fourteen actions in one value.
  ZYLTVRootView(ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                ZYLTVRootActions actions, QWidget* parent = nullptr);
  ~ZYLTVRootView() override;

  // The owner's new presentation, drawn in place; open sheets follow.
  void apply(ZYLDashboardPresentation presentation);

  ZYLTVRootModel& model() const { return *model_; }
  ZYLTVCanvas* canvas() const { return canvas_; }
  QGraphicsProxyWidget* stage() const { return proxy_; }
  double stageScale() const { return fit_.scale; }

  // The open sheets and alert, or null.
  ZYLSettingsSheet* settingsSheet() const;
  QDialog* pairingDialog() const;
  ZYLPairingSheet* pairingSheet() const;
  ZYLScreenSheet* launchDialog() const;
  ZYLLaunchModeSheet* launchSheet() const;
  ZYLScreenSheet* sessionDialog() const;
  ZYLStreamingSessionView* sessionView() const;
  ZYLNoticeAlert* noticeAlert() const;

  static constexpr QSize kPairingSheetSize{480, 330};

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void fitStage();
  void relayEnvironment();
  // Opens and closes the dialogs to match the model; updates those open.
  void sync();
  void syncSettings();
  void syncPairing();
  void syncLaunch();
  void syncSession();
  void syncNotice();
  // Closes a dialog the model closed, telling nobody.
  void closeQuietly(QDialog* dialog);

  std::shared_ptr<ZYLTVRootModel> model_;
  ZYLTVStageFit fit_;
  bool syncing_ = false;
  ZYLTVCanvas* canvas_ = nullptr;
  QGraphicsProxyWidget* proxy_ = nullptr;

  QPointer<ZYLSettingsSheet> settingsSheet_;
  QPointer<QDialog> pairingDialog_;
  QPointer<ZYLPairingSheet> pairingSheet_;
  QPointer<ZYLScreenSheet> launchDialog_;
  QPointer<ZYLLaunchModeSheet> launchSheet_;
  QPointer<ZYLScreenSheet> sessionDialog_;
  QPointer<ZYLStreamingSessionView> sessionView_;
  QPointer<ZYLNoticeAlert> alert_;
};

}  // namespace zyl::ui
