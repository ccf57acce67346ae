// The settings window's shared draft on the workspace: the port that the
// toolkit-free rules apply through, the apply alert and the reset of the
// section shown.
#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>

#include "stream-host/window/host_role.hpp"
#include "stream-host/window/rules/appearance_preference.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/update/desktop_updater.hpp"

namespace zyl::player {
namespace {

QString copy(std::string_view text) { return QString::fromStdString(host::ZYLHostRole::localizedCopy(text)); }

}  // namespace

ShellDraftValues UnifiedWorkspace::draftValues() const {
  ShellDraftValues values;
  values.language = *language_.current();
  values.savedLanguage = savedLanguage;
  values.appearance = *appearance_.current();
  values.savedAppearance = savedAppearance;
  values.startup = *startup_.current();
  values.savedStartup = savedStartup;
  values.automaticUpdates = *automaticUpdates_.current();
  return values;
}

void UnifiedWorkspace::takeDraftValues(const ShellDraftValues& values) {
  savedLanguage = values.savedLanguage;
  savedAppearance = values.savedAppearance;
  savedStartup = values.savedStartup;
  if (*language_.current() != values.language) language_.publish(initial(values.language));
  if (*appearance_.current() != values.appearance) appearance_.publish(initial(values.appearance));
  if (*startup_.current() != values.startup) startup_.publish(initial(values.startup));
  if (*automaticUpdates_.current() != values.automaticUpdates) automaticUpdates_.publish(initial(values.automaticUpdates));
}

SettingsDraftPort UnifiedWorkspace::draftPort() {
  // The draft belongs to this workspace and is called only from it, so the
  // port may hold it directly. Every effect that others see first puts the
  // draft's values back into the published fields.
  auto sync = [this] { takeDraftValues(draft_->values); };
  SettingsDraftPort port;
  port.review = review;
  port.updaterAutomatic = [this] { return updater ? updater->automatic() : automaticWithoutUpdater_; };
  port.setUpdaterAutomatic = [this](bool on) {
    if (updater) {
      updater->setAutomatic(on);
    } else {
      automaticWithoutUpdater_ = on;
    }
  };
  port.playerDiffers = [this] { return *player->draft.current() != *player->preferences.current(); };
  port.savePlayer = [this] { return player->savePreferences(); };
  port.discardPlayer = [this] {
    player->setDraft(*player->preferences.current());
    player->applyAppearance();
  };
  port.storeAppearance = [this](const std::string& value) {
    const std::string key(host::kAppearanceDefaultsKey);
    const auto earlier = standard_.object(key);
    standard_.set(key, value);
    if (standard_.synchronize()) return true;
    standard_.restore(key, earlier);
    return false;
  };
  port.setLoginItem = [this](bool on) {
    if (!dependencies_.registerLoginItem) throw std::runtime_error(std::string(kSettingsWriteFailed));
    dependencies_.registerLoginItem(on);
  };
  port.setLanguage = [this](const std::string& value) { return host->setLanguage(value); };
  port.hostHasDraft = [this] { return host->hasDraft(); };
  port.resolveHost = [this](bool apply) { host->resolveDraft(apply); };
  port.readStartupStatus = [this, sync] {
    sync();
    readStartupStatus();
  };
  port.applyAppearance = [this, sync] {
    sync();
    applyAppearance();
  };
  port.showError = [this, sync](const std::string& error) {
    sync();
    showSettingsError(error);
  };
  port.announce = [this, sync] {
    sync();
    announceChange();
    updateStatusMenu();
    refreshToolbars();
  };
  return port;
}

bool UnifiedWorkspace::hasDraft() const {
  // The rules read their own copy; the published fields are the truth.
  draft_->values = draftValues();
  return draft_->hasDraft();
}

bool UnifiedWorkspace::applySettings() {
  draft_->values = draftValues();
  const bool applied = draft_->apply();
  takeDraftValues(draft_->values);
  return applied;
}

void UnifiedWorkspace::resetCategory() {
  switch (settingsReset(*section_.current())) {
    case SettingsReset::host:
      host->resetCategory();
      break;
    case SettingsReset::player:
      player->resetSettingsCategory();
      break;
    case SettingsReset::none:
      break;
  }
}

bool UnifiedWorkspace::hasSheet(const QWidget* window) {
  if (!window) return false;
  for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
  }
  return false;
}

void UnifiedWorkspace::reviewDrafts(QWidget* window, std::function<void()> completion) {
  const bool sheet = window && !hasSheet(window);
  auto* box = new QMessageBox(sheet ? window : nullptr);
  box->setObjectName("applySettingsAlert");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(sheet ? Qt::WindowModal : Qt::ApplicationModal);
  // Fixed Indonesian texts of the shell.
  box->setText(QStringLiteral("Terapkan perubahan Pengaturan?"));
  auto* cancel = box->addButton(QStringLiteral("Batal"), QMessageBox::RejectRole);
  auto* apply = box->addButton(QStringLiteral("Terapkan"), QMessageBox::AcceptRole);
  auto* discard = box->addButton(QStringLiteral("Buang perubahan"), QMessageBox::DestructiveRole);
  box->setDefaultButton(apply);
  box->setEscapeButton(cancel);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [self = weak(), cancel, apply, discard, completion = std::move(completion)](QAbstractButton* button) {
                     const auto alive = self.lock();
                     if (!alive) return;
                     const int response = button == cancel ? 1000 : button == apply ? 1001 : button == discard ? 1002 : 0;
                     alive->draft_->values = alive->draftValues();
                     alive->draft_->answer(response, completion);
                     alive->takeDraftValues(alive->draft_->values);
                   });
  box->open();
}

void UnifiedWorkspace::showSettingsError(const std::string& error) {
  auto* box = new QMessageBox(settingsWindow);
  box->setObjectName("settingsErrorAlert");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setWindowModality(Qt::WindowModal);
  box->setText(copy(error));
  box->addButton(QMessageBox::Ok);
  box->open();
}

}  // namespace zyl::player
