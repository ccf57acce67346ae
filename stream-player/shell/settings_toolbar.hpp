#pragma once
// The settings window's toolbar: the application's mark, the three-section
// switcher, a spacer, the main-window button and the tools menu. Icons
// only, not movable, no customisation. Its items are built once from a
// model; refresh() then changes only the switcher's labels and selection,
// the enabled state and the tools menu.
#include <QToolBar>

#include <functional>
#include <string>

#include "stream-player/shell/rules/shell_menus.hpp"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QMenu;
class QToolButton;

namespace zyl::player {

class SettingsToolbar final : public QToolBar {
 public:
  struct Actions {
    std::function<void(int segment)> section;
    std::function<void()> main;
    std::function<void(ShellAction)> tool;
  };
  SettingsToolbar(const SettingsToolbarModel& model, Actions actions, QWidget* parent = nullptr);

  void refresh(const SettingsToolbarModel& model);

  QLabel* brand() const { return brand_; }
  QWidget* navigation() const { return navigation_; }
  QAbstractButton* segment(int index) const;
  QAction* mainAction() const { return main_; }
  QToolButton* toolsButton() const { return tools_; }
  QMenu* toolsMenu() const;

 protected:
  // The symbols are tinted with the text colour: again when the palette changes.
  void changeEvent(QEvent* event) override;

 private:
  void fillTools(const SettingsToolbarModel& model);
  void tintSymbols();

  Actions actions_;
  QLabel* brand_ = nullptr;
  QWidget* navigation_ = nullptr;
  QButtonGroup* segments_ = nullptr;
  QAction* main_ = nullptr;
  QToolButton* tools_ = nullptr;
  std::string mainSymbol_;
  std::string toolsSymbol_;
};

}  // namespace zyl::player
