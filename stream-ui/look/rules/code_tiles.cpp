#include "stream-ui/look/rules/code_tiles.hpp"

#include <algorithm>

#include "platform/text.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

ZYLCodeTiles codeTiles(std::string_view code) {
  // Text that is not UTF-8 cannot be split into characters: dashes only.
  const std::string usable = platform::isUTF8(code) ? std::string(code) : std::string();
  std::string padded = platform::graphemePrefix(usable, 4);
  for (int index = 0; index < 4; ++index) padded += kMissingCodeCharacter;
  ZYLCodeTiles tiles;
  std::string_view rest = padded;
  for (auto& tile : tiles.characters) {
    tile = platform::graphemePrefix(rest, 1);
    rest.remove_prefix(tile.size());
  }
  tiles.accessibleLabel = ZYLCopy::deviceCode() + ": " + std::string(code);
  return tiles;
}

ZYLCodeBoxMeasures codeBoxMeasures(bool television, ZYLTextSize textSize) {
  return {television ? 33.5 : 12, television ? 1.6 : 1, television ? 25.0 : 16,
          ZYLDesign::font(television ? 70 : 40, ZYLFontWeight::medium, textSize)};
}

ZYLTileSize codeTileSize(double width, double height, bool television) {
  const auto measures = codeBoxMeasures(television);
  const double share = std::max(0.0, (width - 3 * measures.spacing) / 4);
  const double fittedHeight = std::min(std::max(0.0, height), share / measures.aspectRatio);
  return {fittedHeight * measures.aspectRatio, fittedHeight};
}

}  // namespace zyl::ui
