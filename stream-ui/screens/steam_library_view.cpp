/*
 * Builds the Steam library page and its grid, making game tiles only as far down as the view
 * reaches plus a small margin. The view keeps the device and the games, and its page builder turns
 * them into an empty state or a grid. In the grid, showing, resizing, scrolling and new games all
 * end in sync(), which makes missing rows, places the tiles and tells them whether they are in
 * view. Tiles and games are matched by index, so the tiles always stand for the first games of the
 * list.
 */
#include "stream-ui/screens/steam_library_view.hpp"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "stream-ui/screens/steam_game_tile.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {

ZYLSteamGameGrid::ZYLSteamGameGrid(std::vector<ZYLSteamGamePresentation> games, GameAction loadArtwork,
                                   GameAction launch, ZYLAdaptiveColumn column, QWidget* parent)
    : QWidget(parent),
      games_(std::move(games)),
      loadArtwork_(std::move(loadArtwork)),
      launch_(std::move(launch)),
      column_(column) {
  setObjectName("zyl.steam.grid");
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ZYLSteamGameGrid::setGames(std::vector<ZYLSteamGamePresentation> games) {
  games_ = std::move(games);
  // Surplus tiles go from the back, so the others keep their index. They stay children until the
  // event loop deletes them, hence the hide().
  while (tiles_.size() > games_.size()) {
    tiles_.back()->hide();
    tiles_.back()->deleteLater();
    tiles_.pop_back();
  }
  // Games past the last tile are left to sync(), which makes their tiles from games_ when their
  // row comes into reach.
  for (std::size_t index = 0; index < tiles_.size(); ++index) tiles_[index]->setGame(games_[index]);
  updateGeometry();
  sync();
}

void ZYLSteamGameGrid::setActions(GameAction loadArtwork, GameAction launch) {
  loadArtwork_ = std::move(loadArtwork);
  launch_ = std::move(launch);
  for (auto* tile : tiles_) tile->setActions(loadArtwork_, launch_);
}

int ZYLSteamGameGrid::columnCount() const { return adaptiveColumnCount(column_, width()); }

// Places the made tiles for `width` (when `move`) and answers the height
// they take.
int ZYLSteamGameGrid::placeTiles(int width, bool move) const {
  const int columns = adaptiveColumnCount(column_, width);
  const int spacing = static_cast<int>(column_.spacing);
  // The width left after the gaps is shared out as a fraction. With width 500, spacing 12 and 3
  // columns it is (500 - 24) / 3 = 158.67; the tiles then start at 0, 171 and 341 and are 159
  // wide, so the last ends at exactly 500. Rounding each x from the fraction keeps errors from
  // adding up along the row.
  const double tileWidth = std::max(1.0, (width - spacing * (columns - 1)) / static_cast<double>(columns));
  int y = 0;
  for (std::size_t first = 0; first < tiles_.size(); first += static_cast<std::size_t>(columns)) {
    const std::size_t end = std::min(tiles_.size(), first + static_cast<std::size_t>(columns));
    int rowHeight = 0;
    for (std::size_t index = first; index < end; ++index) {
      rowHeight = std::max(rowHeight, tiles_[index]->heightForWidth(static_cast<int>(tileWidth)));
    }
    if (move) {
      for (std::size_t index = first; index < end; ++index) {
        const int x = static_cast<int>(std::lround(static_cast<double>(index - first) * (tileWidth + spacing)));
        tiles_[index]->setGeometry(x, y, static_cast<int>(std::lround(tileWidth)), rowHeight);
      }
    }
    y += rowHeight + spacing;
  }
  // Each row adds a gap below itself, so the last one is taken off again.
  return tiles_.empty() ? 0 : y - spacing;
}

int ZYLSteamGameGrid::heightForWidth(int width) const {
  // Rows not made yet count at their least, so the page can scroll to them.
  const int columns = adaptiveColumnCount(column_, width);
  const auto made = tiles_.size();
  // Both counts round up: with 3 columns, 7 games and 3 tiles made, one row is measured and two
  // more are estimated.
  const std::size_t rowsMade = (made + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  const std::size_t rowsAll =
      (games_.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
  const int spacing = static_cast<int>(column_.spacing);
  int height = placeTiles(width, false);
  for (std::size_t row = rowsMade; row < rowsAll; ++row) {
    // No gap goes before the first row, which matters when no tile has been made yet.
    height += (height > 0 ? spacing : 0) + ZYLSteamGameTile::kMinimumHeight;
  }
  return height;
}

// Layouts that ask for the hint rather than the height for a width still
// get the height at the width the grid has.
QSize ZYLSteamGameGrid::sizeHint() const {
  const int shown = width() > 0 ? width() : 480;
  return {480, heightForWidth(shown)};
}

void ZYLSteamGameGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int columns = columnCount();
  // Another column count changes the number of rows and so the height, which the parent layout has
  // to ask for again.
  if (columns != shownColumns_) {
    shownColumns_ = columns;
    updateGeometry();
  }
  sync();
}

void ZYLSteamGameGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchScrollArea();
  sync();
}

bool ZYLSteamGameGrid::event(QEvent* event) {
  // This event tells only of a change of the grid's own parent. If an ancestor is moved instead,
  // the next showEvent() looks for the scroll area again.
  if (event->type() == QEvent::ParentChange) watchScrollArea();
  return QWidget::event(event);
}

void ZYLSteamGameGrid::watchScrollArea() {
  QScrollArea* area = nullptr;
  for (QWidget* up = parentWidget(); up != nullptr && area == nullptr; up = up->parentWidget()) {
    area = qobject_cast<QScrollArea*>(up);
  }
  if (area == scrollArea_) return;
  // The old area must be let go first, or its scrolling and resizing would go on driving this
  // grid. The pointer is null if that area has been destroyed.
  if (scrollArea_) {
    scrollArea_->verticalScrollBar()->disconnect(this);
    scrollArea_->viewport()->removeEventFilter(this);
  }
  scrollArea_ = area;
  if (scrollArea_) {
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { sync(); });
    scrollArea_->viewport()->installEventFilter(this);
  }
}

