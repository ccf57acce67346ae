/*
 * Joins a player workspace to its Qt windows and turns a typed address into a session request.
 * connectTo() keeps the id of the chosen computer in requested_, and showResult(), called on
 * workspace changes, passes on that computer's result when its text is new. The constructor sets
 * the windows and callbacks, so they are in place before start().
 */
#include "app/player_shell.hpp"

#include <QInputDialog>
#include <QString>

#include "stream-player/window/computer_list_view.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/session_tool_view.hpp"
#include "stream-player/window/session_view.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::app {

PlayerShell::PlayerShell(bool review, QWidget* parent, std::function<void()> showMain,
                         std::function<void()> showSettings, Status status)
    : parent_(parent),
      status_(std::move(status)),
      windows_(std::make_shared<player::QtPlayerWindows>(player::PlayerWorkspace::suite(review))),
      workspace_(player::PlayerWorkspace::create(review, player::PlayerWorkspace::suite(review), kPlayerPort)) {
  workspace_->windows = windows_;
  windows_->contents.manager = player::ComputerListView::managerContent(workspace_);
  windows_->contents.session = player::SessionView::content(workspace_);
  windows_->contents.tool = player::SessionToolView::content(workspace_);
  workspace_->openMain = std::move(showMain);
  workspace_->openSharedSettings = std::move(showSettings);
  // The host's appearance stays the application's.
  workspace_->appearanceChanged = [] {};
  changes_ = workspace_->observeChanges([this] { showResult(); });
}

PlayerShell::~PlayerShell() {
  // Unsubscribes first, so that changes made during the shutdown cannot call showResult() on an
  // object being destroyed. After quit() this is the second shutdown() of the same workspace.
  changes_ = {};
  workspace_->shutdown();
  workspace_.reset();
  windows_.reset();
}

void PlayerShell::start() { workspace_->start(); }

void PlayerShell::quit() {
  // Comes before the shutdown, so an address still being typed is turned away by connectTo().
  workspace_->setQuitting(true);
  workspace_->shutdown();
}

void PlayerShell::askForHost() {
  // Not exec(): the main queue keeps running while the person types.
  auto* dialog = new QInputDialog(parent_);
  // open() returns at once and nothing here keeps the dialog, so it deletes itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Connect to Host");
  dialog->setLabelText("Host address:");
  // Emitted when the person accepts, not on cancel. An answer of spaces is trimmed to nothing,
  // which connectTo() ignores.
  QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                   [this](const QString& text) { connectTo(text.trimmed().toStdString()); });
  dialog->open();
}

void PlayerShell::connectTo(const std::string& address) {
  if (address.empty() || *workspace_->quitting.current()) return;
  workspace_->localPairPeer(address);
  // The lookup selects only a computer it adds: the request goes to the
  // first entry at the address, the one the lookup took.
  for (const auto& computer : *workspace_->computers.current()) {
    if (computer.address != address) continue;
    requested_ = computer.id;
    break;
  }
  // Forgets the last text, so a new request that ends like the one before is reported again.
  shown_.reset();
  workspace_->showRequest(requested_);
}

void PlayerShell::showResult() {
  if (requested_.empty()) return;
  const auto& results = *workspace_->results.current();
  const auto found = results.find(requested_);
  // Changes elsewhere in the workspace also lead here. Results A, A, B are reported as A, B.
  if (found == results.end() || found->second == shown_) return;
  shown_ = found->second;
  if (status_) status_(found->second);
}

}  // namespace zyl::app
