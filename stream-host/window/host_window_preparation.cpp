// The preparation application of each launch profile, the login item, and
// the information sheets.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/host_window_controller.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

MacApplicationProfile profileAt(int index) {
  return index >= 0 && index <= 2 ? static_cast<MacApplicationProfile>(index) : MacApplicationProfile::desktop;
}

}  // namespace

void HostWindowController::applicationProfileChanged() {
  auto defaults = platform::UserDefaults::standard();
  defaults.set("applicationSelectedProfile", applicationProfilePopup->currentIndex());
  loadApplicationSettings();
}

void HostWindowController::applicationSettingChanged() {
  const auto profile = profileAt(applicationProfilePopup->currentIndex());
  auto defaults = platform::UserDefaults::standard();
  auto settings = MacApplicationSettings::load(profile, defaults);
  settings.finishBehavior = applicationFinishPopup->currentIndex() == 1 ? MacApplicationFinishBehavior::closeIfLaunched
                                                                         : MacApplicationFinishBehavior::leaveRunning;
  bool numeric = false;
  const auto typed = applicationTimeoutField->text().trimmed().toLongLong(&numeric);
  settings.exitTimeout =
      static_cast<int>(std::clamp<long long>(numeric ? typed : 0, 0, MacApplicationSettings::kMaxExitTimeout));
  applicationTimeoutField->setText(QString::number(settings.exitTimeout));
  settings.save(profile, defaults);
  loadApplicationSettings();
}

void HostWindowController::choosePreparationApplication() {
  auto* window = advancedWindowController.get();
  if (!window) return;
  auto* panel = new QFileDialog(window, text(Tr("mac_choose_helper_title")));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowModality(Qt::WindowModal);
  // The accept label is ours only in Qt's own dialog.
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setNameFilter("*.desktop");
  panel->setLabelText(QFileDialog::Accept, text(Tr("mac_choose_application_plain")));
  connect(panel, &QFileDialog::fileSelected, this, [self = QPointer(this)](const QString& file) {
    if (self) self->preparationApplicationChosen(file.toStdString());
  });
  panel->open();
}

void HostWindowController::preparationApplicationChosen(const std::string& path) {
  const auto chosen = preparationApplication(path);
  if (!chosen) return;
  const auto profile = profileAt(applicationProfilePopup->currentIndex());
  auto defaults = platform::UserDefaults::standard();
  auto settings = MacApplicationSettings::load(profile, defaults);
  settings.helperPath = chosen->path;
  settings.helperBundleIdentifier = chosen->identifier;
  settings.helperName = chosen->name;
  settings.save(profile, defaults);
  loadApplicationSettings();
}

void HostWindowController::clearPreparationApplication() {
  const auto profile = profileAt(applicationProfilePopup->currentIndex());
  auto defaults = platform::UserDefaults::standard();
  auto settings = MacApplicationSettings::load(profile, defaults);
  settings.helperPath.reset();
  settings.helperBundleIdentifier.reset();
  settings.helperName.reset();
  settings.save(profile, defaults);
  loadApplicationSettings();
}

void HostWindowController::loginItemChanged() {
  try {
    if (loginToggle->isChecked()) {
      loginItem->registerItem();
      showStatus(loginItem->status() == LoginItemService::Status::requiresApproval ? "mac_status_login_approval"
                                                                                   : "mac_status_login_enabled");
    } else {
      loginItem->unregisterItem();
      showStatus("mac_status_login_disabled");
    }
  } catch (const std::exception& error) {
    loginToggle->setChecked(loginItem->status() == LoginItemService::Status::enabled);
    showStatus("mac_status_login_failed", {std::string(error.what())});
  }
}

void HostWindowController::showInfo(const std::string& title, const std::string& message) {
  QWidget* parent = window();
  auto alert = std::make_unique<QMessageBox>(QMessageBox::Information, text(title), text(title), QMessageBox::NoButton,
                                             parent);
  alert->setInformativeText(text(message));
  alert->addButton(text(Tr("done")), QMessageBox::AcceptRole);
  if (!parent) {
    alert->setWindowModality(Qt::ApplicationModal);
    alert->exec();
    return;
  }
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert.release()->open();
}

void HostWindowController::showHelp() { showInfo("ZYL Stream", Tr("mac_help_body")); }

void HostWindowController::showAbout() {
  QMessageBox::about(window(), QApplication::applicationName(),
                     QApplication::applicationName() + " " + QApplication::applicationVersion());
}

}  // namespace zyl::host
