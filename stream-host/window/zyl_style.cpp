#include "stream-host/window/zyl_style.hpp"

#include <algorithm>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "stream-host/window/desktop_color_scheme.hpp"

namespace zyl::host::ZYLStyle {
namespace {

std::map<TypefaceFace, QString>& registeredFaces() {
  static std::map<TypefaceFace, QString> faces;
  return faces;
}

std::filesystem::path installedFontFolder() {
  const auto executable = QCoreApplication::applicationDirPath().toStdString();
  if (executable.empty()) return {};
  return std::filesystem::path(executable).parent_path() / "share" / "zyl-stream" / "Fonts";
}

}  // namespace

void registerFonts() {
  std::vector<std::filesystem::path> folders{installedFontFolder()};
#ifdef ZYL_BUILD_FONT_FOLDER
  folders.emplace_back(ZYL_BUILD_FONT_FOLDER);
#endif
  const auto exists = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  };
  for (const auto& file : typefaceFiles(folders, exists)) {
    const auto id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
    if (id < 0) continue;
    const auto families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    for (const auto face : kTypefaceFaces) {
      if (file.stem() == postScriptName(face)) registeredFaces()[face] = families.front();
    }
  }
}

QString registeredFamily(TypefaceFace face) {
  const auto found = registeredFaces().find(face);
  return found == registeredFaces().end() ? QString() : found->second;
}

int layoutPixels(qreal size) { return std::max(1, qRound(size)); }

QFont font(qreal size, int weight) {
  const auto face = faceForWeight(weight);
  const auto family = registeredFamily(face);
  if (family.isEmpty()) {
    QFont system = QApplication::font();
    system.setPixelSize(layoutPixels(size));
    system.setWeight(static_cast<QFont::Weight>(weight));
    return system;
  }
  QFont chosen(family);
  chosen.setPixelSize(layoutPixels(size));
  chosen.setWeight(static_cast<QFont::Weight>(faceWeight(face)));
  return chosen;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }
bool isDark(const QWidget& widget) { return isDark(widget.palette()); }

QColor color(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }
QColor accent() { return color(kAccent); }
QColor accentInk() { return color(kAccentInk); }
QColor secondary(const QWidget& widget) { return color(secondaryColor(isDark(widget))); }

QPalette lightPalette() {
  QPalette palette = QApplication::style()->standardPalette();
  palette.setColor(QPalette::Window, color(backgroundFill(false)));
  palette.setColor(QPalette::PlaceholderText, color(secondaryColor(false)));
  palette.setColor(QPalette::Highlight, color(kAccent));
  palette.setColor(QPalette::HighlightedText, color(kAccentInk));
  return palette;
}

QPalette darkPalette() {
  const QColor window = color(backgroundFill(true));
  const QColor surface = color(cardFill(true));
  const QColor text(236, 240, 245);
  QPalette palette;
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Base, surface);
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::Button, surface);
    palette.setColor(group, QPalette::ButtonText, text);
    palette.setColor(group, QPalette::ToolTipBase, surface);
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::BrightText, Qt::white);
    palette.setColor(group, QPalette::Light, color(cardBorder(true)));
    palette.setColor(group, QPalette::Midlight, color(cardBorder(true)));
    palette.setColor(group, QPalette::Mid, surface);
    palette.setColor(group, QPalette::Dark, window);
    palette.setColor(group, QPalette::Shadow, Qt::black);
    palette.setColor(group, QPalette::Highlight, color(kAccent));
    palette.setColor(group, QPalette::HighlightedText, color(kAccentInk));
    palette.setColor(group, QPalette::PlaceholderText, color(secondaryColor(true)));
    palette.setColor(group, QPalette::Link, color(kAccent));
  }
  const QColor disabled = color(secondaryColor(true));
  palette.setColor(QPalette::Disabled, QPalette::Window, window);
  palette.setColor(QPalette::Disabled, QPalette::Base, surface);
  palette.setColor(QPalette::Disabled, QPalette::Button, surface);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return palette;
}

}  // namespace zyl::host::ZYLStyle

namespace zyl::host {
namespace {

void setApplicationPalette(bool dark) {
  QApplication::setPalette(dark ? ZYLStyle::darkPalette() : ZYLStyle::lightPalette());
}

// The desktop's preference, followed while the choice is system.
QPointer<DesktopColorScheme> followed;

void paintForDesktop(std::uint32_t scheme) {
  const auto lightness = ZYLStyle::lightPalette().color(QPalette::Window).lightness();
  setApplicationPalette(drawsDark(HostAppearancePreference::system, scheme, lightness));
}

}  // namespace

void apply(HostAppearancePreference preference, QDBusConnection bus) {
  if (preference == HostAppearancePreference::system && followed && followed->busName() == bus.name()) {
    // Already following this desktop: its last word stands.
    if (const auto scheme = followed->last()) {
      paintForDesktop(*scheme);
      return;
    }
  }
  delete followed.data();
  const auto lightness = QApplication::style()->standardPalette().color(QPalette::Window).lightness();
  setApplicationPalette(drawsDark(preference, std::nullopt, lightness));
  if (preference == HostAppearancePreference::system && bus.isConnected()) {
    followed = new DesktopColorScheme(std::move(bus), paintForDesktop, qApp);
  }
}

void apply(HostAppearancePreference preference) { apply(preference, QDBusConnection::sessionBus()); }

}  // namespace zyl::host
