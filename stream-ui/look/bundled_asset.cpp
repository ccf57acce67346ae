/*
 * Looks a name up in the asset folders and decodes the file as PNG, falling back to a symbol.
 */
#include "stream-ui/look/bundled_asset.hpp"

#include <QImageReader>

#include "stream-ui/look/rules/bundled_asset_path.hpp"
#include "stream-ui/look/symbol_image.hpp"

namespace zyl::ui {

QImage ZYLBundledAsset::image(std::string_view name, qreal fallbackSide) {
  if (const auto path = bundledAssetPath(name, bundledAssetFolders())) {
    QImageReader reader(QString::fromStdString(path->string()), "png");
    // The limit is static in Qt, so it holds for every QImageReader in the process.
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    QImage decoded = reader.read();
    if (!decoded.isNull()) return decoded;
  }
  return ZYLSymbolImage("photo", fallbackSide, Qt::white);
}

}  // namespace zyl::ui
