#pragma once
// The list of sections at the side of a settings window: one row per
// section with its symbol and title, the current row selected, and a
// callback when the user picks another row. It knows nothing of the pages;
// it reports row indexes. Main thread only.
#include <QFrame>
#include <QStringList>

#include <functional>
#include <vector>

#include "stream-host/window/rules/settings_sidebar_model.hpp"

class QListView;

namespace zyl::host {

class ZYLSettingsSidebar : public QFrame {
 public:
  explicit ZYLSettingsSidebar(std::vector<SettingsSidebarItem> items, QWidget* parent = nullptr);
  ~ZYLSettingsSidebar() override;

  // The index the user picked, when it is another row than the selected one.
  std::function<void(int index)> onSelection;

  QListView* table() const { return table_; }
  const std::vector<SettingsSidebarItem>& items() const { return model_.items(); }
  // Reloads the rows; the selected index stays, shown when it is still a row.
  void setItems(std::vector<SettingsSidebarItem> items);
  int selectedIndex() const { return model_.selectedIndex(); }
  // Selects the row without calling onSelection; ignores an index outside
  // the rows.
  void select(int index);

 private:
  class Rows;
  class RowDelegate;

  void showSelection();
  void tableSelectionChanged();

  SettingsSidebarModel model_;
  Rows* rows_;  // a child, made before the table
  QListView* table_ = nullptr;
  bool showing_ = false;
};

// The title as a row shows it: wrapped by words at `width` (a longer word
// anywhere), at most two lines, the second elided when the title needs more.
QStringList sidebarTitleLines(const QString& title, const QFont& font, int width);

}  // namespace zyl::host
