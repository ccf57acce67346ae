#include "stream-player/window/computer_row.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/main_task.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/add_computer_view.hpp"
#include "stream-player/window/computer_actions.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/platform_tile.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/error_text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

// The widest the status line grows before it is cut short.
constexpr int kStatusWidth = 240;

QString lookedUp(std::string_view text) {
  return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text));
}

// The status dot, 15 points, in its label's colour.
class StatusDot : public QWidget {
 public:
  explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(15, 15); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::WindowText));
    painter.drawEllipse(rect());
  }
};

void passThrough(QWidget& part) { part.setAttribute(Qt::WA_TransparentForMouseEvents); }

QToolButton* plainButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setStyleSheet("QToolButton { border: none; background: transparent; }");
  return button;
}

// Awaits the change; a failure becomes an alert on the shell's main window.
platform::MainTask<> autoJoinTask(platform::MainTask<> change, QPointer<QWidget> over) {
  try {
    co_await std::move(change);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    if (!over) co_return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok,
                                  over->window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
  }
}

}  // namespace

ComputerRow::ComputerRow(std::shared_ptr<PlayerWorkspace> workspace, std::shared_ptr<ShellContext> shell,
                         PlayerComputer computer, QWidget* parent)
    : QWidget(parent),
      identity(new QPushButton(this)),
      name(new QLabel(identity)),
      detail(new QLabel(identity)),
      dot(new StatusDot(this)),
      status(new QLabel(this)),
      main(new QPushButton(this)),
      mainTitle(new QLabel(main)),
      actions(plainButton(this)),
      autoJoin(new QCheckBox(this)),
      workspace_(workspace),
      shell_(shell ? std::move(shell) : std::make_shared<ShellContext>()),
      computer_(std::move(computer)) {
  setFixedHeight(124);
  setFont(PlayerStyle::font("Outfit-Regular", 14));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(9);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  // Top line: identity, status, main button and actions.
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  identity->setFlat(true);
  identity->setStyleSheet("QPushButton { border: none; background: transparent; text-align: left; }");
  identity->setFixedHeight(44);
  auto* identityRow = new QHBoxLayout(identity);
  identityRow->setContentsMargins(0, 0, 0, 0);
  identityRow->setSpacing(8);
  tileSlot_ = new QWidget(identity);
  tileSlot_->setFixedSize(40, 40);
  new QVBoxLayout(tileSlot_);
  tileSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  identityRow->addWidget(tileSlot_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  name->setFont(PlayerStyle::font("Outfit-SemiBold", 20));
  detail->setFont(PlayerStyle::font("Outfit-Regular", 12));
  keepTokenColors(*detail, {{QPalette::WindowText, PlayerToken::secondary}});
  texts->addWidget(name);
  texts->addWidget(detail);
  identityRow->addLayout(texts);
  identityRow->addStretch(1);
  for (QWidget* part : {tileSlot_, static_cast<QWidget*>(name), static_cast<QWidget*>(detail)}) passThrough(*part);
  top->addWidget(identity, 1);
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(6);
  status->setFont(PlayerStyle::font("Outfit-Regular", 12));
  statusRow->addWidget(dot);
  statusRow->addWidget(status);
  top->addLayout(statusRow);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  ManagerButtonStyle{true, 40}.apply(*main);
  auto* mainRow = new QHBoxLayout(main);
  mainRow->setContentsMargins(12, 0, 12, 0);
  mainRow->setSpacing(4);
  mainRow->addWidget(mainTitle);
  passThrough(*mainTitle);
  mainTitle->setForegroundRole(QPalette::ButtonText);  // the button's ink
  main->setFixedWidth(108 + 24);
  buttons->addWidget(main);
  actions->setPopupMode(QToolButton::InstantPopup);
  actions->setFixedSize(24, 42);
  actions->setStyleSheet("QToolButton { border: none; background: transparent; }"
                         "QToolButton::menu-indicator { image: none; width: 0; }");
  auto* more = new ManagerIcon("more-vertical", 24, std::nullopt, actions);
  more->setForegroundRole(QPalette::WindowText);
  keepTokenColors(*more, {{QPalette::WindowText, PlayerToken::text}});
  passThrough(*more);
  more->move(0, 9);
  auto* actionsMenu = new QMenu(actions);
  ComputerActions::attach(*actionsMenu, workspace_, computer_.id);
  actions->setMenu(actionsMenu);
  buttons->addWidget(actions);
  top->addLayout(buttons);
  stack->addLayout(top);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  keepTokenColors(*divider, {{QPalette::WindowText, PlayerToken::border}});
  stack->addWidget(divider);

  // Bottom line: the compatibility strip and the auto-join switch.
  auto* bottomBox = new QWidget(this);
  bottomBox->setFixedHeight(42);
  auto* bottom = new QHBoxLayout(bottomBox);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(9, 9, 9, 9);
  strip->setSpacing(36);
  auto* compatibility = new QLabel("Compatibility:", bottomBox);
  // In pixels, so that the text fits its fixed 89.
  QFont compatibilityFont = PlayerStyle::font("Outfit-Medium", 14);
  compatibilityFont.setPixelSize(14);
  compatibility->setFont(compatibilityFont);
  compatibility->setFixedWidth(89);
  strip->addWidget(compatibility);
  auto* icons = new QHBoxLayout;
  icons->setSpacing(12);
  for (const Capability& entry : listCapabilities()) {
    auto* button = plainButton(bottomBox);
    const int size = entry.icon == "keyboard" ? 22 : 24;
    auto* glyph = new ManagerIcon(entry.icon, size, std::nullopt, button);
    glyph->setForegroundRole(QPalette::WindowText);  // not the button's text role
    passThrough(*glyph);
    button->setFixedSize(std::max(24, glyph->sizeHint().width()), 24);
    connect(button, &QToolButton::clicked, this, [this] {
      if (const auto alive = workspace_.lock()) alive->showTool(PlayerTool::devices, computer_.id);
    });
    capabilities.push_back(button);
    icons->addWidget(button);
  }
  strip->addLayout(icons);
  bottom->addLayout(strip);
  bottom->addStretch(1);
  auto* joinBox = new QWidget(bottomBox);
  joinBox->setFixedSize(144, 40);
  auto* join = new QHBoxLayout(joinBox);
  join->setContentsMargins(0, 0, 0, 0);
  join->setSpacing(8);
  join->addStretch(1);
  auto* joinLabel = new QLabel("Auto join", joinBox);
  joinLabel->setFont(PlayerStyle::font("Outfit-Regular", 12));
  join->addWidget(joinLabel);
  autoJoin->setParent(joinBox);
  autoJoin->setAccessibleName("Auto join");
  join->addWidget(autoJoin);
  bottom->addWidget(joinBox);
  stack->addWidget(bottomBox);

  contextMenu_ = new QMenu(this);
  ComputerActions::attach(*contextMenu_, workspace_, computer_.id, [this](QMenu& menu) {
    QAction* editing = menu.addAction(lookedUp("Edit komputer…"));
    editing->setEnabled(!ComputerRowPresentation::isActive(*workspace_.lock(), computer_.id));
    connect(editing, &QAction::triggered, this, [this] { edit(); }, Qt::QueuedConnection);
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { contextMenu_->popup(mapToGlobal(at)); });
  connect(identity, &QPushButton::clicked, this, [this] {
    const auto alive = workspace_.lock();
    if (alive && computer_.origin != ComputerOrigin::internet) alive->select(computer_.id);
  });
  connect(main, &QPushButton::clicked, this, [this] { pressMain(); });
  connect(autoJoin, &QCheckBox::clicked, this, [this](bool value) { changeAutoJoin(value); });
  refresh();
}

RowInternetSide ComputerRow::internetSide() const {
  const auto client = shell_->internetPlayer();
  return {client.get(), shell_->hasInternetSessions(), shell_->internetBusy()};
}

void ComputerRow::setComputer(PlayerComputer computer) {
  computer_ = std::move(computer);
  refresh();
}

void ComputerRow::refresh() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  shown_ = ComputerRowPresentation::of(*workspace, computer_, internetSide());
  paintTokenSurface(*this, {PlayerToken::field, shown_.selected ? PlayerToken::accent : PlayerToken::border, 16});
  if (tilePlatform_ != computer_.platform || !tile_) {
    delete tile_;
    tile_ = new PlatformTile(computer_.platform, tileSlot_);
    tileSlot_->layout()->addWidget(tile_);
    passThrough(*tile_);
    tilePlatform_ = computer_.platform;
  }
  name->setText(QString::fromStdString(computer_.name));
  detail->setText(QString::fromStdString(shown_.detail));
  identity->setAccessibleName(QString::fromStdString(shown_.identityAccessible));
  const PlayerToken statusColor = shown_.statusTone;
  keepTokenColors(*status, {{QPalette::WindowText, statusColor}});
  keepTokenColors(*dot, {{QPalette::WindowText, statusColor}});
  // One line that never pushes the name or the buttons out of the row.
  const QString fullStatus = lookedUp(shown_.status);
  status->setText(status->fontMetrics().elidedText(fullStatus, Qt::ElideRight, kStatusWidth));
  status->setToolTip(status->text() == fullStatus ? QString() : fullStatus);
  if (mainIconName_ != shown_.main.icon) {
    delete mainIcon_;
    mainIcon_ = new ManagerIcon(shown_.main.icon, 24, std::nullopt, main);
    passThrough(*mainIcon_);
    static_cast<QHBoxLayout*>(main->layout())->insertWidget(0, mainIcon_);
    mainIconName_ = shown_.main.icon;
  }
  mainTitle->setText(QString::fromStdString(shown_.main.title));
  main->setToolTip(QString::fromStdString(shown_.main.help));
  main->setAccessibleName(QString::fromStdString(shown_.main.title));
  main->setEnabled(shown_.main.enabled);
  actions->setEnabled(shown_.actionsMenuEnabled);
  actions->setToolTip(QString::fromStdString(shown_.actionsHelp));
  for (std::size_t index = 0; index < capabilities.size() && index < shown_.capabilities.size(); ++index) {
    const CapabilityButton& capability = shown_.capabilities[index];
    QToolButton* button = capabilities[index];
    button->setEnabled(capability.enabled);
    button->setToolTip(QString::fromStdString(capability.help));
    button->setAccessibleName(QString::fromStdString(capability.accessible));
    for (QWidget* glyph : button->findChildren<QWidget*>()) {
      keepTokenColors(*glyph, {{QPalette::WindowText, capability.available.value_or(false) ? PlayerToken::accent
                                                                                            : PlayerToken::secondary}});
    }
  }
  autoJoin->setChecked(shown_.autoJoin.value);
  autoJoin->setEnabled(shown_.autoJoin.enabled);
  update();
}

void ComputerRow::pressMain() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  if (ComputerRowPresentation::press(*workspace, computer_) == MainPress::reviewInternet &&
      shell_->hasInternetSessions()) {
    shell_->reviewInternet(computer_.id.substr(std::string_view("internet:").size()));
  }
}

void ComputerRow::changeAutoJoin(bool value) {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  QPointer<QWidget> over = shell_->mainWindow() ? shell_->mainWindow() : window();
  autoJoinChange_ = autoJoinTask(workspace->setAutoJoin(computer_, value, shell_->internetPlayer()), over);
  refresh();
}

void ComputerRow::edit() {
  const auto workspace = workspace_.lock();
  if (workspace) AddComputerView::presentSheet(*this, workspace, workspace->computer(computer_.id));
}

}  // namespace zyl::player
