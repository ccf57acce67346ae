#include "stream-player/window/internet_pairing_panel.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "stream-player/window/internet_panel_handle.hpp"
#include "stream-player/window/internet_pairing_view.hpp"
#include "stream-player/window/panel_presentation.hpp"

namespace zyl::player {

int InternetPairingPanel::initialWidth(InternetPairingModel::Mode mode, InternetRole role) {
  if (mode != InternetPairingModel::Mode::trusted) return 640;
  return role == InternetRole::host ? 840 : 680;
}

InternetPairingPanel::InternetPairingPanel(std::shared_ptr<InternetPairingModel> model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      model_(std::move(model)) {
  const auto opened = *model_->mode.current();
  // Once: a later page keeps the title of the one the window opened on.
  setWindowTitle(QString::fromStdString(model_->title()));
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(initialWidth(opened, model_->client->role), kInitialHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new InternetPairingView(model_, this);
  layout->addWidget(view_);
  // The window takes the page's fixed width and its content's height.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  model_->dismiss = [panel = QPointer(this)] {
    if (panel) panel->hide();
  };
  presentPanel(*this);
  if (opened == InternetPairingModel::Mode::trusted) model_->loadPairs(true);
}

InternetPairingPanel::~InternetPairingPanel() { model_->dismiss = [] {}; }

void InternetPairingPanel::closeFromOutside() {
  model_->cancel();
  hide();
}

void InternetPairingPanel::closeEvent(QCloseEvent* event) {
  // The close box only cancels; the model's dismissal hides the window.
  event->ignore();
  model_->cancel();
}

void InternetPairingPanel::reject() {
  // Escape is the Close button's shortcut; the policy and revoke pages' Cancel has none.
  if (auto* close = view_->button(PairingButton::close)) close->click();
}

std::shared_ptr<InternetPanel> InternetPairingPanel::make(InternetSessions&, std::shared_ptr<InternetPairingModel> model,
                                                          const std::any& parent) {
  auto* panel = new InternetPairingPanel(std::move(model), panelParent(parent));
  return std::make_shared<InternetPanelHandle<InternetPairingPanel, &InternetPairingPanel::closeFromOutside>>(panel);
}

}  // namespace zyl::player
