// The dashboard's internet mode: the peer pop-up, the availability switch
// and the start button.
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/host_dashboard_view.hpp"

namespace zyl::host {

namespace {

namespace rules = HostDashboardRules;

// Gives nullopt when nothing is selected or the entry carries no string as its data. Such an entry
// can be shown but not used to start a request.
std::optional<std::string> selectedId(const QComboBox& popup) {
  if (popup.currentIndex() < 0) return std::nullopt;
  const QVariant id = popup.currentData();
  if (id.typeId() != QMetaType::QString) return std::nullopt;
  return id.toString().toStdString();
}

}  // namespace

// Takes a complete new state of the internet mode. The peer list is settled first, then the mode's
// fields are stored, and only then do arrangeMode and the button logic run, since both read those
// fields.
void HostDashboardView::internetPresentation(bool active, const std::string& status,
                                             const std::vector<rules::Peer>& peers, const std::string& transport,
                                             bool enabled, bool busy, bool ready) {
  // Saved only on the step into internet mode. While the mode is on, arrangeMode may have put its
  // own text in the label, and saving that would lose the local one.
  if (active && !internetActive) localIdentity = identityLabel->text().toStdString();
  // Read before the list can be cleared, because clear() also drops the selection.
  const auto noted = selectedId(*internetDestination);
  std::vector<rules::PopupItem> items;
  for (int i = 0; i < internetDestination->count(); ++i) {
    const QVariant id = internetDestination->itemData(i);
    items.push_back({internetDestination->itemText(i).toStdString(),
                     id.typeId() == QMetaType::QString ? std::optional(id.toString().toStdString()) : std::nullopt});
  }
  const auto reconciliation = rules::reconcilePeers(items, noted, peers);
  // Without a rebuild the list is left alone, so a repeated state does not disturb the user's
  // selection.
  if (reconciliation.rebuild) {
    internetDestination->clear();
    for (const auto& each : peers) {
      internetDestination->addItem(QString::fromStdString(each.name), QString::fromStdString(each.id));
    }
    if (reconciliation.selection) internetDestination->setCurrentIndex(*reconciliation.selection);
  }
  // Put back before arrangeMode runs, which leaves the label as it is when it has no identity text
  // to show.
  if (!active && internetActive) identityLabel->setText(QString::fromStdString(localIdentity));
  internetActive = active;
  internetStatus = status;
  internetTransport = transport;
  arrangeMode();
  internetAccess->setChecked(enabled);
  internetAccess->setEnabled(!busy);
  internetReady = rules::internetReady(enabled, busy, ready);
  // Filling the list in code emits no activated signal, so the start button is brought up to date
  // by hand.
  internetDestinationChanged();
  const QString copy = QString::fromStdString(ZYLHostRoleText::localizedCopy("Izinkan akses internet"));
  internetAccess->setToolTip(copy);
  internetAccess->setAccessibleName(copy);
}

// Start needs both a ready mode and a peer with an identifier. The opacity follows the same
// answer, so the look and the enabled state agree.
void HostDashboardView::internetDestinationChanged() {
  const bool enabled = rules::startEnabled(internetReady, selectedId(*internetDestination).has_value());
  internetStart->setEnabled(enabled);
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(internetStart->graphicsEffect())) {
    effect->setOpacity(rules::startOpacity(enabled));
  }
}

void HostDashboardView::beginInternetRequest() {
  // Checks again here, since the method can be reached by other ways than a click on the button.
  if (!internetStart->isEnabled()) return;
  const auto id = selectedId(*internetDestination);
  if (id && startInternetRequest) startInternetRequest(*id);
}

void HostDashboardView::refreshInternetDirectory() {
  if (refreshInternet) refreshInternet();
}

void HostDashboardView::createCode() {
  if (createInternetCode) createInternetCode();
}

void HostDashboardView::availabilityChanged() {
  // Passes on the box's state after the click, which has already toggled it.
  if (setInternetAvailability) setInternetAvailability(internetAccess->isChecked());
}

}  // namespace zyl::host
