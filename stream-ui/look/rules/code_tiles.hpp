#pragma once
// The four tiles of the connection code boxes and their measures.
#include <array>
#include <string>
#include <string_view>

#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

inline constexpr std::string_view kMissingCodeCharacter = "\u2014";

struct ZYLCodeTiles {
  // The first four user-perceived characters of the code, padded with
  // U+2014; each tile's index is its identity.
  std::array<std::string, 4> characters;
  // The device-code text, ": ", then the code as given (unpadded, uncut).
  std::string accessibleLabel;
};

// Never fails: empty, short, long and invalid text all give four tiles.
ZYLCodeTiles codeTiles(std::string_view code);

struct ZYLCodeBoxMeasures {
  double spacing = 0;
  double aspectRatio = 0;  // width / height
  double cornerRadius = 0;
  ZYLFontSpec font;
};
ZYLCodeBoxMeasures codeBoxMeasures(bool television, ZYLTextSize textSize = kDefaultTextSize);

struct ZYLTileSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const ZYLTileSize&, const ZYLTileSize&) = default;
};
// One tile in a row of `width` × `height`: the row's width shared by four
// tiles, then the aspect ratio fitted inside that share.
ZYLTileSize codeTileSize(double width, double height, bool television);

}  // namespace zyl::ui
