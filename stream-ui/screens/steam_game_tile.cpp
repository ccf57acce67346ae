#include "stream-ui/screens/steam_game_tile.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "stream-ui/look/bundled_asset.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/screens/artwork_image.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

}  // namespace

// One call, on the main queue, with the tile's game as the task runs;
// nothing once the tile hid or went.
platform::MainTask<> ZYLSteamGameTile::requestArtwork(std::weak_ptr<Request> weak) {
  if (co_await platform::task::stopRequested()) co_return;
  const auto request = weak.lock();
  if (!request || !request->loadArtwork) co_return;
  const auto loadArtwork = request->loadArtwork;
  loadArtwork(request->game);
}

ZYLSteamGameTile::ZYLSteamGameTile(ZYLSteamGamePresentation game, GameAction loadArtwork, GameAction launch,
                                   QWidget* parent)
    : QAbstractButton(parent),
      game_(std::move(game)),
      loadArtwork_(std::move(loadArtwork)),
      launch_(std::move(launch)),
      request_(std::make_shared<Request>()),
      artworkRequest_([weak = std::weak_ptr<Request>(request_)](const std::string&) { return requestArtwork(weak); }) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout_->setSpacing(kSpacing);
  title_ = new ZYLTokenLabel(16, ZYLFontWeight::bold, std::nullopt, this);
  detail_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  for (auto* label : {title_, detail_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  layout_->addStretch(1);
  layout_->addWidget(title_);
  layout_->addWidget(detail_);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Held: the launch may close the sheet around this tile.
    const auto launch = launch_;
    const auto game = game_;
    if (launch) launch(game);
  });
  setGame(game_);
}

void ZYLSteamGameTile::setActions(GameAction loadArtwork, GameAction launch) {
  loadArtwork_ = std::move(loadArtwork);
  launch_ = std::move(launch);
  request_->loadArtwork = loadArtwork_;
}

void ZYLSteamGameTile::setGame(ZYLSteamGamePresentation game) {
  const bool pictureChanged = game.artwork() != game_.artwork() || (artwork_ == nullptr && placeholder_ == nullptr);
  game_ = std::move(game);
  request_->loadArtwork = loadArtwork_;
  request_->game = game_;
  if (pictureChanged) applyPicture();
  title_->setShownText(game_.title());
  detail_->setShownText(game_.detail());
  setAccessibleName(QString::fromStdString(game_.title()));
  limitTitle();
  // Asks again only when the id changed while the tile is in view.
  artworkRequest_.update(game_.id());
}

void ZYLSteamGameTile::setInView(bool inView) {
  if (inView) {
    artworkRequest_.shown(game_.id());
  } else if (artworkRequest_.visible()) {
    artworkRequest_.hidden();
  }
}

void ZYLSteamGameTile::applyPicture() {
  delete artwork_;
  artwork_ = nullptr;
  delete placeholder_;
  placeholder_ = nullptr;
  if (const auto& bytes = game_.artwork()) {
    artwork_ = new ZYLSteamArtworkImage(std::span<const std::uint8_t>(*bytes), this);
    layout_->insertWidget(0, artwork_);
    if (!artwork_->decoded()) artwork_->hide();
    return;
  }
  placeholder_ = new QLabel(this);
  placeholder_->setObjectName("zyl.steam.placeholder");
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  placeholder_->setFixedSize(kPlaceholderSide, kPlaceholderSide);
  const QImage image = ZYLBundledAsset::image("tv_steam", kPlaceholderSide);
  QPixmap pixmap = QPixmap::fromImage(image.scaled(QSize(kPlaceholderSide, kPlaceholderSide) * devicePixelRatioF(),
                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  placeholder_->setPixmap(pixmap);
  placeholder_->setAlignment(Qt::AlignCenter);
  layout_->insertWidget(0, placeholder_, 0, Qt::AlignLeading);
}

void ZYLSteamGameTile::limitTitle() {
  // Two lines at most: the label is cut below its second line.
  const int lines = QFontMetrics(title_->font()).lineSpacing() * kTitleLines;
  title_->setMaximumHeight(lines);
}

bool ZYLSteamGameTile::event(QEvent* event) {
  const auto type = event->type();
  const bool result = QAbstractButton::event(event);
  if (type == QEvent::FontChange || type == QEvent::Polish || type == clientEnvironmentChangedEvent()) limitTitle();
  if (type == QEvent::Hide) setInView(false);
  return result;
}

int ZYLSteamGameTile::heightForWidth(int width) const {
  return std::max(kMinimumHeight, layout_->totalHeightForWidth(width));
}

QSize ZYLSteamGameTile::sizeHint() const { return {220, heightForWidth(220)}; }

QSize ZYLSteamGameTile::minimumSizeHint() const { return {kPadding * 2, kMinimumHeight}; }

void ZYLSteamGameTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  zylCard(painter, QRectF(rect()), kRadius);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(qtColor(ZYLDesign::gold), 2));
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1));
  }
}

}  // namespace zyl::ui
