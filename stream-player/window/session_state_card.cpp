/*
 * Builds a centred column of icon, title and detail, with a note and a button where the
 * presentation asks for them. All the work is done in the constructor from a finished
 * SessionPresentation, and nothing here updates the card later. The parts are Qt children of the
 * card and are destroyed with it; the optional ones stay null and are skipped in the layout.
 */
#include "stream-player/window/session_state_card.hpp"

#include <QLabel>

#include <algorithm>
#include <QVBoxLayout>

#include "stream-player/window/action_buttons.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"

namespace zyl::player {
namespace {

// Alpha runs from 0 to 255: the title uses 255 and is opaque, the detail 178, about 70 percent,
// and the note 128, about half.
QLabel* whiteText(const std::string& text, const char* face, qreal size, int alpha, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setFont(PlayerStyle::font(face, size));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

SessionStateCard::SessionStateCard(const SessionPresentation& shown, std::function<void()> chooseSource,
                                   QWidget* parent)
    : QWidget(parent),
      icon(new Lucide(shown.card.icon, 44, this)),
      title(whiteText(shown.card.title, "Outfit-SemiBold", 23, 255, this)),
      detail(whiteText(shown.card.detail, "Outfit-Regular", 16, 178, this)),
      note(shown.card.reviewNote ? whiteText(shown.reviewNote, "Outfit-Regular", 13, 128, this) : nullptr),
      source(shown.card.chooseSource
                 ? new ActionButton(shown.chooseSource, "monitor", false, true, std::move(chooseSource), this)
                 : nullptr),
      card_(shown.card) {
  keepTokenColors(*icon, {{QPalette::WindowText, shown.card.iconColor}});
  // Wrapped at 590 at most; a shorter text keeps its own width.
  detail->setWordWrap(true);
  // A text 300 wide gets 304, while one of 700 is held to 590 and wraps. The width must be fixed
  // first, since the height is worked out from it.
  detail->setFixedWidth(std::min(590, detail->fontMetrics().horizontalAdvance(detail->text()) + 4));
  detail->setFixedHeight(detail->heightForWidth(detail->width()));
  title->setVisible(!shown.card.title.empty());
  detail->setVisible(!shown.card.detail.empty());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(14);
  // Equal stretches above and below keep the column in the vertical middle.
  column->addStretch(1);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(detail, 0, Qt::AlignHCenter);
  if (note) column->addWidget(note, 0, Qt::AlignHCenter);
  if (source) column->addWidget(source, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

}  // namespace zyl::player
