#include "stream-player/window/manager_icon.hpp"

#include <QPainter>

#include <cmath>

#include "stream-player/window/rules/player_assets.hpp"

namespace zyl::player {

ManagerIcon::ManagerIcon(std::string name, qreal size, std::optional<qreal> width, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), frame_(width.value_or(size), size) {
  const bool isTemplate = name_ != "android-quon";
  for (const auto& candidate : PlayerStyle::managerIconCandidates(name_)) {
    image_ = PlayerImage::load(candidate, isTemplate);
    if (!image_.isNull()) break;
  }
  setFixedSize(sizeHint());
  if (!loaded()) hide();
}

QSize ManagerIcon::sizeHint() const {
  if (!loaded()) return {0, 0};
  return {int(std::ceil(frame_.width())), int(std::ceil(frame_.height()))};
}

void ManagerIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  image_.draw(painter, QRectF(QPointF(0, 0), frame_), palette().color(foregroundRole()));
}

}  // namespace zyl::player
