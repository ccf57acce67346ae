#pragma once
// Asks whether the computer of a pending camera invitation may use this
// device's camera: who asks (name, address), its certificate fingerprint
// in groups of four (monospace, wrapping, never cut), a "Remember this
// computer" switch that starts off in every new sheet, then Deny and Share.
// Share passes the switch's value at that moment; Deny passes nothing. The
// sheet answers only through its two actions: the root screen closes it
// (dismiss()) when it drops the invitation. As a window-modal dialog it
// ignores Escape and the window's close control, which stand in for the
// swipe down it has not. Object name "zyl.camera-consent". Main thread only.
#include <QDialog>

#include <functional>

#include "stream-core/device-services/camera_invitation.hpp"

class QLabel;
class QAbstractButton;

namespace zyl::ui {

class ZYLPrimaryButton;
class ZYLSettingsRowLabel;
class ZYLSettingsToggle;
class ZYLTokenLabel;

class ZYLCameraConsentSheet : public QDialog {
 public:
  ZYLCameraConsentSheet(core::ZYLCameraInvitation invitation, std::function<void(bool remember)> share,
                        std::function<void()> deny, QWidget* parent = nullptr);

  // Made over `parent`'s window and opened without blocking; it deletes
  // itself once dismissed.
  static ZYLCameraConsentSheet* present(QWidget* parent, core::ZYLCameraInvitation invitation,
                                        std::function<void(bool remember)> share, std::function<void()> deny);

  // The root screen's closing, once the invitation is gone.
  void dismiss();

  bool remember() const { return remember_; }
  const core::ZYLCameraInvitation& invitation() const { return invitation_; }

  QWidget* column() const { return column_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* messageLabel() const { return message_; }
  ZYLSettingsRowLabel* hostRow() const { return host_; }
  ZYLTokenLabel* fingerprintCaption() const { return caption_; }
  QLabel* fingerprintLabel() const { return fingerprint_; }
  ZYLSettingsToggle* rememberToggle() const { return toggle_; }
  QAbstractButton* denyButton() const { return deny_; }
  ZYLPrimaryButton* shareButton() const { return share_; }

  static constexpr int kMaximumWidth = 520;

 public slots:
  // Escape and the window's close control: nothing happens.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawToggle();

  core::ZYLCameraInvitation invitation_;
  std::function<void(bool)> shareAction_;
  std::function<void()> denyAction_;
  bool remember_ = false;

  QWidget* column_;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* message_;
  ZYLSettingsRowLabel* host_;
  ZYLTokenLabel* caption_;
  QLabel* fingerprint_;
  ZYLSettingsToggle* toggle_;
  QAbstractButton* deny_;
  ZYLPrimaryButton* share_;
};

}  // namespace zyl::ui
