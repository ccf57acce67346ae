#pragma once
// The phone and tablet client's first screen: the header (the mark, this
// device's name and network, the role selector and the settings button),
// a one-point gold rule and the dashboard of the selected role, on the
// client's gradient in the dark scheme. Over it, as window-modal dialogs,
// the six sheets of its state in their order (settings by role, trusted
// devices, the pairing code, the launch mode, the session, the camera
// consent) and the connection notice alert. The owner hands in each new
// presentation with apply(); the view state (role, open sheets, typed
// code, drafts) stays. Every action goes out through the closures it was
// built with. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "stream-ui/screens/rules/mobile_root_model.hpp"
#include "stream-ui/settings/general_settings.hpp"
#include "stream-ui/video_display.hpp"

class QAbstractButton;
class QBoxLayout;
class QDialog;
class QLabel;

namespace zyl::ui {

class ZYLCameraConsentSheet;
class ZYLHostConfigurationSheet;
class ZYLHostDashboard;
class ZYLLaunchModeSheet;
class ZYLScreenSheet;
class ZYLStreamingSessionView;
struct ZYLStreamingSessionInputs;
class ZYLLogoMark;
class ZYLNoticeAlert;
class ZYLPairingSheet;
class ZYLPlayerDashboard;
class ZYLRoleSelector;
class ZYLSettingsSheet;
class ZYLTrustedDevicesView;

class ZYLMobileRootView : public QWidget {
 public:
  ZYLMobileRootView(ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                    ZYLUIRole initialRole, bool initialSettingsPresented, ZYLMobileRootActions actions,
                    QWidget* parent = nullptr);
  ~ZYLMobileRootView() override;

  // The owner's new presentation, drawn in place.
  void apply(ZYLDashboardPresentation presentation);

  ZYLMobileRootModel& model() const { return *model_; }
  ZYLRootSizeClass sizeClass() const { return sizeClass_; }

  QWidget* header() const { return header_; }
  ZYLLogoMark* logoMark() const { return mark_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* networkLabel() const { return network_; }
  ZYLRoleSelector* roleSelector() const { return selector_; }
  QAbstractButton* settingsButton() const { return settings_; }
  QWidget* rule() const { return rule_; }
  QAbstractButton* trustedDevicesButton() const { return trustedButton_; }
  // The dashboard shown, the other null.
  ZYLPlayerDashboard* playerDashboard() const { return player_; }
  ZYLHostDashboard* hostDashboard() const { return host_; }

  // The open sheets and alert, or null.
  ZYLSettingsSheet* settingsSheet() const;
  ZYLHostConfigurationSheet* hostSettingsSheet() const;
  ZYLCameraConsentSheet* cameraConsentSheet() const;
  ZYLScreenSheet* launchModeDialog() const;
  ZYLLaunchModeSheet* launchModeSheet() const;
  ZYLScreenSheet* sessionDialog() const;
  ZYLStreamingSessionView* sessionView() const;
  QDialog* trustedDevicesSheet() const;
  ZYLTrustedDevicesView* trustedDevicesView() const;
  QDialog* pairingDialog() const;
  ZYLPairingSheet* pairingSheet() const;
  ZYLNoticeAlert* noticeAlert() const;

  static constexpr int kPairingSheetHeight = 330;
  static constexpr int kPairingSheetWidth = 480;
  static constexpr QSize kTrustedDevicesSheetSize{430, 640};
  static constexpr int kCameraConsentSheetHeight = 470;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void buildHeader();
  void arrangeHeader();
  void applyIdentity();
  void applySizeClass();
  void showDashboard();
  // Opens and closes the dialogs to match the model; updates those open.
  void sync();
  void syncSettings();
  void syncTrustedDevices();
  void syncPairing();
  void syncNotice();
  void syncCamera();
  void syncLaunch();
  void syncSession();
  ZYLStreamingSessionInputs sessionInputs() const;
  void openHostSettings();
  void openPlayerSettings();
  // Closes a dialog the model closed, telling nobody.
  void closeQuietly(QDialog* dialog);

  std::shared_ptr<ZYLMobileRootModel> model_;
  std::shared_ptr<ZYLVideoDisplay> videoDisplay_;
  ZYLRootSizeClass sizeClass_;
  bool syncing_ = false;

  QBoxLayout* layout_;
  QWidget* header_ = nullptr;
  ZYLLogoMark* mark_ = nullptr;
  QWidget* identity_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* network_ = nullptr;
  ZYLRoleSelector* selector_ = nullptr;
  QAbstractButton* settings_ = nullptr;
  QWidget* rule_ = nullptr;
  QAbstractButton* trustedButton_ = nullptr;
  ZYLPlayerDashboard* player_ = nullptr;
  ZYLHostDashboard* host_ = nullptr;

  QPointer<ZYLSettingsSheet> settingsSheet_;
  QPointer<ZYLHostConfigurationSheet> hostSheet_;
  // The host sheet's general settings, kept while it is open so its pages follow.
  std::optional<ZYLGeneralSettings> hostGeneral_;
  QPointer<ZYLCameraConsentSheet> cameraSheet_;
  QPointer<ZYLScreenSheet> launchDialog_;
  QPointer<ZYLLaunchModeSheet> launchSheet_;
  QPointer<ZYLScreenSheet> sessionDialog_;
  QPointer<ZYLStreamingSessionView> sessionView_;
  QPointer<QDialog> trustedSheet_;
  QPointer<ZYLTrustedDevicesView> trustedView_;
  QPointer<QDialog> pairingDialog_;
  QPointer<ZYLPairingSheet> pairingSheet_;
  QPointer<ZYLNoticeAlert> alert_;
};

}  // namespace zyl::ui
