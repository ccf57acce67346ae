#include "stream-player/window/page_heading.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"

namespace zyl::player {
namespace {

QString lookedUp(std::string_view text) {
  return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text));
}

}  // namespace

PageHeading::PageHeading(std::string_view titleText, std::string_view subtitleText, QWidget* parent)
    : QWidget(parent), title(new QLabel(lookedUp(titleText), this)), subtitle(new QLabel(lookedUp(subtitleText), this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  title->setFont(PlayerStyle::font("Outfit-SemiBold", 23));
  subtitle->setFont(PlayerStyle::font("Outfit-Regular", 13));
  subtitle->setWordWrap(true);
  keepTokenColors(*subtitle, {{QPalette::WindowText, PlayerToken::secondary}});
  column->addWidget(title, 0, Qt::AlignLeft);
  column->addWidget(subtitle);
}

}  // namespace zyl::player
