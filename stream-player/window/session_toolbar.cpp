#include "stream-player/window/session_toolbar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "stream-player/window/action_buttons.hpp"
#include "stream-player/window/computer_actions.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The workspace's key monitor takes these chords; the tooltip says so.
void chord(QPushButton& button, const std::string& title, char key) {
  button.setToolTip(text(title + " (Ctrl+Alt+Shift+" + std::string(1, key) + ")"));
}

QHBoxLayout* row(QWidget* owner) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return layout;
}

// An icon at 20 that opens `menu`, at its ideal size.
QPushButton* menuButton(const std::string& icon, const std::string& help, QMenu* menu, QWidget* parent) {
  auto* button = new QPushButton(parent);
  PlayerButtonStyle{false, true}.apply(*button);
  button->setToolTip(text(help));
  button->setAccessibleName(text(help));
  auto* layout = new QHBoxLayout(button);
  layout->setAlignment(Qt::AlignCenter);
  auto* glyph = new Lucide(icon, 20, button);
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(glyph);
  button->setMinimumSize(layout->sizeHint());
  button->setMenu(menu);
  return button;
}

}  // namespace

SessionToolbar::SessionToolbar(std::weak_ptr<PlayerWorkspace> workspace, std::string hostID, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), hostID_(std::move(hostID)), column_(new QVBoxLayout(this)) {
  setObjectName("sessionToolbar");
  paintTokenSurface(*this, {PlayerToken::pane, PlayerToken::border, 10});
  column_->setContentsMargins(6, 6, 6, 6);
  column_->setSpacing(0);
}

QPushButton* SessionToolbar::button(const std::string& accessibleName) const {
  for (auto* found : findChildren<QPushButton*>()) {
    if (found->accessibleName().toStdString() == accessibleName) return found;
  }
  return nullptr;
}

void SessionToolbar::edit(void (*change)(ReviewSession&)) {
  if (const auto alive = workspace_.lock()) alive->edit(hostID_, change);
}

void SessionToolbar::apply(const SessionPresentation& shown, const SessionToolbarLayout& layout,
                           const std::string& name) {
  std::string key = name + '\n' + shown.pauseTitle + '\n' + shown.stopTitle + '\n' + shown.captureTitle + '\n' +
                    (shown.captureEnabled ? "1" : "0") + shown.releaseTitle + '\n' + shown.fullscreenTitle + '\n' +
                    shown.toolbarPlacement + '\n' + shown.settingsTitle + '\n' + shown.compactTitle + '\n' +
                    (layout.switchMenu ? "s" : "-") + (layout.toolsInFirstRow ? "f" : "-") +
                    (layout.toolsRow ? "r" : "-");
  if (key == key_ && body_) return;
  key_ = std::move(key);
  layout_ = layout;
  setMaximumWidth(layout.maxWidth);
  build(shown, name);
}

