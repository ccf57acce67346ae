#include "stream-ui/screens/root_sheets.hpp"

#include <QVariant>

#include "stream-ui/settings/dark_palette.hpp"

namespace zyl::ui {
namespace {

constexpr const char* kDeviceProperty = "zylDevice";

}  // namespace

void closeSheetQuietly(QDialog* dialog, QObject* root) {
  if (!dialog) return;
  QObject::disconnect(dialog, nullptr, root, nullptr);
  dialog->hide();
  dialog->deleteLater();
}

QDialog* windowModalDialog(QWidget* parent) {
  auto* dialog = new QDialog(parent->window());
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setPalette(settingsDarkPalette());
  return dialog;
}

void tagWithDevice(QDialog* dialog, const ZYLDevicePresentation& device) {
  dialog->setProperty(kDeviceProperty, QString::fromStdString(device.id()));
}

bool showsOtherDevice(const QDialog* dialog, const std::optional<ZYLDevicePresentation>& device) {
  return dialog &&
         (!device || dialog->property(kDeviceProperty).toString() != QString::fromStdString(device->id()));
}

}  // namespace zyl::ui
