#pragma once
// The host role's views are built in code once and embedded wherever the
// shell shows them: the viewport takes the view from any former parent,
// keeps it filling its bounds, and asks the host role to lay its views out
// again after every resize pass. Main thread.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zyl::player {

class HostViewport : public QWidget {
  Q_OBJECT

 public:
  HostViewport(QWidget* role, std::function<void()> updateRoleLayout, QWidget* parent = nullptr);
  // The host role keeps its view: a viewport that goes lets go of it.
  ~HostViewport() override;

  const QPointer<QWidget> role;
  const std::function<void()> updateRoleLayout;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The viewport made for `view`, laid out once as every update of the
// shell's tree does.
HostViewport* hostRoleView(QWidget* view, std::function<void()> layout, QWidget* parent = nullptr);

}  // namespace zyl::player
