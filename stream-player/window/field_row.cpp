#include "stream-player/window/field_row.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"

namespace zyl::player {
namespace {

QLabel* label(std::string_view text, QWidget* parent) {
  return new QLabel(QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text)), parent);
}

}  // namespace

FieldRow::FieldRow(std::string_view titleText, std::string_view detailText, QWidget* content, QWidget* parent)
    : QWidget(parent),
      title(label(titleText, this)),
      detail(detailText.empty() ? nullptr : label(detailText, this)),
      frame(new QWidget(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(24);

  auto* texts = new QWidget(this);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  title->setParent(texts);
  column->addWidget(title);
  if (detail) {
    detail->setParent(texts);
    detail->setFont(PlayerStyle::font("Outfit-Regular", 13));
    detail->setWordWrap(true);
    keepTokenColors(*detail, {{QPalette::WindowText, PlayerToken::secondary}});
    column->addWidget(detail);
  }
  row->addWidget(texts, 1, Qt::AlignVCenter);

  frame->setFixedWidth(kContentWidth);
  auto* holder = new QVBoxLayout(frame);
  holder->setContentsMargins(0, 0, 0, 0);
  if (content) holder->addWidget(content);
  row->addWidget(frame, 0, Qt::AlignVCenter);
}

}  // namespace zyl::player
