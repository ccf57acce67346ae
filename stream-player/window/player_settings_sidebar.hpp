#pragma once
// The settings screen's column of categories: a ZYLSettingsSidebar with one
// row per category and its symbol. Each update recomputes the titles in the
// interface language, replaces the rows only when a title differs, and
// selects the current category's row; a row the user picks goes to
// `selected`. Main thread.
#include <QWidget>

#include <functional>

#include "stream-player/model/review_session_state.hpp"

namespace zyl::host {
class ZYLSettingsSidebar;
}

namespace zyl::player {

class PlayerSettingsSidebar : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerSettingsSidebar(std::function<void(SettingsCategory)> selected, QWidget* parent = nullptr);

  void follow(SettingsCategory current);

  host::ZYLSettingsSidebar* const sidebar;
  // How many times the rows were replaced after creation.
  int replacements() const { return replacements_; }

 private:
  int replacements_ = 0;
};

}  // namespace zyl::player
