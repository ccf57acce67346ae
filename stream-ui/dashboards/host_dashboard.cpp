/*
 * Lays out the host role's dashboard and keeps it current with the latest presentation. The
 * constructor stores the presentation and callbacks, then hands ZYLAdaptiveDashboard two builder
 * lambdas; buildLeft() and buildRight() create the widgets and record them in member pointers.
 * redraw() writes texts, visibility and actions into those widgets and ends with
 * applyEnvironment(), which sets what depends on the text size. apply() repeats this for a new
 * presentation, in the order store, rearrange, redraw. Taps travel back through lambdas that read
 * the stored callbacks.
 */
#include "stream-ui/dashboards/host_dashboard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "stream-ui/dashboards/adaptive_dashboard.hpp"
#include "stream-ui/dashboards/device_list.hpp"
#include "stream-ui/dashboards/mobile_action.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

constexpr int kLeftSpacing = 10;
constexpr int kRightSpacing = 8;
constexpr int kRowSpacing = 8;

QLabel* label(const char* name, QWidget* parent) {
  auto* text = new QLabel(parent);
  text->setObjectName(name);
  // Plain text shows markup-like characters literally instead of letting QLabel detect rich text.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  return text;
}

}  // namespace

// A null trustedDevices is replaced by an empty widget, so buildLeft() can place trusted_ without
// a check. The members the builders read are initialised before the body creates columns_, and
// redraw() comes last because it dereferences the widgets the builders record.
ZYLHostDashboard::ZYLHostDashboard(const ZYLDashboardPresentation& presentation, bool landscape,
                                   std::function<void()> refresh,
                                   std::function<void(const ZYLDevicePresentation&)> selectDevice,
                                   std::function<void()> shareScreen, std::function<void()> playVideo,
                                   std::function<void()> stop, QWidget* trustedDevices,
                                   std::function<void()> viewSession, QWidget* parent)
    : QWidget(parent), presentation_(presentation), refresh_(std::move(refresh)),
      selectDevice_(std::move(selectDevice)), shareScreen_(std::move(shareScreen)), playVideo_(std::move(playVideo)),
      stop_(std::move(stop)), viewSession_(std::move(viewSession)),
      trusted_(trustedDevices != nullptr ? trustedDevices : new QWidget) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  columns_ = new ZYLAdaptiveDashboard(landscape, [this] { return buildLeft(); }, [this] { return buildRight(); }, this);
  layout->addWidget(columns_);
  redraw();
}

// Can run more than once: each run creates a fresh column and overwrites the member pointers, so a
// pointer taken from an accessor before a rearrangement may be stale afterwards.
QWidget* ZYLHostDashboard::buildLeft() {
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kLeftSpacing);
  title_ = label("zyl.host.title", column);
  stack->addWidget(title_);
  codeLabel_ = label("zyl.host.code-label", column);
  stack->addWidget(codeLabel_);
  codeBoxes_ = new ZYLCodeBoxes(presentation_.connectionCode, false, column);
  codeBoxes_->setObjectName("zyl.host.code");
  stack->addWidget(codeBoxes_);
  const auto status = hostStatus(presentation_);
  pill_ = new ZYLStatusPill(status.state, status.label, true, column);
  pill_->setObjectName("zyl.host.status");
  // Left alignment keeps the pill at its own width instead of letting the layout stretch it across
  // the column.
  stack->addWidget(pill_, 0, Qt::AlignLeft);
  // Moved from the previous arrangement, which is deleted later.
  stack->addWidget(trusted_);
  stack->addStretch(1);
  return column;
}