void SessionToolbar::build(const SessionPresentation& shown, const std::string& name) {
  delete body_;
  switch_ = nullptr;
  toolsRow_ = nullptr;
  tools_ = nullptr;
  session_ = nullptr;
  switchItems_ = nullptr;
  body_ = new QWidget(this);
  auto* rows = new QVBoxLayout(body_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  first_ = new QWidget(body_);
  auto* first = row(first_);
  rows->addWidget(first_);

  if (layout_.switchMenu) {
    switchItems_ = new QMenu(body_);
    const std::weak_ptr<PlayerWorkspace> weak = workspace_;
    QMenu* menu = switchItems_;
    connect(menu, &QMenu::aboutToShow, menu, [menu, weak] {
      menu->clear();
      const auto alive = weak.lock();
      if (!alive) return;
      const auto items = sessionSwitchItems(*alive);
      for (std::size_t index = 0; index < items.size(); ++index) {
        if (index + 1 == items.size()) menu->addSeparator();
        const std::string id = items[index].id;
        connect(
            menu->addAction(text(items[index].title)), &QAction::triggered, menu,
            [weak, id] {
              const auto workspace = weak.lock();
              if (!workspace) return;
              if (id.empty()) workspace->showManager();
              else workspace->openSession(id);
            },
            Qt::QueuedConnection);
      }
    });
    switch_ = new QPushButton(first_);
    PlayerButtonStyle{false, true}.apply(*switch_);
    switch_->setAccessibleName(text(name));
    switch_->setMaximumWidth(210);
    auto* label = new QHBoxLayout(switch_);
    label->setSpacing(6);
    auto* title = new QLabel(switch_);
    title->setText(title->fontMetrics().elidedText(text(name), Qt::ElideRight, 160));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chevron = new Lucide("chevron-down", 14, switch_);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(title);
    label->addWidget(chevron);
    switch_->setMinimumSize(label->sizeHint());
    switch_->setMenu(switchItems_);
    first->addWidget(switch_);
  }

  const std::weak_ptr<PlayerWorkspace> weak = workspace_;
  const std::string id = hostID_;
  auto* pause = new ActionButton(shown.pauseTitle, shown.pauseIcon, false, true, [weak, id] {
    if (const auto alive = weak.lock()) alive->togglePause(id);
  }, first_);
  chord(*pause, shown.pauseTitle, 'P');
  first->addWidget(pause);
  auto* stop = new ActionButton(shown.stopTitle, "square", false, true, [weak, id] {
    if (const auto alive = weak.lock()) alive->confirmStop(id);
  }, first_);
  chord(*stop, shown.stopTitle, 'X');
  first->addWidget(stop);

  if (layout_.toolsInFirstRow) first->addWidget(toolsGroup(shown, first_));
  auto* compact = new IconAction(shown.compactTitle, shown.compactIcon, [this] {
    edit([](ReviewSession& session) { session.compact = !session.compact; });
  }, first_);
  first->addWidget(compact);

  if (layout_.toolsRow) {
    toolsRow_ = new QWidget(body_);
    row(toolsRow_)->addWidget(toolsGroup(shown, toolsRow_));
    rows->addWidget(toolsRow_, 0, Qt::AlignHCenter);
  }
  column_->addWidget(body_);
  body_->show();
}

QWidget* SessionToolbar::toolsGroup(const SessionPresentation& shown, QWidget* parent) {
  auto* group = new QWidget(parent);
  auto* layout = row(group);
  const std::weak_ptr<PlayerWorkspace> weak = workspace_;
  const std::string id = hostID_;

  auto* capture = new ActionButton(shown.captureTitle, "mouse", false, true, [this] {
    edit([](ReviewSession& session) { session.inputCaptured = !session.inputCaptured; });
  }, group);
  capture->setEnabled(shown.captureEnabled);
  layout->addWidget(capture);

  auto* release = new IconAction(shown.releaseTitle, "hand", [this] {
    edit([](ReviewSession& session) {
      session.inputCaptured = false;
      session.compact = false;
    });
  }, group);
  chord(*release, shown.releaseTitle, 'Q');
  layout->addWidget(release);

  tools_ = new QMenu(body_);
  for (const PlayerTool tool : allCases<PlayerTool>()) {
    connect(
        tools_->addAction(text(std::string(rawValue(tool)))), &QAction::triggered, tools_,
        [weak, id, tool] {
          if (const auto alive = weak.lock()) alive->showTool(tool, id);
        },
        Qt::QueuedConnection);
  }
  layout->addWidget(menuButton("folder-up", "Alat sesi", tools_, group));

  auto* full = new IconAction(shown.fullscreenTitle, "fullscreen", [weak, id] {
    if (const auto alive = weak.lock()) alive->fullscreen(id);
  }, group);
  chord(*full, shown.fullscreenTitle, 'F');
  layout->addWidget(full);

  session_ = new QMenu(body_);
  const std::string placement = shown.toolbarPlacement;
  const std::string settings = shown.settingsTitle;
  ComputerActions::attach(*session_, workspace_, hostID_, [this, weak, placement, settings](QMenu& menu) {
    connect(menu.addAction(text(placement)), &QAction::triggered, &menu, [this] {
      edit([](ReviewSession& session) { session.toolbarBottom = !session.toolbarBottom; });
    }, Qt::QueuedConnection);
    connect(menu.addAction(text(settings)), &QAction::triggered, &menu, [weak] {
      if (const auto alive = weak.lock()) alive->showSettings();
    }, Qt::QueuedConnection);
    menu.addSeparator();
  });
  layout->addWidget(menuButton("ellipsis", "Menu sesi", session_, group));
  return group;
}

}  // namespace zyl::player
