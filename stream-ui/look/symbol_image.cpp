/*
 * Finds a symbol's SVG through a fixed name table and renders it as a one-colour square image.
 * ZYLSymbolImage() asks clientSymbolPath() for a file; that checks the table, then tries the
 * candidates in turn until one parses. The image is then drawn and tinted. No image is cached, so
 * each successful call reads and parses the file again. The one state kept is the set of names
 * already logged as missing, which has no lock.
 */
#include "stream-ui/look/symbol_image.hpp"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/bundle.hpp"
#include "platform/log.hpp"

namespace zyl::ui {
namespace {

// The build copies each icon to <name>.svg; it reads this table, one entry
// a line.
constexpr std::array kSymbols = {
    SymbolFile{"arrow.clockwise", "rotate-cw"},
    SymbolFile{"arrow.up.right", "arrow-up-right"},
    SymbolFile{"book", "book"},
    SymbolFile{"camera", "camera"},
    SymbolFile{"camera.badge.ellipsis", "camera"},
    SymbolFile{"camera.fill", "camera"},
    SymbolFile{"chart.xyaxis.line", "chart-line"},
    SymbolFile{"checkmark", "check"},
    SymbolFile{"checkmark.shield", "shield-check"},
    SymbolFile{"chevron.left", "chevron-left"},
    SymbolFile{"chevron.right", "chevron-right"},
    SymbolFile{"cpu", "cpu"},
    SymbolFile{"desktopcomputer", "monitor"},
    SymbolFile{"display", "monitor"},
    SymbolFile{"doc.text", "file-text"},
    SymbolFile{"dot.radiowaves.left.and.right", "radio"},
    SymbolFile{"envelope", "mail"},
    SymbolFile{"gamecontroller", "gamepad-2"},
    SymbolFile{"gamecontroller.fill", "gamepad-2"},
    SymbolFile{"gauge.with.dots.needle.50percent", "gauge"},
    SymbolFile{"gearshape", "settings"},
    SymbolFile{"globe", "globe"},
    SymbolFile{"hand.raised", "hand"},
    SymbolFile{"info.circle", "info"},
    SymbolFile{"iphone", "smartphone"},
    SymbolFile{"keyboard", "keyboard"},
    SymbolFile{"lightbulb", "lightbulb"},
    SymbolFile{"lock.open.fill", "lock-open"},
    SymbolFile{"network", "network"},
    SymbolFile{"network.slash", "wifi-off"},
    SymbolFile{"photo", "image"},
    SymbolFile{"play.fill", "play"},
    SymbolFile{"play.rectangle", "square-play"},
    SymbolFile{"questionmark.circle", "circle-help"},
    SymbolFile{"rectangle.inset.filled", "picture-in-picture-2"},
    SymbolFile{"rectangle.on.rectangle", "copy"},
    SymbolFile{"rectangle.on.rectangle.angled", "monitor-play"},
    SymbolFile{"safari", "compass"},
    SymbolFile{"scope", "crosshair"},
    SymbolFile{"sparkles", "sparkles"},
    SymbolFile{"speaker.wave.2", "volume-2"},
    SymbolFile{"speedometer", "gauge"},
    SymbolFile{"stop.circle", "circle-stop"},
    SymbolFile{"stop.fill", "square"},
    SymbolFile{"trash", "trash-2"},
    SymbolFile{"video.fill", "video"},
    SymbolFile{"video.slash", "video-off"},
    SymbolFile{"waveform", "audio-waveform"},
    SymbolFile{"waveform.path.ecg", "activity"},
    SymbolFile{"xmark", "x"},
};

bool known(std::string_view name) {
  return std::any_of(kSymbols.begin(), kSymbols.end(), [&](const SymbolFile& s) { return s.name == name; });
}

// In order of preference: the installed bundle if there is one, then the build tree if its folder
// was compiled in. The list can be empty, and nothing here checks that a file exists.
std::vector<std::filesystem::path> candidates(std::string_view name) {
  const auto file = std::string(name) + ".svg";
  std::vector<std::filesystem::path> paths;
  if (const auto resources = platform::Bundle::resourcesDir()) paths.push_back(*resources / "Client" / "Symbols" / file);
#ifdef ZYL_BUILD_CLIENT_SYMBOL_FOLDER
  paths.push_back(std::filesystem::path(ZYL_BUILD_CLIENT_SYMBOL_FOLDER) / file);
#endif
  return paths;
}

void reportMissingOnce(std::string_view name) {
  static std::set<std::string, std::less<>> reported;
  // emplace() reports false for a name already in the set, which lives as long as the process.
  if (!reported.emplace(name).second) return;
  platform::log::error("client-look", "no symbol image for \"" + std::string(name) + "\"");
}

}  // namespace

std::span<const SymbolFile> clientSymbolFiles() { return kSymbols; }

std::filesystem::path clientSymbolPath(std::string_view name) {
  // A name outside the table is never made into a path.
  if (!known(name)) return {};
  for (const auto& path : candidates(name)) {
    // Parsing is the test, so a damaged bundle copy is passed over for the next candidate.
    if (QSvgRenderer(QString::fromStdString(path.string())).isValid()) return path;
  }
  return {};
}

QImage ZYLSymbolImage(std::string_view name, qreal size, const QColor& color, qreal devicePixelRatio) {
  // Rounded up to whole pixels: 10 points at ratio 1.25 give 12.5, so 13. A negative size counts
  // as 0, and the minimum of 1 keeps the image from being null.
  const int pixels = std::max(1, static_cast<int>(std::ceil(std::max(size, qreal(0)) * devicePixelRatio)));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before painting, so that the painter below works in points, not pixels.
  image.setDevicePixelRatio(devicePixelRatio);
  const auto path = clientSymbolPath(name);
  if (path.empty()) {
    reportMissingOnce(name);
    return image;
  }
  QSvgRenderer renderer(QString::fromStdString(path.string()));
  // The view box gives the proportions; the default size stands in when the box is empty.
  const QSizeF source = renderer.viewBoxF().size().isEmpty() ? QSizeF(renderer.defaultSize()) : renderer.viewBoxF().size();
  if (source.isEmpty() || size <= 0) return image;
  // The longer side fills the square: a 24 by 12 drawing at size 48 gets scale 2, becomes 48 by 24
  // and starts 12 points down.
  const qreal scale = size / std::max(source.width(), source.height());
  const QSizeF drawn = source * scale;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
  // The icons are outlines in one colour: tint what they cover.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // SourceIn multiplies the colour by the alpha already drawn, so clear areas stay clear and soft
  // edges stay soft.
  painter.fillRect(QRectF(0, 0, size, size), color);
  return image;
}

}  // namespace zyl::ui
