#include "stream-player/shell/host_viewport.hpp"

#include <QResizeEvent>

namespace zyl::player {

HostViewport::HostViewport(QWidget* role, std::function<void()> updateRoleLayout, QWidget* parent)
    : QWidget(parent), role(role), updateRoleLayout(std::move(updateRoleLayout)) {
  if (!role) return;
  resize(role->size());
  // A viewport made later for the same view takes it over from the earlier.
  role->setParent(this);
  role->setGeometry(rect());
  role->show();
}

HostViewport::~HostViewport() {
  if (!role || role->parentWidget() != this) return;
  role->hide();
  role->setParent(nullptr);
}

void HostViewport::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (role) role->setGeometry(rect());
  if (updateRoleLayout) updateRoleLayout();
}

HostViewport* hostRoleView(QWidget* view, std::function<void()> layout, QWidget* parent) {
  auto* viewport = new HostViewport(view, layout, parent);
  if (layout) layout();
  return viewport;
}

}  // namespace zyl::player
