/*
 * Turns a row model into labels, icons and a click handler, and adds a variant that opens another
 * page and the line drawn between rows. setRow stores the model and refreshes everything derived
 * from it; a click later goes to the virtual activate, which reads the stored model again. The
 * base runs an action or opens a link, while the navigation row builds a page and pushes it on the
 * surrounding stack. Enabled state, opacity and icons all follow the same stored row, so they
 * change together.
 */
#include "stream-ui/settings/row_label.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

#include "platform/log.hpp"
#include "stream-ui/look/bundled_asset.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

constexpr int kIconBox = 28;
constexpr int kAssetInset = 3;
constexpr qreal kSymbolSize = 20;
// A trailing symbol takes the surrounding (body) text size.
constexpr qreal kTrailingSize = kDefaultBodySize;
constexpr int kMinimumHeight = 64;

}  // namespace

ZYLSettingsRowLabel::ZYLSettingsRowLabel(settings::RowLabel row, std::function<void(const std::string&)> openLink,
                                         QWidget* parent)
    : QAbstractButton(parent), openLink_(std::move(openLink)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  QPalette white = palette();
  white.setColor(QPalette::WindowText, Qt::white);
  setPalette(white);

  auto* layout = new QHBoxLayout(this);
  // Left margin 16, icon box 28 and spacing 12 put the titles at 56, which is
  // ZYLSettingsDivider::kLeadingInset. Change these together or the lines no longer start under
  // the titles.
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  icon_ = new QLabel(this);
  icon_->setFixedSize(kIconBox, kIconBox);
  icon_->setAlignment(Qt::AlignCenter);
  // Lets a press on the icon reach the row, so the whole rectangle stays clickable.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon_, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->setContentsMargins(0, 0, 0, 0);
  title_ = new ZYLTokenLabel(16, ZYLFontWeight::semibold, std::nullopt, this);
  note_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  texts->addWidget(title_);
  texts->addWidget(note_);
  layout->addLayout(texts, 1);
  // The spacer's least width; the texts take what is left.
  layout->addSpacing(8 - layout->spacing());

  trailing_ = new QLabel(this);
  trailing_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(trailing_, 0, Qt::AlignVCenter);
  // Centre the content vertically once the row is taller than it.
  layout->setAlignment(Qt::AlignVCenter);
  setMinimumHeight(kMinimumHeight);
  opacity_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(opacity_);
  // The virtual call happens at click time, after construction, so a derived row's activate is the
  // one reached.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (row_.enabled) activate();
  });
  setRow(std::move(row));
}

void ZYLSettingsRowLabel::setRow(settings::RowLabel row) {
  // Stored first because applyIcons reads row_ rather than a parameter.
  row_ = std::move(row);
  title_->setShownText(row_.title);
  note_->setShownText(row_.note.value_or(""));
  note_->setVisible(rowLabelShowsNote(row_.note));
  // A row with neither action nor link takes no keyboard focus and shows the plain arrow; a click
  // on it reaches activate and does nothing. Navigation rows carry neither in their label and must
  // restore both settings afterwards.
  const bool acts = row_.action || row_.link;
  setFocusPolicy(acts ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(acts ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(QString::fromStdString(row_.title));
  setProperty("destructive", row_.destructive);
  setEnabled(row_.enabled);
  opacity_->setOpacity(row_.enabled ? 1.0 : kDisabledOpacity);
  // The effect is switched on for disabled rows only, so an enabled row is painted directly
  // instead of through an offscreen image.
  opacity_->setEnabled(!row_.enabled);
  applyIcons();
  updateGeometry();
}

void ZYLSettingsRowLabel::applyIcons() {
  const qreal ratio = devicePixelRatioF();
  QImage image;
  if (row_.asset) {
    // 28 less 3 on both sides leaves 22. At a pixel ratio of 2 the picture is scaled to fit 44 by
    // 44 pixels and then marked with that ratio, so it still takes up 22 in the layout but stays
    // sharp. A picture that is not square keeps its proportions and is centred by the label's
    // alignment.
    const int side = kIconBox - 2 * kAssetInset;
    image = ZYLBundledAsset::image(*row_.asset, side)
                .scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
  } else {
    // An unknown symbol gives an empty (transparent) box.
    image = ZYLSymbolImage(row_.symbol, kSymbolSize, qtColor(ZYLDesign::gold), ratio);
  }
  icon_->setPixmap(QPixmap::fromImage(image));
  trailing_->setVisible(row_.trailing.has_value());
  if (row_.trailing) {
    trailing_->setPixmap(QPixmap::fromImage(ZYLSymbolImage(*row_.trailing, kTrailingSize, qtColor(ZYLDesign::mist), ratio)));
  } else {
    // Drops the previous symbol, so a row that is reused without a trailing symbol holds no stale
    // picture.
    trailing_->clear();
  }
}

qreal ZYLSettingsRowLabel::shownOpacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1.0; }

QSize ZYLSettingsRowLabel::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLSettingsRowLabel::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

int ZYLSettingsRowLabel::heightForWidth(int width) const {
  // There are no vertical margins here, so the texts alone can push the row past its minimum:
  // content of 50 gives 64, content of 90 gives 90.
  return std::max(kMinimumHeight, layout()->totalHeightForWidth(width));
}

void ZYLSettingsRowLabel::paintEvent(QPaintEvent*) {
  // The card behind draws the row; only keyboard focus is shown here.
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is 1 wide on a path inset by 1.5, so the ring covers the band from 1 to 2 inside the
  // edge.
  painter.setPen(QPen(qtColor(ZYLDesign::gold.withOpacity(0.6)), 1));
  painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12));
}

