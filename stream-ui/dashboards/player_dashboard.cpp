/*
 * Builds the player role's dashboard and rewrites it in place whenever a presentation arrives.
 * ZYLAdaptiveDashboard receives buildLeft() and buildRight() as callbacks; they create the widgets
 * and fill the member pointers that redraw() then writes through. redraw() also sets what the
 * builders leave open, such as the title's text and the height of the gap. A text-size change
 * arrives through event() and only resets the fonts.
 */
#include "stream-ui/dashboards/player_dashboard.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "stream-ui/dashboards/adaptive_dashboard.hpp"
#include "stream-ui/dashboards/device_list.hpp"
#include "stream-ui/dashboards/mobile_action.hpp"
#include "stream-ui/dashboards/rules/dashboard_texts.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/promotion.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

constexpr int kSpacing = 8;
constexpr int kGapSideBySide = 6;
constexpr int kGapStacked = 14;
constexpr int kBottomSpace = 4;

QLabel* label(const char* name, QWidget* parent) {
  auto* text = new QLabel(parent);
  text->setObjectName(name);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  return text;
}

}  // namespace

// With null trustedDevices an empty widget takes its place, so trusted_ can be added to a layout
// without a test. redraw() must follow the creation of columns_, as it needs the built widgets.
ZYLPlayerDashboard::ZYLPlayerDashboard(const ZYLDashboardPresentation& presentation, bool landscape,
                                       std::function<void()> refresh,
                                       std::function<void(const ZYLDevicePresentation&)> selectDevice,
                                       std::function<void()> viewSession, QWidget* trustedDevices, QWidget* parent)
    : QWidget(parent), presentation_(presentation), landscape_(landscape), refresh_(std::move(refresh)),
      selectDevice_(std::move(selectDevice)), viewSession_(std::move(viewSession)),
      trusted_(trustedDevices != nullptr ? trustedDevices : new QWidget) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  columns_ = new ZYLAdaptiveDashboard(landscape, [this] { return buildLeft(); }, [this] { return buildRight(); }, this);
  layout->addWidget(columns_);
  redraw();
}

QWidget* ZYLPlayerDashboard::leftColumn() const { return columns_->leftColumn(); }

// Each run replaces leftLayout_ and the widget pointers, while trusted_ is carried over: adding it
// to the new layout makes the new column its parent, which keeps it from being deleted with the
// old one.
QWidget* ZYLPlayerDashboard::buildLeft() {
  auto* column = new QWidget;
  leftLayout_ = new QVBoxLayout(column);
  leftLayout_->setContentsMargins(0, 0, 0, 0);
  leftLayout_->setSpacing(kSpacing);

  title_ = label("zyl.player.title", column);
  leftLayout_->addWidget(title_);
  pill_ = new ZYLStatusPill(presentation_.receiverState, std::nullopt, true, column);
  pill_->setObjectName("zyl.player.status");
  leftLayout_->addWidget(pill_, 0, Qt::AlignLeft);
  // Moved from the previous arrangement, which is deleted later.
  leftLayout_->addWidget(trusted_);
  gap_ = new QWidget(column);
  gap_->setObjectName("zyl.player.gap");
  leftLayout_->addWidget(gap_);
  codeLabel_ = label("zyl.player.code-label", column);
  leftLayout_->addWidget(codeLabel_);
  codeBoxes_ = new ZYLCodeBoxes(presentation_.connectionCode, false, column);
  codeBoxes_->setObjectName("zyl.player.code");
  leftLayout_->addWidget(codeBoxes_);
  promotion_ = new ZYLPromotion(playerPromotionMessages(), column);
  promotion_->setObjectName("zyl.player.promotion");
  leftLayout_->addWidget(promotion_);
  session_ = new ZYLMobileAction(streamingSessionTitle(), "waveform.path.ecg", true, [this] {
    if (viewSession_) viewSession_();
  }, column);
  session_->setObjectName("zyl.player.session");
  leftLayout_->addWidget(session_);
  // Takes at least kBottomSpace and grows with the column, so spare height gathers below the
  // widgets instead of between them.
  leftLayout_->addSpacerItem(new QSpacerItem(0, kBottomSpace, QSizePolicy::Minimum, QSizePolicy::Expanding));
  return column;
}

// The list is itself the right column and is created without a parent; ownership is left to the
// receiver of the return value.
QWidget* ZYLPlayerDashboard::buildRight() {
  list_ = new ZYLDeviceList(ZYLCopy::activeDevices(), presentation_, refresh_,
                            [this](const ZYLDevicePresentation& device) {
                              if (selectDevice_) selectDevice_(device);
                            });
  list_->setObjectName("zyl.player.devices");
  return list_;
}

// presentation_ and landscape_ are stored before the columns rearrange, because the builders read
// the first and redraw() needs the second for the gap.
void ZYLPlayerDashboard::apply(const ZYLDashboardPresentation& presentation, bool landscape) {
  presentation_ = presentation;
  landscape_ = landscape;
  columns_->setLandscape(landscape);
  columns_->apply();
  redraw();
}

void ZYLPlayerDashboard::redraw() {
  title_->setText(QString::fromStdString(ZYLCopy::connectFromHost()));
  pill_->setState(presentation_.receiverState, std::nullopt);
  // The layout's spacing of 8 applies on both sides of the gap, so the distance is 8 + 6 + 8 = 22
  // side by side and 8 + 14 + 8 = 30 stacked.
  gap_->setFixedHeight(landscape_ ? kGapSideBySide : kGapStacked);
  const bool code = presentation_.requiresConnectionCode;
  codeLabel_->setText(QString::fromStdString(dashboardCodeLabel()));
  codeLabel_->setVisible(code);
  codeBoxes_->setCode(presentation_.connectionCode);
  codeBoxes_->setVisible(code);
  promotion_->setMessages(playerPromotionMessages());
  // Set again so that the title follows the language. The button stays enabled throughout;
  // streaming decides only whether it is shown.
  session_->setContent(streamingSessionTitle(), "waveform.path.ecg", true, [this] {
    if (viewSession_) viewSession_();
  });
  session_->setVisible(presentation_.streaming);
  list_->setTitle(ZYLCopy::activeDevices());
  list_->setPresentation(presentation_);
  applyFonts();
}

void ZYLPlayerDashboard::applyFonts() {
  const auto textSize = clientEnvironment(this).textSize;
  title_->setFont(qtFont(ZYLDesign::font(22, ZYLFontWeight::bold, textSize)));
  codeLabel_->setFont(qtFont(ZYLDesign::font(10, ZYLFontWeight::semibold, textSize)));
}

std::vector<QWidget*> ZYLPlayerDashboard::leftChildren() const {
  std::vector<QWidget*> shown;
  for (int index = 0; index < leftLayout_->count(); ++index) {
    // The closing spacer has no widget, hence the null check. isHidden() is used because
    // isVisible() is also false for a child whose dashboard is not on screen yet.
    QWidget* widget = leftLayout_->itemAt(index)->widget();
    if (widget != nullptr && !widget->isHidden()) shown.push_back(widget);
  }
  return shown;
}

bool ZYLPlayerDashboard::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) applyFonts();
  return QWidget::event(event);
}

}  // namespace zyl::ui
