#pragma once
// The symbol images of the host windows: each name the windows use maps to
// one SVG file of the icon set the build installs in
// share/zyl-stream/Manager/<name>.svg. Images are masks (black with alpha)
// that the caller tints.
#include <QColor>
#include <QImage>

#include <filesystem>
#include <span>
#include <string_view>

namespace zyl::host {

struct SymbolFile {
  std::string_view name;  // what the windows ask for
  std::string_view icon;  // the icon set's file, without ".svg"
};

// Every mapped name, each once.
std::span<const SymbolFile> symbolFiles();

// The first of <executable>/../share/zyl-stream/Manager/<name>.svg and the
// build tree's copy that loads; empty when the name is unknown or neither
// does.
std::filesystem::path symbolPath(std::string_view name);

// The symbol drawn centred in a square of `size` points, scaled down to fit
// but never enlarged; a null image for an unknown or missing name.
QImage ZYLSymbolImage(std::string_view name, qreal size, qreal devicePixelRatio = 1);

// The mask filled with `color`.
QImage tinted(const QImage& symbol, const QColor& color);

}  // namespace zyl::host