QWidget* ZYLHostDashboard::buildRight() {
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kRightSpacing);
  // refresh_ is copied, not moved, so a later build still has it. A selection reads selectDevice_
  // at tap time, and an empty callback makes the tap do nothing.
  list_ = new ZYLDeviceList(ZYLCopy::receivers(), presentation_, refresh_,
                            [this](const ZYLDevicePresentation& device) {
                              if (selectDevice_) selectDevice_(device);
                            },
                            column);
  list_->setObjectName("zyl.host.devices");
  stack->addWidget(list_, 1);
  note_ = label("zyl.host.screen-sharing-requirement", column);
  note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QPalette palette = note_->palette();
  palette.setColor(QPalette::WindowText, qtColor(ZYLDesign::mist));
  note_->setPalette(palette);
  stack->addWidget(note_);
  row_ = new QWidget(column);
  row_->setObjectName("zyl.host.actions");
  rowLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(kRowSpacing);
  const auto actions = hostActions(presentation_);
  for (std::size_t index = 0; index < actions_.size(); ++index) {
    const auto& action = actions[index];
    actions_[index] = new ZYLMobileAction(action.title, action.symbol, action.enabled, actionFor(action.action), row_);
    actions_[index]->setObjectName(index == 0 ? "zyl.host.action.first" : "zyl.host.action.second");
    rowLayout_->addWidget(actions_[index], 1);
  }
  stack->addWidget(row_);
  return column;
}

// The returned callback holds the address of a member, not a copy of the function, so it is valid
// only while this dashboard lives. Whether the member is empty is tested at the tap, which then
// does nothing.
std::function<void()> ZYLHostDashboard::actionFor(ZYLHostActionKind kind) const {
  const std::function<void()>* chosen = nullptr;
  switch (kind) {
    case ZYLHostActionKind::viewSession:
      chosen = &viewSession_;
      break;
    case ZYLHostActionKind::stop:
      chosen = &stop_;
      break;
    case ZYLHostActionKind::shareScreen:
      chosen = &shareScreen_;
      break;
    case ZYLHostActionKind::playVideo:
      chosen = &playVideo_;
      break;
  }
  return [chosen] {
    if (*chosen) (*chosen)();
  };
}

// The presentation is stored first because the builders read presentation_ if the columns are
// rearranged; redraw() runs last so that it writes to the widgets then current.
void ZYLHostDashboard::apply(const ZYLDashboardPresentation& presentation, bool landscape) {
  presentation_ = presentation;
  columns_->setLandscape(landscape);
  columns_->apply();
  redraw();
}

void ZYLHostDashboard::redraw() {
  title_->setText(QString::fromStdString(ZYLCopy::sendDirectly()));
  const bool code = presentation_.requiresConnectionCode;
  codeLabel_->setText(QString::fromStdString(dashboardCodeLabel()));
  codeLabel_->setVisible(code);
  codeBoxes_->setCode(presentation_.connectionCode);
  codeBoxes_->setVisible(code);
  const auto status = hostStatus(presentation_);
  pill_->setState(status.state, status.label);
  list_->setTitle(ZYLCopy::receivers());
  list_->setPresentation(presentation_);
  note_->setText(QString::fromStdString(screenSharingRequirement()));
  note_->setVisible(!presentation_.capabilities.supportsScreenBroadcast);
  const auto actions = hostActions(presentation_);
  // The buttons are reused by slot: when streaming starts, the first changes from Share screen to
  // Session and the second from Play video to Stop, callbacks included.
  for (std::size_t index = 0; index < actions_.size(); ++index) {
    const auto& action = actions[index];
    actions_[index]->setContent(action.title, action.symbol, action.enabled, actionFor(action.action));
  }
  // Disables the container, not the buttons: with no selectedDeviceID both ignore taps, yet each
  // keeps the colours of its own enabled value.
  row_->setEnabled(hostActionsRespond(presentation_));
  applyEnvironment();
}

// Runs at the end of redraw(), since freshly built labels have no font set yet, and again on an
// environment change, which needs no new presentation.
void ZYLHostDashboard::applyEnvironment() {
  const auto textSize = clientEnvironment(this).textSize;
  title_->setFont(qtFont(ZYLDesign::font(22, ZYLFontWeight::bold, textSize)));
  codeLabel_->setFont(qtFont(ZYLDesign::font(10, ZYLFontWeight::semibold, textSize)));
  note_->setFont(qtFont(ZYLDesign::font(12, ZYLFontWeight::medium, textSize)));
  // One layout turned, not two: the buttons stay the same widgets.
  const bool stacked = isAccessibilitySize(textSize);
  rowLayout_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool ZYLHostDashboard::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) applyEnvironment();
  return QWidget::event(event);
}

}  // namespace zyl::ui
