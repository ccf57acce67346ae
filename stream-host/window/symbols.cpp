/*
 * Turns a symbol name into a tintable square image. The name is checked against the table,
 * symbolPath picks the first candidate file that loads, ZYLSymbolImage renders it centred on a
 * transparent square, and tinted recolours the result. Failure travels as an empty path and then a
 * null image, which tinted hands back unchanged. Nothing is cached, so each call reads the file
 * again.
 */
#include "stream-host/window/symbols.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zyl::host {
namespace {

// The build copies each icon to <name>.svg; it reads this table, one entry
// a line.
constexpr std::array kSymbols = {
    SymbolFile{"arrow.clockwise", "rotate-cw"},
    SymbolFile{"dot.radiowaves.left.and.right", "radio"},
    SymbolFile{"gauge.with.dots.needle.50percent", "gauge"},
    SymbolFile{"play.fill", "play"},
    SymbolFile{"stop.fill", "square"},
    SymbolFile{"arrow.up.right.square", "square-arrow-up-right"},
    SymbolFile{"speaker.wave.2.fill", "volume-2"},
    SymbolFile{"rectangle.on.rectangle.angled", "monitor-play"},
    SymbolFile{"gamecontroller.fill", "gamepad-2"},
    SymbolFile{"network", "network"},
    SymbolFile{"cpu", "cpu"},
    SymbolFile{"square.grid.2x2.fill", "layout-grid"},
    SymbolFile{"tv", "tv"},
    SymbolFile{"bolt.horizontal.circle", "zap"},
    SymbolFile{"lock.shield", "shield-check"},
    SymbolFile{"lock.shield.fill", "shield-check"},
    SymbolFile{"info.circle.fill", "info"},
    SymbolFile{"host-tv", "tv"},
    SymbolFile{"host-refresh", "refresh-cw"},
    SymbolFile{"host-select-area", "square-dashed-mouse-pointer"},
    SymbolFile{"lock-keyhole", "lock-keyhole"},
    SymbolFile{"host-options", "sliders-horizontal"},
    SymbolFile{"host-play", "play"},
    SymbolFile{"host-stop", "square"},
    SymbolFile{"host-close", "x"},
    SymbolFile{"host-monitor", "monitor"},
    SymbolFile{"host-keyboard", "keyboard"},
    SymbolFile{"host-gamepad", "gamepad-2"},
    SymbolFile{"host-audio", "volume-2"},
    SymbolFile{"host-shield", "shield"},
    SymbolFile{"macwindow", "app-window-mac"},
    SymbolFile{"ellipsis", "ellipsis"},
    SymbolFile{"gearshape", "settings"},
    SymbolFile{"display", "monitor"},
    SymbolFile{"keyboard", "keyboard"},
    SymbolFile{"command", "command"},
    SymbolFile{"checkmark.shield", "shield-check"},
    SymbolFile{"waveform.path.ecg", "activity"},
};

bool known(std::string_view name) {
  return std::any_of(kSymbols.begin(), kSymbols.end(), [&](const SymbolFile& s) { return s.name == name; });
}

// Goes up one level from the program's folder: /opt/app/bin gives
// /opt/app/share/zyl-stream/Manager. Despite its name, the local variable holds the folder, not
// the program file.
std::filesystem::path installedFolder() {
  const auto executable = QCoreApplication::applicationDirPath().toStdString();
  if (executable.empty()) return {};
  return std::filesystem::path(executable).parent_path() / "share" / "zyl-stream" / "Manager";
}

// The order is the preference: the installed copy comes before the one in the build tree, which is
// listed just when the build defines its folder.
std::vector<std::filesystem::path> candidates(std::string_view name) {
  const auto file = std::string(name) + ".svg";
  std::vector<std::filesystem::path> paths;
  if (const auto folder = installedFolder(); !folder.empty()) paths.push_back(folder / file);
#ifdef ZYL_BUILD_SYMBOL_FOLDER
  paths.push_back(std::filesystem::path(ZYL_BUILD_SYMBOL_FOLDER) / file);
#endif
  return paths;
}

}  // namespace

// The span points into a constant table that lives as long as the program, so callers may keep it.
std::span<const SymbolFile> symbolFiles() { return kSymbols; }

std::filesystem::path symbolPath(std::string_view name) {
  // Unknown names stop here, before any of them is made into a file path.
  if (!known(name)) return {};
  for (const auto& path : candidates(name)) {
    // Tries to load the file instead of asking whether it exists, so a damaged installed copy
    // falls through to the next candidate.
    if (QSvgRenderer(QString::fromStdString(path.string())).isValid()) return path;
  }
  return {};
}

QImage ZYLSymbolImage(std::string_view name, qreal size, qreal devicePixelRatio) {
  const auto path = symbolPath(name);
  if (path.empty() || size <= 0) return {};
  QSvgRenderer renderer(QString::fromStdString(path.string()));
  // Prefers the view box, which gives the drawing's proportions, and uses the default size when
  // the view box is empty.
  const QSizeF source = renderer.viewBoxF().size().isEmpty() ? QSizeF(renderer.defaultSize()) : renderer.viewBoxF().size();
  if (source.isEmpty()) return {};
  // The longer side decides, and 1.0 caps the scale. A 24x24 icon at size 20 shrinks by 20/24 to
  // 20x20; at size 40 it stays 24x24, with a margin of 8 on each side.
  const qreal scale = std::min(size / std::max(source.width(), source.height()), 1.0);
  // Rounds up so that a fractional ratio does not lose the last partial pixel: 17 at ratio 1.25 is
  // 21.25, so 22 pixels.
  const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Must be set before the painter is opened: from then on the painter's coordinates are points,
  // as the centring below assumes.
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF drawn = source * scale;
  renderer.render(&painter, QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
  return image;
}

QImage tinted(const QImage& symbol, const QColor& color) {
  if (symbol.isNull()) return symbol;
  QImage result = symbol.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&result);
  // SourceIn keeps the alpha already in the image and replaces its colour, so soft edges stay
  // soft.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The painter works in points here too: an image of 40 pixels at ratio 2 is filled with a 20
  // point rectangle.
  painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), color);
  return result;
}

}  // namespace zyl::host
