/*
 * Builds the host card and the numbered step from Qt layouts, with small private widgets that
 * paint the tile, the Steam image and the ring. Both create their children once and then fill them
 * through one function, rebuild for the card and setTexts for the step. Later updates take the
 * same route, so a card or step can be given new data without new widgets. The private widgets
 * load or store what they need in advance and draw it in paintEvent.
 */
#include "stream-ui/tv/impl/tv_host_card.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "stream-ui/look/bundled_asset.hpp"
#include "stream-ui/look/painted_dimming.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/tv/impl/tv_text.hpp"
#include "stream-ui/tv/rules/impl/tv_canvas_model.hpp"

namespace zyl::ui {
namespace {

constexpr int kTileSide = 85;
constexpr qreal kTileRadius = 19;
constexpr int kMarkSide = 49;
constexpr int kSteamSide = 28;
// This is a large cap, not a special value: ZYLTVText wraps whenever its limit is above 1.
constexpr int kUnlimitedLines = 1000;
const QColor kTileBlue(36, 124, 255);

QFont tvFont(double size, ZYLFontWeight weight) { return qtFont(ZYLDesign::font(size, weight)); }

// The blue tile with the platform's image fitted in the middle square, or a
// symbol in the label colour.
class PlatformTile : public QWidget {
 public:
  explicit PlatformTile(QWidget* parent) : QWidget(parent) { setFixedSize(kTileSide, kTileSide); }
  void setMark(const ZYLTVPlatformMark& mark) {
    mark_ = mark;
    // The image is fetched once per mark, not on each paint. A symbol leaves it empty, because its
    // picture depends on the palette and pixel ratio and is made while painting.
    image_ = mark.symbol ? QImage() : ZYLBundledAsset::image(mark.name, kMarkSide);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Set before any drawing, so the dimming covers the blue plate and the mark alike.
    painter.setOpacity(paintedDimming(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), kTileRadius), kTileBlue);
    if (mark_.symbol) {
      constexpr qreal side = 42;
      const QImage symbol = ZYLSymbolImage(mark_.name, side, palette().color(QPalette::WindowText), devicePixelRatioF());
      painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbol);
      return;
    }
    // Scales to fit without distortion: a 98 × 49 image becomes 49 × 24.5 and is drawn at x = (85
    // - 49) / 2 = 18, y = (85 - 24.5) / 2 = 30.25.
    const QSizeF fitted = QSizeF(image_.size()).scaled(kMarkSide, kMarkSide, Qt::KeepAspectRatio);
    painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                             fitted.height()),
                      image_);
  }

 private:
  ZYLTVPlatformMark mark_;
  QImage image_;
};

class SteamBadge : public QWidget {
 public:
  explicit SteamBadge(QWidget* parent) : QWidget(parent), image_(ZYLBundledAsset::image("tv_steam", kSteamSide)) {
    setFixedSize(kSteamSide, kSteamSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(paintedDimming(*this));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The same fit in the smaller square: a 56 × 28 image becomes 28 × 14, drawn 7 from the top.
    const QSizeF fitted = QSizeF(image_.size()).scaled(kSteamSide, kSteamSide, Qt::KeepAspectRatio);
    painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                             fitted.height()),
                      image_);
  }

 private:
  QImage image_;
};

}  // namespace

