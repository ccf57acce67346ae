#pragma once
// The sheets the phone and the television root screens open alike, kept
// in step with their models: the pairing sheet, the launch-mode sheet and
// the notice alert, each closed quietly when the model no longer shows it
// (or shows another device or notice) and reporting its own closing back.
// `Model` is a root model with the pairing, launch and notice state and
// their dismissals. Main thread only.
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/steam_library_view.hpp"  // the launch sheet header's inline accessor needs it
#include "stream-ui/sheets/notice_alert.hpp"
#include "stream-ui/sheets/pairing_sheet.hpp"

namespace zyl::ui {

// Closes a dialog the model closed, telling `root` nothing: hidden, not
// closed, since closing would press an alert's cancel button.
void closeSheetQuietly(QDialog* dialog, QObject* root);
// A dark window-modal dialog over the parent's window, deleted on close.
QDialog* windowModalDialog(QWidget* parent);
// Marks the dialog as showing the device.
void tagWithDevice(QDialog* dialog, const ZYLDevicePresentation& device);
// An open dialog marked with another device than the one wanted, or with
// any when none is.
bool showsOtherDevice(const QDialog* dialog, const std::optional<ZYLDevicePresentation>& device);

// The dialog's closing calls the model's handler while the model lives.
template <class Model>
void whenFinished(QDialog* dialog, QObject* context, const std::shared_ptr<Model>& model, void (Model::*handler)()) {
  const std::weak_ptr<Model> weak = model;
  QObject::connect(dialog, &QDialog::finished, context, [weak, handler] {
    if (const auto live = weak.lock()) (live.get()->*handler)();
  });
}

// `size(dialog)` gives the new pairing dialog its size before it opens.
template <class Model, class Size>
void syncPairingSheet(QWidget* root, QPointer<QDialog>& dialogSlot, QPointer<ZYLPairingSheet>& sheetSlot,
                      const std::shared_ptr<Model>& model, const char* objectName, Size size) {
  const auto& device = model->pairingDevice();
  if (showsOtherDevice(dialogSlot, device)) closeSheetQuietly(std::exchange(dialogSlot, nullptr), root);
  if (!device || dialogSlot) return;
  const auto& presentation = model->presentation();
  auto* dialog = windowModalDialog(root);
  dialog->setObjectName(objectName);
  tagWithDevice(dialog, *device);
  auto* sheet = new ZYLPairingSheet(*device, presentation.pairingErrorMessage, presentation.pairingBusy,
                                    model->pairingCompletion(), dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sheet);
  size(dialog);
  whenFinished(dialog, root, model, &Model::pairingDismissed);
  dialogSlot = dialog;
  sheetSlot = sheet;
  dialog->open();
}

template <class Model>
void syncLaunchSheet(QWidget* root, QPointer<ZYLScreenSheet>& dialogSlot, QPointer<ZYLLaunchModeSheet>& sheetSlot,
                     const std::shared_ptr<Model>& model, const char* objectName) {
  const auto& device = model->launchDevice();
  if (showsOtherDevice(dialogSlot, device)) closeSheetQuietly(std::exchange(dialogSlot, nullptr), root);
  if (!device || dialogSlot) return;
  const auto callbacks = model->wiring().launchSheet(*device);
  auto* sheet =
      new ZYLLaunchModeSheet(*device, model->presentation().steamGames, callbacks.loadArtwork, callbacks.launch);
  sheetSlot = sheet;
  dialogSlot = ZYLScreenSheet::present(root, sheet);
  dialogSlot->setObjectName(objectName);
  tagWithDevice(dialogSlot, *device);
  whenFinished(dialogSlot.data(), root, model, &Model::launchDismissed);
}

template <class Model>
void syncNoticeAlert(QWidget* root, QPointer<ZYLNoticeAlert>& alertSlot, const std::shared_ptr<Model>& model,
                     const char* objectName) {
  const auto& notice = model->connectionNotice();
  if (alertSlot && (!alertSlot->isVisible() || !notice || alertSlot->notice().id() != notice->id())) {
    closeSheetQuietly(std::exchange(alertSlot, nullptr), root);
  }
  if (!notice || alertSlot) return;
  alertSlot = ZYLNoticeAlert::present(root, *notice, model->wiring());
  alertSlot->setObjectName(objectName);
  // Emitted as the alert closes, before its button's action runs.
  whenFinished(alertSlot.data(), root, model, &Model::noticeClosed);
}

}  // namespace zyl::ui
