#pragma once
// The client's symbol images: each system-symbol name its screens use maps
// to one SVG of the pinned icon set, which the build installs as
// <resources>/Client/Symbols/<name>.svg. Main thread only.
#include <QColor>
#include <QImage>

#include <filesystem>
#include <span>
#include <string_view>

namespace zyl::ui {

struct SymbolFile {
  std::string_view name;  // what the screens ask for
  std::string_view icon;  // the icon set's file, without ".svg"
};

// Every mapped name, each once.
std::span<const SymbolFile> clientSymbolFiles();

// The first of the bundle's and the build tree's copy that loads; empty for
// an unknown name or when neither does.
std::filesystem::path clientSymbolPath(std::string_view name);

// The symbol in `color`, centred in a square of `size` points and scaled to
// fit. An unknown or missing symbol gives an empty (transparent) square of
// the same size and is logged once per name.
QImage ZYLSymbolImage(std::string_view name, qreal size, const QColor& color, qreal devicePixelRatio = 1);

}  // namespace zyl::ui