ZYLTVHostCard::ZYLTVHostCard(ZYLDevicePresentation device, bool selected, std::function<void()> action,
                             QWidget* parent)
    : ZYLTVButton(std::move(action), false, new QWidget, parent), device_(std::move(device)), selected_(selected) {
  auto* row = new QHBoxLayout(content());
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(20);
  tile_ = new PlatformTile(content());
  row->addWidget(tile_, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(10);
  name_ = new ZYLTVText({}, tvFont(36, ZYLFontWeight::bold));
  nameRow->addWidget(name_);
  steam_ = new SteamBadge(content());
  nameRow->addWidget(steam_, 0, Qt::AlignVCenter);
  // The button's 30-point font sizes the controller symbol.
  gamepad_ = new ZYLTVSymbol("gamecontroller", QFontMetricsF(this->font()).height() * 0.8);
  nameRow->addWidget(gamepad_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, so the badges stay next to the name instead of spreading
  // along the row.
  nameRow->addStretch(1);
  column->addLayout(nameRow);
  detail_ = new ZYLTVText({}, tvFont(30, ZYLFontWeight::medium));
  column->addWidget(detail_);
  // The factor of 1 gives the column the free width, which pushes the check mark to the trailing
  // edge.
  row->addLayout(column, 1);
  row->addStretch(0);
  check_ = new ZYLTVSymbol("checkmark", 34);
  row->addWidget(check_, 0, Qt::AlignVCenter);
  // Comes last because rebuild writes to the children created above.
  rebuild();
}

// Reuses the card for fresh data. The action is replaced together with the device, so a click acts
// on what the card now shows.
void ZYLTVHostCard::setDevice(ZYLDevicePresentation device, bool selected, std::function<void()> action) {
  device_ = std::move(device);
  selected_ = selected;
  setAction(std::move(action));
  rebuild();
}

// Brings the parts that depend on device_ or selected_ up to date together. Both fields must be
// set before the call.
void ZYLTVHostCard::rebuild() {
  const auto mark = tvPlatformMark(device_.platform());
  markName_ = mark.name;
  markIsSymbol_ = mark.symbol;
  // tile_ is held as a plain QWidget because PlatformTile is private to this file. The cast holds
  // as long as the constructor puts nothing else there.
  static_cast<PlatformTile*>(tile_)->setMark(mark);
  name_->setText(device_.name());
  detail_->setText(device_.detail());
  steam_->setVisible(device_.supportsSteam());
  gamepad_->setVisible(device_.supportsGamepad());
  check_->setVisible(selected_);
  setAccessibleName(QString::fromStdString(device_.name()));
  setEnabled(device_.state() == ZYLDeviceState::online);
  // The extra opacity is for offline alone. A device in a state that is neither online nor offline
  // is disabled but keeps 1.0 here.
  setExtraOpacity(device_.state() == ZYLDeviceState::offline ? kTVOfflineOpacity : 1.0);
}

std::vector<std::string> ZYLTVHostCard::badges() const {
  // In the row's order, as laid out.
  std::vector<std::pair<int, std::string>> shown;
  // isHidden reports what setVisible asked for, so the answer is right even while the card's
  // window is not on screen, when isVisible would be false.
  if (!steam_->isHidden()) shown.emplace_back(steam_->x(), "tv_steam");
  if (!gamepad_->isHidden()) shown.emplace_back(gamepad_->x(), "gamecontroller");
  // Sorts by x, so the layout must have run first. With the Steam badge at 200 and the controller
  // at 238 the result is "tv_steam", "gamecontroller"; at equal x the names decide the order.
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> names;
  for (auto& [x, name] : shown) names.push_back(std::move(name));
  return names;
}

// Returns null when the card is not selected, so callers must check before using it.
QWidget* ZYLTVHostCard::checkmark() const { return check_->isHidden() ? nullptr : check_; }

namespace {

class NumberBadge : public QWidget {
 public:
  explicit NumberBadge(QWidget* parent) : QWidget(parent) { setFixedSize(52, 52); }
  void setNumber(std::string number) {
    number_ = QString::fromStdString(std::move(number));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = qtColor(ZYLDesign::gold);
    QPen pen(gold, 4);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // The pen is centred on the outline, so half its width of 4 falls outside. The inset of 2
    // makes the path 48 across and the ring's outer edge exactly 52, so nothing is clipped.
    painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    painter.setFont(tvFont(21, ZYLFontWeight::bold));
    // Drawn with the pen set above, which gives the number the ring's gold.
    painter.drawText(rect(), Qt::AlignCenter, number_);
  }

 private:
  QString number_;
};

}  // namespace

ZYLTVStep::ZYLTVStep(std::string number, std::string title, std::string detail, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  badge_ = new NumberBadge(this);
  row->addWidget(badge_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(5);
  // The title wraps as far as it needs; only the detail is held to two lines.
  title_ = new ZYLTVText({}, tvFont(24, ZYLFontWeight::bold), qtColor(ZYLDesign::gold), kUnlimitedLines);
  // Without a colour of its own, the detail follows the palette's text colour.
  detail_ = new ZYLTVText({}, tvFont(20, ZYLFontWeight::regular), std::nullopt, 2);
  column->addWidget(title_);
  column->addWidget(detail_);
  row->addLayout(column, 1);
  setTexts(std::move(number), std::move(title), std::move(detail));
}

// Also called by the constructor, once the badge and both texts exist. The cast relies on badge_
// being the NumberBadge made there.
void ZYLTVStep::setTexts(std::string number, std::string title, std::string detail) {
  static_cast<NumberBadge*>(badge_)->setNumber(std::move(number));
  title_->setText(std::move(title));
  detail_->setText(std::move(detail));
}

}  // namespace zyl::ui
