#include "stream-player/window/computer_list_view.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/add_computer_view.hpp"
#include "stream-player/window/computer_row.hpp"
#include "stream-player/window/desktop_manager_footer.hpp"
#include "stream-player/window/desktop_network_panel.hpp"
#include "stream-player/window/internet_route_selector.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

QString lookedUp(std::string_view text) {
  return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text));
}

void onMain(std::function<void()> task) { platform::MainQueue::async(std::move(task)); }

QLabel* label(const QString& text, std::string_view face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

// A heading line sized in pixels, `height` high: the two lines share the
// heading's fixed 40, which point sizes at 96 dpi would overflow.
QLabel* headingLine(const QString& text, std::string_view face, int size, int height, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  QFont font = PlayerStyle::font(face, size);
  font.setPixelSize(size);
  shown->setFont(font);
  shown->setFixedHeight(height);
  return shown;
}

// A toolbar icon button: the icon at 28 in a 24 × 48 frame.
QPushButton* iconButton(const char* icon, const char* help, QWidget* parent) {
  auto* button = new QPushButton(parent);
  ManagerButtonStyle{false, 40}.apply(*button);
  button->setToolTip(lookedUp(help));
  button->setAccessibleName(lookedUp(help));
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(12, 0, 12, 0);
  auto* glyph = new ManagerIcon(icon, 28, 24, button);
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(glyph, 0, Qt::AlignCenter);
  button->setMinimumSize(24 + 24, 48);
  return button;
}

QWidget* emptyFrame(const char* objectName, int width, int height, QWidget* parent) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(objectName);
  if (width > 0) frame->setFixedWidth(width);
  frame->setFixedHeight(height);
  return frame;
}

}  // namespace

