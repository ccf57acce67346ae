#pragma once
// The player's settings screen: the categories at the side (184 wide on
// `pane`), a divider, and the scrolling page of the workspace's current
// category (its heading, then its cards); stand-alone (not `unified`) also
// the footer with the saved state, "Reset kategori…", "Tutup" and
// "Terapkan". Every control writes one field of the workspace's draft;
// only "Terapkan" (or the shell's footer) saves it. The page is built again
// when the category or the interface language changes; other changes of
// the workspace only set the controls, the issue card and the footer.
// Main thread.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/notification_center.hpp"
#include "platform/published.hpp"
#include "stream-host/codecs/codec_matrix_view_model.hpp"
#include "stream-player/model/player_preferences.hpp"
#include "stream-player/model/review_session_state.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/rules/player_settings_rules.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zyl::player {

class PageHeading;
class PlayerSettingsSidebar;
class PlayerWorkspace;

class PlayerSettingsView : public QWidget {
  Q_OBJECT

 public:
  // `codecSource` feeds the video page's codec table.
  PlayerSettingsView(std::shared_ptr<PlayerWorkspace> workspace, bool unified, QWidget* parent = nullptr,
                     host::CodecMatrixSource codecSource = host::CodecMatrixSource::runtime());
  ~PlayerSettingsView() override;

  // The stand-alone "settings" window's content.
  static QtPlayerWindows::ContentFactory content(std::weak_ptr<PlayerWorkspace> workspace);

  // Follows the workspace now (its changes arrive by themselves).
  void refresh();

  const bool unified;
  PlayerSettingsSidebar* const sidebar;
  QScrollArea* const scroll;
  PageHeading* heading() const { return heading_; }
  QWidget* page() const { return page_; }
  // The stand-alone footer; null when unified.
  QWidget* const footer;
  QLabel* const savedState;
  QPushButton* const resetButton;
  QPushButton* const closeButton;
  QPushButton* const applyButton;
  // The video page's issue card; null on other pages.
  QLabel* issue() const { return issue_; }

 private:
  // The pages (player_settings_pages.cpp).
  void buildPage(SettingsCategory category);
  void addCategoryContent(SettingsCategory category, QVBoxLayout& column);
  void addGeneral(QVBoxLayout& column);
  void addVideo(QVBoxLayout& column);
  void addInput(QVBoxLayout& column);
  void addShortcuts(QVBoxLayout& column);
  void addAccess(QVBoxLayout& column);
  void addNetwork(QVBoxLayout& column);
  void addDiagnostics(QVBoxLayout& column);
  QWidget* info(std::string_view text);
  QWidget* shortcut(std::string_view action, std::string_view keys);
  template <class T>
  QWidget* picker(std::vector<PickerChoice<T>> choices, std::function<T(const PlayerPreferences&)> get,
                  std::function<void(PlayerPreferences&, T)> put);
  QWidget* toggle(std::string_view text, bool PlayerPreferences::*field);

  // One control's write of the draft.
  void edit(const std::function<void(PlayerPreferences&)>& change);
  void refreshIssue();
  void refreshFooter();

  const std::weak_ptr<PlayerWorkspace> workspace_;
  const host::CodecMatrixSource codecSource_;
  QVBoxLayout* pageColumn_ = nullptr;
  QWidget* page_ = nullptr;
  PageHeading* heading_ = nullptr;
  QLabel* issue_ = nullptr;
  QWidget* issueCard_ = nullptr;
  // Set the controls of the shown page from the draft.
  std::vector<std::function<void(const PlayerPreferences&)>> setters_;
  std::optional<SettingsCategory> shownCategory_;
  std::optional<bool> shownIndonesian_;
  platform::Published<std::uint64_t>::Subscription changes_;
  platform::NotificationCenter::Token languageObserver_;
};

}  // namespace zyl::player
