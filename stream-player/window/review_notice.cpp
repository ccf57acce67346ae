/*
 * Builds the banner once, at construction: the workspace constructor passes its isReview flag to
 * the bool one, and whether `text` was created there decides the rest. The flag is not read again,
 * so a later change needs a new banner.
 */
#include "stream-player/window/review_notice.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "stream-player/window/lucide.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

ReviewNotice::ReviewNotice(const PlayerWorkspace& workspace, QWidget* parent)
    : ReviewNotice(workspace.isReview, parent) {}

ReviewNotice::ReviewNotice(bool review, QWidget* parent)
    : QWidget(parent), text(review ? new QLabel(QString::fromUtf8(kText), this) : nullptr) {
  if (!text) {
    setFixedHeight(0);
    hide();
    return;
  }
  setFont(PlayerStyle::font("Outfit-Regular", 13));
  keepTokenColors(*this, {{QPalette::WindowText, PlayerToken::secondary}});
  paintTokenSurface(*this, {PlayerToken::pane, std::nullopt, 0});
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 10, 28, 10);
  row->setSpacing(8);
  row->addWidget(new Lucide("eye", 14, this), 0, Qt::AlignVCenter);
  row->addWidget(text, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

// The zero hint completes the fixed zero height, so a parent layout is asked for no width either;
// in review the hint comes from the row layout.
QSize ReviewNotice::sizeHint() const { return text ? QWidget::sizeHint() : QSize(0, 0); }

}  // namespace zyl::player
