#pragma once
// The session window's floating toolbar: the computer switch menu, pause
// or resume, stop, the tools group (capture, release and show controls,
// the tools menu, full screen, the session menu) in the first row from
// 1000 points of width and in a second row below that, and the compact
// toggle; on `pane` with a `border` outline, radius 10. Every press is a
// call on the workspace; the Control+Alt+Shift chords belong to the
// workspace's key monitor and appear here in tooltips only. Rebuilt when
// what it shows changes. Main thread.
#include <memory>
#include <string>

#include <QWidget>

#include "stream-player/window/rules/session_presentation.hpp"

class QMenu;
class QPushButton;
class QVBoxLayout;

namespace zyl::player {

class PlayerWorkspace;

class SessionToolbar : public QWidget {
  Q_OBJECT

 public:
  SessionToolbar(std::weak_ptr<PlayerWorkspace> workspace, std::string hostID, QWidget* parent = nullptr);

  // Shows `shown` laid out for `layout`; nothing changes when neither did.
  void apply(const SessionPresentation& shown, const SessionToolbarLayout& layout, const std::string& name);
  const SessionToolbarLayout& shownLayout() const { return layout_; }

  // The parts now shown (null when absent); tests press them.
  QPushButton* switchMenu() const { return switch_; }
  QWidget* firstRow() const { return first_; }
  QWidget* toolsRow() const { return toolsRow_; }
  QPushButton* button(const std::string& accessibleName) const;
  QMenu* toolsMenu() const { return tools_; }
  QMenu* sessionMenu() const { return session_; }
  QMenu* switchItems() const { return switchItems_; }

 private:
  void build(const SessionPresentation& shown, const std::string& name);
  QWidget* toolsGroup(const SessionPresentation& shown, QWidget* parent);
  void edit(void (*change)(ReviewSession&));

  const std::weak_ptr<PlayerWorkspace> workspace_;
  const std::string hostID_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QWidget* first_ = nullptr;
  QWidget* toolsRow_ = nullptr;
  QPushButton* switch_ = nullptr;
  QMenu* tools_ = nullptr;
  QMenu* session_ = nullptr;
  QMenu* switchItems_ = nullptr;
  SessionToolbarLayout layout_;
  std::string key_;  // what the shown build was made of
};

}  // namespace zyl::player
