#pragma once
// The Steam library page pushed from the launch mode sheet: "Installed
// Steam games" / "Game Steam terpasang" over the empty state when the host
// reported no games, else a grid of game tiles built lazily: only the rows
// that come into view are made, and only tiles in view ask for their
// artwork. A tile's click calls `launch` with its game, nothing else.
// apply() takes a newer list in place (tiles are kept by position and
// follow their new game). Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/screens/rules/launch_mode_rules.hpp"

class QScrollArea;

namespace zyl::ui {

class ZYLSettingsPageView;
class ZYLSteamGameTile;

// The grid: adaptive columns, rows `spacing` apart, tiles of a row as high
// as the highest of them.
class ZYLSteamGameGrid : public QWidget {
 public:
  using GameAction = std::function<void(const ZYLSteamGamePresentation&)>;

  ZYLSteamGameGrid(std::vector<ZYLSteamGamePresentation> games, GameAction loadArtwork, GameAction launch,
                   ZYLAdaptiveColumn column, QWidget* parent = nullptr);

  void setGames(std::vector<ZYLSteamGamePresentation> games);
  void setActions(GameAction loadArtwork, GameAction launch);
  // The tiles made so far, in list order.
  const std::vector<ZYLSteamGameTile*>& tiles() const { return tiles_; }
  int columnCount() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // How far below the view rows are made ahead of time.
  static constexpr int kLookAhead = 200;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Lays out what exists, makes rows that came into reach and tells each
  // tile whether it is in view.
  void sync();
  int placeTiles(int width, bool move) const;
  void watchScrollArea();
  QRect visibleRect() const;

  std::vector<ZYLSteamGamePresentation> games_;
  GameAction loadArtwork_;
  GameAction launch_;
  ZYLAdaptiveColumn column_;
  std::vector<ZYLSteamGameTile*> tiles_;
  QPointer<QScrollArea> scrollArea_;
  bool syncing_ = false;
  int shownColumns_ = 0;
};

class ZYLSteamLibraryView : public QWidget {
 public:
  using GameAction = std::function<void(const ZYLSteamGamePresentation&)>;

  ZYLSteamLibraryView(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games,
                      GameAction loadArtwork, GameAction launch, ZYLAdaptiveColumn column = {},
                      QWidget* parent = nullptr);

  void apply(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games);

  ZYLSettingsPageView* page() const { return page_; }
  // Null while the list is empty.
  ZYLSteamGameGrid* grid() const { return grid_; }

 private:
  ZYLDevicePresentation device_;
  std::vector<ZYLSteamGamePresentation> games_;
  GameAction loadArtwork_;
  GameAction launch_;
  ZYLAdaptiveColumn column_;
  ZYLSettingsPageView* page_;
  QPointer<ZYLSteamGameGrid> grid_;
};

}  // namespace zyl::ui
