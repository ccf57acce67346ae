// The statistics panel: a dimmed backdrop over the window's content with
// the six statistics, the profile and the receiver.
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/eliding_label.hpp"
#include "stream-host/window/host_dashboard_surface.hpp"
#include "stream-host/window/host_dashboard_view.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {


// Makes a label on the stats panel, not on the dashboard. Secondary ones are also noted in
// statsSecondary_, since recolour would not find them among the dashboard's own labels.
QLabel* HostDashboardView::panelLabel(QWidget* panel, const QString& text, QRect frame, qreal size, int weight,
                                      bool secondary) {
  auto* made = new ElidingLabel(text, panel);
  made->setGeometry(frame);
  made->setFont(ZYLStyle::font(size, weight));
  if (secondary) {
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, ZYLStyle::secondary(*this));
    made->setPalette(palette);
    statsSecondary_.emplace_back(made);
  }
  return made;
}

// The widget the backdrop covers: a main window's central widget, otherwise the top-level window.
// A dashboard without a parent has none, and presentStats then does nothing.
QWidget* HostDashboardView::contentView() const {
  if (!parentWidget()) return nullptr;
  QWidget* top = window();
  if (auto* main = qobject_cast<QMainWindow*>(top)) return main->centralWidget();
  return top;
}

// The user's way in, open only during a stream. presentStats itself does not ask for one.
void HostDashboardView::showStats() {
  if (snapshot.streaming) presentStats();
}

void HostDashboardView::presentStats() {
  QWidget* content = contentView();
  // A second call while the panel is open changes nothing, so there is one backdrop at a time.
  if (statsOverlay || !content) return;
  auto* backdrop = new HostDashboardSurface(content, false, 0, true);
  backdrop->setGeometry(content->rect());
  // Lets eventFilter see the content's resizes and stretch the backdrop along. closeStats takes
  // the filter off again.
  content->installEventFilter(this);
  statsOverlay = backdrop;
  // The panel's labels are collected afresh, and update writes to them by position while the panel
  // is open.
  statsValues.clear();
  statsSecondary_.clear();

  auto* panel = new HostDashboardSurface(backdrop, false, 16);
  panel->setGeometry(196, 104, 760, 440);
  panelLabel(panel, "Session stats", {24, 24, 660, 32}, 22, QFont::Medium, false);
  auto* close = new QPushButton(panel);
  close->setGeometry(704, 24, 32, 32);
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  close->setAccessibleName("Close session stats");
  setSymbol(close, "host-close", 20);
  // Comes after setSymbol: style sets the font and then applies the remembered symbol again with
  // the tint for that size.
  style(close, false);
  statsClose_ = close;
  ControlBinding::of(close).bind(this, "closeStats:", [this] { closeStats(); });
  statsReceiver = panelLabel(panel, QString::fromStdString(snapshot.receiver), {24, 72, 712, 16}, 12, QFont::Normal,
                             true);
  static const char* const kCaptions[] = {"FPS",         "Bitrate · Mbps", "Network RTT · ms",
                                          "Encode · ms", "Dropped frames", "Output resolution"};
  static const int kLeft[] = {24, 265, 507};
  static const int kWidth[] = {229, 230, 229};
  for (int i = 0; i < 6; ++i) {
    // Three tiles to a row, rows 84 apart for 72 high tiles. For i = 4 the column is 1 and the row
    // 1: left 265, width 230, top 104 + 84 = 188. The columns end at 253, 495 and 736, which
    // leaves gaps of 12.
    const int left = kLeft[i % 3], width = kWidth[i % 3], top = 104 + 84 * (i / 3);
    auto* tile = new HostDashboardSurface(panel, true, 8);
    tile->setGeometry(left, top, width, 72);
    panelLabel(panel, QString::fromUtf8(kCaptions[i]), {left + 12, top + 12, width - 24, 16}, 12, QFont::Normal, true);
    // The position in statsValues is the index given to metricAt, so the order of adding must
    // match the captions.
    statsValues.emplace_back(panelLabel(panel, QString::fromStdString(HostDashboardRules::metricAt(snapshot, i)),
                                        {left + 12, top + 34, width - 24, 26}, 20, QFont::DemiBold, false));
  }
  auto* profileBox = new HostDashboardSurface(panel, true, 8);
  profileBox->setGeometry(24, 276, 712, 64);
  statsProfile = panelLabel(panel, QString::fromStdString(snapshot.profile), {36, 288, 688, 40}, 14, QFont::Normal,
                            false);
  panelLabel(panel, "RTT is the network round trip, not end-to-end latency.", {24, 356, 712, 16}, 12, QFont::Normal,
             true);
  // Shown after everything was added, since children added to a widget that is already visible
  // stay hidden until shown themselves.
  backdrop->show();
  backdrop->raise();
  // Takes the keyboard focus into the panel; closeStats gives it to the details button.
  close->setFocus(Qt::OtherFocusReason);
}

// Does nothing when no panel is open, so it can be called at any time.
void HostDashboardView::closeStats() {
  if (!statsOverlay) return;
  if (QWidget* content = statsOverlay->parentWidget()) content->removeEventFilter(this);
  statsOverlay->hide();
  // Later: the close button's own click may still be on the stack.
  statsOverlay->deleteLater();
  // Cleared at once although the widgets live until the event loop runs again: update and recolour
  // must not write to a closing panel, and a new one may be opened right away.
  statsOverlay = nullptr;
  statsValues.clear();
  statsProfile = nullptr;
  statsReceiver = nullptr;
  statsSecondary_.clear();
  statsClose_ = nullptr;
  details->setFocus(Qt::OtherFocusReason);
}

bool HostDashboardView::eventFilter(QObject* watched, QEvent* event) {
  // The cast button's state and tooltip can be set from outside this class, so the hint follows
  // the button's events instead of a call.
  if (watched == cast && (event->type() == QEvent::EnabledChange || event->type() == QEvent::ToolTipChange)) {
    showCastHint();
  }
  if (statsOverlay && watched == statsOverlay->parentWidget() && event->type() == QEvent::Resize) {
    statsOverlay->setGeometry(statsOverlay->parentWidget()->rect());
  }
  // Events are only observed, and the base class's answer lets them go on to the watched widget.
  return QWidget::eventFilter(watched, event);
}

}  // namespace zyl::host