ComputerListView::ComputerListView(std::shared_ptr<PlayerWorkspace> workspace, std::shared_ptr<ShellContext> shell,
                                   std::function<void()> about, bool internetMode,
                                   std::function<void(bool)> selectMode, QWidget* parent)
    : QWidget(parent),
      heading(new QWidget(this)),
      routeSelector(selectMode ? emptyFrame("routeSelector", 240, 32, heading) : nullptr),
      card(new QWidget(this)),
      title(label({}, "Outfit-SemiBold", 20, card)),
      refresh(iconButton("refresh", "Cari komputer", card)),
      add(iconButton("plus", "Tambah komputer", card)),
      connectCode(new QPushButton(card)),
      emptyTitle(label({}, "Outfit-Regular", 20, nullptr)),
      emptyDetail(label({}, "Outfit-Regular", 14, nullptr)),
      networkPanel(new DesktopNetworkPanel(workspace, shell, internetMode, this)),
      footer(new DesktopManagerFooter(about, shell ? shell->version() : std::nullopt, this)),
      workspace_(workspace),
      shell_(shell ? std::move(shell) : std::make_shared<ShellContext>()),
      about_(std::move(about)),
      internetMode_(internetMode),
      selectMode_(std::move(selectMode)) {
  playerPage(*this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(12, 0, 12, 12);
  page->setSpacing(0);
  page->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  heading->setFixedHeight(40);
  auto* headingGrid = new QGridLayout(heading);
  headingGrid->setContentsMargins(0, 0, 0, 0);
  auto* headingStack = new QVBoxLayout;
  headingStack->setSpacing(0);
  headingStack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  headingStack->addWidget(headingLine(lookedUp("Komputer Anda"), "Outfit-Medium", 22, 24, heading));
  headingStack->addWidget(
      headingLine(lookedUp("Pilih komputer untuk membuka atau melanjutkan sesi."), "Outfit-Regular", 12, 16, heading));
  headingGrid->addLayout(headingStack, 0, 0, Qt::AlignTop | Qt::AlignLeft);
  if (routeSelector) {
    // At the frame's trailing end.
    auto* route = new InternetRouteSelector(internetMode_, selectMode_, routeSelector);
    route->move(routeSelector->width() - route->width(), 0);
    // Over the heading's top trailing corner, 4 from the top.
    auto* corner = new QVBoxLayout;
    corner->setContentsMargins(0, 4, 0, 0);
    corner->addWidget(routeSelector);
    headingGrid->addLayout(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
  }
  page->addWidget(heading);
  page->addSpacing(6);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(24);
  middle->setAlignment(Qt::AlignTop);
  card->setFixedSize(656, 462);
  paintTokenSurface(*card, {PlayerToken::card, std::nullopt, 12});
  auto* cardStack = new QVBoxLayout(card);
  cardStack->setContentsMargins(12, 12, 12, 12);
  cardStack->setSpacing(6);
  auto* toolbarBox = new QWidget(card);
  toolbarBox->setObjectName("toolbar");
  toolbarBox->setFixedHeight(48);
  auto* toolbar = new QHBoxLayout(toolbarBox);
  toolbar->setContentsMargins(0, 0, 0, 0);
  toolbar->setSpacing(6);
  toolbar->addWidget(title);
  toolbar->addStretch(1);
  toolbar->addWidget(refresh);
  toolbar->addWidget(add);
  ManagerButtonStyle{false, 40}.apply(*connectCode);
  connectCode->setText(QString::fromStdString(internetText("connect_code")));
  connectCode->setVisible(internetMode_);
  toolbar->addWidget(connectCode);
  cardStack->addWidget(toolbarBox);
  auto* scroll = new QScrollArea(card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto* list = new QWidget(scroll);
  rowsLayout_ = new QVBoxLayout(list);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  rowsLayout_->setAlignment(Qt::AlignTop);
  emptyTitle->setParent(list);
  emptyDetail->setParent(list);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyDetail->setAlignment(Qt::AlignCenter);
  emptyDetail->setWordWrap(true);
  rowsLayout_->addWidget(emptyTitle);
  rowsLayout_->addWidget(emptyDetail);
  scroll->setWidget(list);
  cardStack->addWidget(scroll, 1);
  middle->addWidget(card);
  middle->addWidget(networkPanel);
  middle->addStretch(1);
  page->addLayout(middle);
  page->addSpacing(10);
  page->addWidget(footer);

  connect(refresh, &QPushButton::clicked, this, [this] { pressRefresh(); });
  connect(add, &QPushButton::clicked, this, [this] { pressAdd(); });
  connect(connectCode, &QPushButton::clicked, this, [this] { shell_->pairInternet(InternetPairingMode::connectCode); });

  const QPointer<ComputerListView> self(this);
  auto later = [self] {
    if (self) self->redraw();
  };
  if (workspace) changes_.push_back(workspace->observeChanges(later));
  if (auto* shellChanges = shell_->changes()) {
    changes_.push_back(shellChanges->observe(onMain, [later](const auto&) { later(); }));
  }
  redraw();
}

std::vector<ComputerRow*> ComputerListView::rows() const {
  std::vector<ComputerRow*> shown;
  for (const std::string& id : order_) shown.push_back(rows_.at(id));
  return shown;
}

void ComputerListView::redraw() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  const auto client = shell_->internetPlayer();
  shown_ = ComputerListPresentation::of(*workspace, client.get(), internetMode_, platform::uptimeSeconds());
  title->setText(QString::fromStdString(shown_.title));
  refresh->setEnabled(shown_.refreshEnabled);
  add->setEnabled(shown_.addEnabled);
  connectCode->setEnabled(shown_.connectCodeEnabled);
  emptyTitle->setText(QString::fromStdString(shown_.emptyTitle));
  emptyDetail->setText(QString::fromStdString(shown_.emptyDetail));
  emptyTitle->setVisible(shown_.computers.empty());
  emptyDetail->setVisible(shown_.computers.empty());

  // Rows are kept by id, so an open menu survives a redraw of its row.
  std::map<std::string, ComputerRow*> kept;
  std::vector<std::string> order;
  for (const PlayerComputer& computer : shown_.computers) {
    if (kept.contains(computer.id)) continue;
    ComputerRow* row = nullptr;
    if (const auto found = rows_.find(computer.id); found != rows_.end()) {
      row = found->second;
      rows_.erase(found);
      row->setComputer(computer);
    } else {
      row = new ComputerRow(workspace, shell_, computer, rowsLayout_->parentWidget());
    }
    kept[computer.id] = row;
    order.push_back(computer.id);
  }
  for (const auto& [id, gone] : rows_) gone->deleteLater();
  rows_ = std::move(kept);
  order_ = std::move(order);
  for (std::size_t index = 0; index < order_.size(); ++index) {
    ComputerRow* row = rows_.at(order_[index]);
    rowsLayout_->removeWidget(row);
    rowsLayout_->insertWidget(static_cast<int>(index) + 2, row);
  }
}

void ComputerListView::pressRefresh() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  if (!internetMode_) {
    workspace->search();
    return;
  }
  if (const auto client = shell_->internetPlayer()) client->refresh();
}

void ComputerListView::pressAdd() {
  if (internetMode_) {
    shell_->pairInternet(InternetPairingMode::add);
    return;
  }
  const auto workspace = workspace_.lock();
  if (!workspace || sheet_) return;
  sheet_ = AddComputerView::presentSheet(*this, workspace);
  connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
}

QtPlayerWindows::ContentFactory ComputerListView::managerContent(std::weak_ptr<PlayerWorkspace> workspace) {
  return [workspace](const WindowRequest& request) -> QWidget* {
    const auto alive = workspace.lock();
    if (!alive) return QtPlayerWindows::placeholder(request);
    auto* page = new ComputerListView(alive, std::make_shared<ShellContext>());
    return new PlayerQuitGuard(alive, page);
  };
}

PlayerQuitGuard::PlayerQuitGuard(std::shared_ptr<PlayerWorkspace> workspace, QWidget* content, QWidget* parent)
    : QWidget(parent), content(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(this);
  layout->addWidget(content);
  content->setEnabled(!*workspace->quitting.current());
  const QPointer<QWidget> shown(content);
  const std::weak_ptr<PlayerWorkspace> weak = workspace;
  quitting_ = workspace->observeChanges([shown, weak] {
    const auto alive = weak.lock();
    if (shown && alive) shown->setEnabled(!*alive->quitting.current());
  });
}

}  // namespace zyl::player