bool ZYLSteamGameGrid::eventFilter(QObject* watched, QEvent* event) {
  // The viewport can grow taller without the grid changing size, and that too brings new rows into
  // reach.
  if (scrollArea_ && watched == scrollArea_->viewport() && event->type() == QEvent::Resize) sync();
  return QWidget::eventFilter(watched, event);
}

QRect ZYLSteamGameGrid::visibleRect() const {
  // An empty rectangle makes sync() create nothing and report every tile as out of view.
  if (!isVisible()) return {};
  if (!scrollArea_) return rect();
  const QWidget* viewport = scrollArea_->viewport();
  const QPoint origin = viewport->mapTo(window(), QPoint(0, 0));
  const QPoint mine = mapTo(window(), QPoint(0, 0));
  // The viewport in the grid's own coordinates. With the viewport at y 100 of the window and the
  // grid scrolled up to y -200, the visible part starts at y 300. It is not clipped to the grid.
  return QRect(origin - mine, viewport->size());
}

void ZYLSteamGameGrid::sync() {
  // Making, showing and moving tiles can lead back here, and a nested run would change tiles_
  // under the loops below.
  if (syncing_) return;
  syncing_ = true;
  const QRect visible = visibleRect();
  const int columns = std::max(1, columnCount());
  bool grew = false;
  // Rows are made until the last one reaches past the view's bottom.
  while (tiles_.size() < games_.size() && !visible.isEmpty()) {
    const int madeHeight = placeTiles(width(), false);
    // With rows 150 high, spacing 12 and a view ending at 599, five rows reach 798, which is not
    // past 799, so a sixth is made. The first row is made without this test.
    if (!tiles_.empty() && madeHeight > visible.bottom() + kLookAhead) break;
    for (int made = 0; made < columns && tiles_.size() < games_.size(); ++made) {
      auto* tile = new ZYLSteamGameTile(games_[tiles_.size()], loadArtwork_, launch_, this);
      tile->setObjectName("zyl.steam.tile");
      tiles_.push_back(tile);
      // A child added to a parent that is already shown stays hidden until it is shown itself.
      tile->show();
    }
    grew = true;
  }
  placeTiles(width(), true);
  // Measured rows have replaced estimated ones, so the total height may differ.
  if (grew) updateGeometry();
  for (auto* tile : tiles_) {
    // Needs the geometry set by placeTiles() just above. Tiles in the look-ahead margin exist but
    // do not count as in view.
    tile->setInView(!visible.isEmpty() && tile->isVisible() && visible.intersects(tile->geometry()));
  }
  syncing_ = false;
}

ZYLSteamLibraryView::ZYLSteamLibraryView(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games,
                                         GameAction loadArtwork, GameAction launch, ZYLAdaptiveColumn column,
                                         QWidget* parent)
    : QWidget(parent),
      device_(std::move(device)),
      games_(std::move(games)),
      loadArtwork_(std::move(loadArtwork)),
      launch_(std::move(launch)),
      column_(column) {
  page_ = new ZYLSettingsPageView([this] {
    using namespace settings;
    ZYLSettingsPageModel model{steamLibraryTitle(), {}};
    if (games_.empty()) {
      const auto texts = steamEmptyTexts(device_.name());
      model.blocks.push_back(EmptyState{"no-games", "gamecontroller.fill", texts.title, texts.message});
      return model;
    }
    // The factory may outlive this view, so it holds a guarded pointer and makes nothing once the
    // view is gone.
    QPointer<ZYLSteamLibraryView> guarded(this);
    model.blocks.push_back(Custom{"games", widgetFactory([guarded]() -> QWidget* {
                                    if (!guarded) return nullptr;
                                    auto* grid = new ZYLSteamGameGrid(guarded->games_, guarded->loadArtwork_,
                                                                      guarded->launch_, guarded->column_);
                                    guarded->grid_ = grid;
                                    return grid;
                                  })});
    return model;
  }, nullptr, this);
  page_->setObjectName("zyl.steam.library");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page_);
}

void ZYLSteamLibraryView::apply(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games) {
  device_ = std::move(device);
  games_ = std::move(games);
  // The builder reads device_ and games_, so both must be new before this call. A grid that is
  // still there afterwards gets the list through setGames(), which keeps its tiles.
  page_->rebuild();
  if (grid_ && !games_.empty()) grid_->setGames(games_);
}

}  // namespace zyl::ui
