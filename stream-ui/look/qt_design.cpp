#include "stream-ui/look/qt_design.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/bundle.hpp"

namespace zyl::ui {
namespace {

// Face name → family Qt registered it under.
std::map<std::string, QString, std::less<>>& registeredFaces() {
  static std::map<std::string, QString, std::less<>> faces;
  return faces;
}

std::vector<std::filesystem::path> fontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const auto resources = platform::Bundle::resourcesDir()) folders.push_back(*resources / "Fonts");
#ifdef ZYL_BUILD_FONT_FOLDER
  folders.emplace_back(ZYL_BUILD_FONT_FOLDER);
#endif
  return folders;
}

int faceWeight(std::string_view face) {
  if (face == "Outfit-Bold") return QFont::Bold;
  if (face == "Outfit-Medium") return QFont::Medium;
  return QFont::Normal;
}

// The fraction of the radius over which a corner bends: a circular arc
// bends over 1; smoothing starts the bend earlier along the side.
constexpr qreal kCornerSmoothing = 1.28;

}  // namespace

QColor qtColor(const ZYLColor& color) {
  QColor result(color.red, color.green, color.blue);
  result.setAlphaF(static_cast<float>(color.opacity));
  return result;
}

QBrush qtGradientBrush(const ZYLLinearGradient& gradient, const QRectF& bounds) {
  const auto at = [&](const ZYLUnitPoint& point) {
    return QPointF(bounds.left() + point.x * bounds.width(), bounds.top() + point.y * bounds.height());
  };
  QLinearGradient linear(at(gradient.start), at(gradient.end));
  linear.setColorAt(gradient.first.location, qtColor(gradient.first.color));
  linear.setColorAt(gradient.last.location, qtColor(gradient.last.color));
  return QBrush(linear);
}

void registerClientFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const auto face : {"Outfit-Regular", "Outfit-Medium", "Outfit-Bold"}) {
    for (const auto& folder : fontFolders()) {
      std::error_code error;
      const auto file = folder / (std::string(face) + ".ttf");
      if (!std::filesystem::is_regular_file(file, error)) continue;
      const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
      const auto families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
      if (families.isEmpty()) continue;
      registeredFaces()[face] = families.front();
      break;
    }
  }
}

bool isClientFaceRegistered(std::string_view face) {
  registerClientFonts();
  return registeredFaces().find(face) != registeredFaces().end();
}

QFont qtFont(const ZYLFontSpec& wanted) {
  registerClientFonts();
  const int pixels = std::max(1, qRound(wanted.size));
  const auto found = registeredFaces().find(wanted.face);
  if (found == registeredFaces().end()) {
    QFont system = QApplication::font();
    system.setPixelSize(pixels);
    return system;
  }
  QFont font(found->second);
  font.setPixelSize(pixels);
  font.setWeight(static_cast<QFont::Weight>(faceWeight(wanted.face)));
  // The face carries its weight: never embolden it on top.
  font.setStyleStrategy(QFont::PreferMatch);
  return font;
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  const qreal r = std::clamp(radius, qreal(0), std::min(rect.width(), rect.height()) / 2);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  // How far along each side the bend starts, kept inside half the side.
  const qreal reachX = std::min(r * kCornerSmoothing, rect.width() / 2);
  const qreal reachY = std::min(r * kCornerSmoothing, rect.height() / 2);
  const qreal l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
  // Each corner is one cubic whose control points sit near the corner, so
  // the curvature rises gradually from the straight side.
  // The control points keep this share of the reach off the corner; with
  // the longer reach the bend's middle sits where a circular arc's would.
  const qreal pull = 0.28;
  path.moveTo(l + reachX, t);
  path.lineTo(ri - reachX, t);
  path.cubicTo(ri - reachX * pull, t, ri, t + reachY * pull, ri, t + reachY);
  path.lineTo(ri, b - reachY);
  path.cubicTo(ri, b - reachY * pull, ri - reachX * pull, b, ri - reachX, b);
  path.lineTo(l + reachX, b);
  path.cubicTo(l + reachX * pull, b, l, b - reachY * pull, l, b - reachY);
  path.lineTo(l, t + reachY);
  path.cubicTo(l, t + reachY * pull, l + reachX * pull, t, l + reachX, t);
  path.closeSubpath();
  return path;
}

QPainterPath continuousCapsule(const QRectF& rect) {
  // The ends are whole half circles, with no straight part to smooth into.
  QPainterPath path;
  const qreal radius = std::min(rect.width(), rect.height()) / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void zylCard(QPainter& painter, const QRectF& rect, qreal radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  auto path = continuousRoundedRect(rect, radius);
  path.setFillRule(Qt::WindingFill);
  painter.fillPath(path, qtColor(ZYLDesign::card));
  painter.restore();
}

}  // namespace zyl::ui
