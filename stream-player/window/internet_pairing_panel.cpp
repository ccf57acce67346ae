#include "stream-player/window/internet_pairing_panel.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "stream-player/window/internet_pairing_view.hpp"

namespace zyl::player {
namespace {

// The coordinator's hold on one panel; the panel may go first with its parent.
class PanelHandle final : public InternetPanel {
 public:
  explicit PanelHandle(InternetPairingPanel* panel) : panel_(panel) {}
  ~PanelHandle() override { delete panel_.data(); }
  PanelHandle(const PanelHandle&) = delete;
  PanelHandle& operator=(const PanelHandle&) = delete;

  bool visible() const override { return panel_ && panel_->isVisible(); }
  void close() override {
    if (panel_) panel_->closeFromOutside();
  }

 private:
  QPointer<InternetPairingPanel> panel_;
};

}  // namespace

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
  if (parent) {
    setWindowModality(Qt::WindowModal);
    QDialog::open();
  } else {
    if (const auto* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
  }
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
  QWidget* const* window = std::any_cast<QWidget*>(&parent);
  auto* panel = new InternetPairingPanel(std::move(model), window ? *window : nullptr);
  return std::make_shared<PanelHandle>(panel);
}

}  // namespace zyl::player
