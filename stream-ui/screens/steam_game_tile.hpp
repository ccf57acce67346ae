#pragma once
// One game of the Steam library: a plain button whose click launches the
// game, drawn as a card (radius 16, padding 16, at least 160 high, full
// width) holding the cover art (or the 36 × 36 "tv_steam" mark while there
// is none; nothing when the bytes do not decode), a flexible space, the
// title (16 bold, two lines at most) and the detail (12, mist). While the
// grid shows it, it asks once for its game's artwork, and again only when
// its game's id changes or it comes back into view. Main thread only.
#include <QAbstractButton>

#include <functional>
#include <memory>

#include "stream-ui/look/rules/keyed_task.hpp"
#include "stream-ui/presentation/row_presentations.hpp"

class QLabel;
class QVBoxLayout;

namespace zyl::ui {

class ZYLSteamArtworkImage;
class ZYLTokenLabel;

class ZYLSteamGameTile : public QAbstractButton {
 public:
  using GameAction = std::function<void(const ZYLSteamGamePresentation&)>;

  ZYLSteamGameTile(ZYLSteamGamePresentation game, GameAction loadArtwork, GameAction launch,
                   QWidget* parent = nullptr);

  void setGame(ZYLSteamGamePresentation game);
  const ZYLSteamGamePresentation& game() const { return game_; }
  void setActions(GameAction loadArtwork, GameAction launch);

  // The grid's report of whether the tile is in view.
  void setInView(bool inView);

  // The cover art when the game has bytes (hidden when they do not decode).
  ZYLSteamArtworkImage* artwork() const { return artwork_; }
  // The mark shown while the game has no bytes, else null.
  QLabel* placeholder() const { return placeholder_; }
  ZYLTokenLabel* titleLabel() const { return title_; }
  ZYLTokenLabel* detailLabel() const { return detail_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 160;
  static constexpr int kPadding = 16;
  static constexpr int kSpacing = 12;
  static constexpr qreal kRadius = 16;
  static constexpr int kPlaceholderSide = 36;
  static constexpr int kTitleLines = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // What a running artwork task reads when it runs.
  struct Request {
    GameAction loadArtwork;
    ZYLSteamGamePresentation game{"", "", "", false, std::nullopt};
  };
  static platform::MainTask<> requestArtwork(std::weak_ptr<Request> weak);
  void applyPicture();
  void limitTitle();

  ZYLSteamGamePresentation game_;
  GameAction loadArtwork_;
  GameAction launch_;
  QVBoxLayout* layout_;
  ZYLSteamArtworkImage* artwork_ = nullptr;
  QLabel* placeholder_ = nullptr;
  ZYLTokenLabel* title_;
  ZYLTokenLabel* detail_;
  std::shared_ptr<Request> request_;
  ZYLKeyedTask<std::string> artworkRequest_;
};

}  // namespace zyl::ui
