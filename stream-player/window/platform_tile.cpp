#include "stream-player/window/platform_tile.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "stream-player/window/lucide.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/player_assets.hpp"
#include "stream-player/window/token_palette.hpp"

namespace zyl::player {

std::optional<std::string_view> PlatformTile::imageName(std::string_view platform) {
  if (platform == "Windows") return "tv_windows.png";
  if (platform == "macOS") return "tv_apple.png";
  if (platform == "Linux") return "tv_linux.png";
  return std::nullopt;
}

QColor PlatformTile::fill(std::string_view platform, const QWidget& shown) {
  return platform == "Windows" ? QColor(36, 124, 255) : PlayerStyle::color(PlayerToken::accent, shown);
}

PlatformTile::PlatformTile(std::string platform, QWidget* parent) : QWidget(parent), platform_(std::move(platform)) {
  setFixedSize(40, 40);
  setAccessibleName(QString::fromStdString(platform_));
  if (const auto name = imageName(platform_)) {
    if (const auto file = PlayerStyle::asset(*name, kPlatformImageFolder)) image_.load(QString::fromStdString(file->string()));
    return;
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  monitor_ = new Lucide("monitor", 28, this);
  keepTokenColors(*monitor_, {{QPalette::WindowText, PlayerToken::accentInk}});
  layout->addWidget(monitor_, 0, Qt::AlignCenter);
}

void PlatformTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(rect(), 10, 10);
  painter.fillPath(square, fill(platform_, *this));
  if (image_.isNull()) return;
  // A template: the image's alpha in the tile's ink.
  const QColor ink = platform_ == "Windows" ? QColor(Qt::white) : PlayerStyle::color(PlayerToken::accentInk, *this);
  QImage tinted = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter tint(&tinted);
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(tinted.rect(), ink);
  tint.end();
  const QSize fitted = tinted.size().scaled(24, 24, Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.drawImage(target, tinted);
}

}  // namespace zyl::player