// An action wins over a link when a row has both. The link also needs openLink_, which navigation
// rows leave empty.
void ZYLSettingsRowLabel::activate() {
  if (row_.action) {
    // A copy: the action may make the owner draw this row again.
    const auto action = row_.action;
    action();
  } else if (row_.link && openLink_) {
    openLink_(*row_.link);
  }
}

settings::RowLabel ZYLSettingsNavigationRow::labelOf(const settings::NavigationRow& row) {
  return {row.id, row.title, row.note, row.symbol, std::nullopt, std::string("chevron.right")};
}

ZYLSettingsNavigationRow::ZYLSettingsNavigationRow(settings::NavigationRow row, QWidget* parent)
    : ZYLSettingsRowLabel(labelOf(row), {}, parent), destination_(std::move(row.destination)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

// Hides the base setRow, which is not virtual. Calling through a base pointer would change the
// label but keep the old destination_.
void ZYLSettingsNavigationRow::setRow(settings::NavigationRow row) {
  ZYLSettingsRowLabel::setRow(labelOf(row));
  destination_ = std::move(row.destination);
  // The base has just cleared these, because the label has no action or link.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void ZYLSettingsNavigationRow::activate() {
  // The stack is looked up before the page is made, so nothing is built that could not be shown.
  auto* stack = ZYLNavigationStack::containing(this);
  if (stack == nullptr || !destination_) {
    platform::log::error("settings", "a navigation row has no stack or destination to push");
    return;
  }
  std::unique_ptr<ZYLView> view;
  try {
    view = destination_();
  } catch (const std::exception& error) {
    // The exception is logged and goes no further, because it must not travel through Qt's event
    // handling.
    platform::log::error("settings", std::string("the destination of \"") + row().title + "\" failed: " + error.what());
    return;
  }
  // The cast gives null for an empty view as well as for another kind of view, so both end in the
  // same error as a view without a widget. Past that check widgetView is known to be non-null.
  auto* widgetView = dynamic_cast<ZYLWidgetView*>(view.get());
  QWidget* page = widgetView != nullptr ? widgetView->takeWidget() : nullptr;
  if (page == nullptr) {
    platform::log::error("settings", "the destination of \"" + row().title + "\" made no widget");
    return;
  }
  stack->push(page, widgetView->takeToolbarItems());
}

ZYLSettingsDivider::ZYLSettingsDivider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZYLSettingsDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The width is held at zero or more: a divider 40 wide would otherwise ask for -16.
  painter.fillRect(QRect(kLeadingInset, 0, std::max(0, width() - kLeadingInset), 1), qtColor(ZYLDesign::border));
}

}  // namespace zyl::ui
