/*
 * Shows one tool's page for one computer and keeps its name and status current. The factory from
 * content() builds a view for a window request; the constructor fills it through redraw() and then
 * subscribes, so each workspace change runs redraw() again. The view holds the workspace weakly,
 * so an open window does not keep it alive.
 */
#include "stream-player/window/session_tool_view.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

// Looked up once, when the label is built; redraw() leaves these labels alone.
QLabel* lookedUp(std::string_view text, QWidget* parent) {
  return new QLabel(QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text)), parent);
}

}  // namespace

// `workspace` must not be null, as the heading reads the computer's name from it. The heading also
// needs `hostID` before it is moved into hostID_, so hostID_ has to be initialised later.
SessionToolView::SessionToolView(std::shared_ptr<PlayerWorkspace> workspace, PlayerTool tool, std::string hostID,
                                 QWidget* parent)
    : QWidget(parent),
      heading(new PageHeading(rawValue(tool), workspace->computer(hostID).name, this)),
      screen(lookedUp("Layar & audio", this)),
      devices(lookedUp("Mouse, keyboard & gamepad", this)),
      status(new QLabel(this)),
      workspace_(workspace),
      hostID_(std::move(hostID)) {
  playerPage(*this);
  keepTokenColors(*status, {{QPalette::WindowText, PlayerToken::secondary}});
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  column->addWidget(heading);
  column->addWidget(screen);
  column->addWidget(devices);
  column->addWidget(status);
  column->addStretch(1);
  redraw();
  // The callback holds a bare `this`, so it must not run once the view is gone.
  changes_ = workspace->observeChanges([this] { redraw(); });
}

void SessionToolView::redraw() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  // A computer name is shown as it is, never looked up.
  heading->subtitle->setText(QString::fromStdString(workspace->computer(hostID_).name));
  status->setText(QString::fromStdString(workspace->sessionStatus(hostID_)));
}

QtPlayerWindows::ContentFactory SessionToolView::content(std::weak_ptr<PlayerWorkspace> workspace) {
  return [workspace](const WindowRequest& request) -> QWidget* {
    const auto alive = workspace.lock();
    // The workspace opens these windows itself, always naming the computer
    // (and the tool); after it has ended there is nothing to show.
    if (!alive || !request.content.tool) return new QWidget;
    // Made without a parent, so whoever receives the pointer must take ownership.
    auto* view = new SessionToolView(alive, *request.content.tool, request.content.computerID);
    view->resize(request.size.width, request.size.height);
    return view;
  };
}

}  // namespace zyl::player
