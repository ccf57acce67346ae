#include "stream-ui/look/rules/role_segments.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

ZYLRoleSegment segment(ZYLUIRole role, std::string title, std::string detail, std::string_view symbol,
                       ZYLUIRole bound) {
  const bool selected = role == bound;
  return {role,
          std::move(title),
          std::move(detail),
          symbol,
          selected,
          selected ? ZYLDesign::ink : ZYLDesign::white,
          selected ? std::optional(ZYLDesign::gold) : std::nullopt};
}

}  // namespace

std::array<ZYLRoleSegment, 2> roleSegments(ZYLUIRole bound) {
  return {segment(ZYLUIRole::player, ZYLCopy::player(), ZYLCopy::receiveStream(), "play.rectangle", bound),
          segment(ZYLUIRole::host, ZYLCopy::host(), ZYLCopy::sendDirectly(), "rectangle.on.rectangle.angled", bound)};
}

ZYLFontSpec roleTitleFont(ZYLTextSize textSize) { return ZYLDesign::font(14, ZYLFontWeight::bold, textSize); }
ZYLFontSpec roleDetailFont(ZYLTextSize textSize) { return ZYLDesign::font(10, ZYLFontWeight::regular, textSize); }

}  // namespace zyl::ui
