/*
 * Builds a card that shows the runtime's latest response and a button that starts a benchmark
 * through a callback. The card's constructor creates the widgets and fills them through
 * setState(), which then serves for each later update. Enabling or disabling the button there
 * reaches its changeEvent(), which switches the dimming.
 */
#include "stream-ui/screens/host_benchmark_section.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {

ZYLBenchmarkButton::ZYLBenchmarkButton(QWidget* parent) : QAbstractButton(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  title_ = new ZYLTokenLabel(14, ZYLFontWeight::semibold, ZYLDesign::gold, this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(title_);
  // Needs title_, which is created just above, since the same text goes to the label, the button
  // and its accessible name.
  applyTitle();
  setMinimumHeight(kMinimumHeight);
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(kDisabledOpacity);
  // The effect is prepared at 0.52 but switched off, as a new button is enabled; changeEvent()
  // turns it on and off from here.
  opacity_->setEnabled(false);
  setGraphicsEffect(opacity_);
}

void ZYLBenchmarkButton::applyTitle() {
  const auto title = ZYLCopy::text("Run benchmark", "Jalankan benchmark");
  title_->setShownText(title);
  setText(QString::fromStdString(title));
  setAccessibleName(text());
}

// The layout has no vertical margins, so a label 20 high gives a hint of 20, which is raised to
// 48.
QSize ZYLBenchmarkButton::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), std::max(kMinimumHeight, hint.height())};
}

QSize ZYLBenchmarkButton::minimumSizeHint() const { return {layout()->minimumSize().width(), kMinimumHeight}; }

// QAbstractButton leaves painting pure virtual, so this must exist. It is empty because the child
// label draws the title and the button has no shape of its own.
void ZYLBenchmarkButton::paintEvent(QPaintEvent*) {}

// Qt also sends this event when a parent is disabled, and isEnabled() takes parents into account,
// so the button dims in that case as well.
void ZYLBenchmarkButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // The effect is dropped at full opacity so the button draws as it is.
  if (event->type() == QEvent::EnabledChange) opacity_->setEnabled(!isEnabled());
}

ZYLHostBenchmarkSection::ZYLHostBenchmarkSection(std::function<void()> run, QWidget* parent)
    : ZYLCardFrame(16, parent), run_(std::move(run)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(this);
  auto* padding = new QVBoxLayout(header);
  padding->setContentsMargins(16, 10, 16, 10);
  header_ = new ZYLTokenLabel(11, ZYLFontWeight::semibold, ZYLDesign::gold, header);
  padding->addWidget(header_);
  layout->addWidget(header);
  row_ = new ZYLSettingsRowLabel({}, {}, this);
  layout->addWidget(row_);
  layout->addWidget(new ZYLSettingsDivider(this));
  button_ = new ZYLBenchmarkButton(this);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // The copy keeps the callable alive during the call even if the section is destroyed inside
    // it; an empty function is skipped.
    if (const auto run = run_) run();
  });
  layout->addWidget(button_);
  // Comes last because setState() writes to the header, the row and the button. Until the first
  // real update the card has no response text and its button is disabled.
  setState("", false);
}

void ZYLHostBenchmarkSection::setState(const std::string& runtimeResponse, bool enabled) {
  // Every text again: a language chosen meanwhile reaches them too.
  header_->setShownText(sectionHeaderText(ZYLCopy::text("Performance benchmark", "Benchmark performa")));
  button_->applyTitle();
  settings::RowLabel row;
  row.id = "benchmark";
  row.title = ZYLCopy::text("Measure capture readiness", "Ukur kesiapan capture");
  // A response of "Ready" reads "Current runtime response: Ready"; an empty one leaves the label
  // and colon with nothing after them.
  row.note = ZYLCopy::text("Current runtime response", "Respons runtime saat ini") + ": " + runtimeResponse;
  row.symbol = "gauge.with.dots.needle.50percent";
  row_->setRow(std::move(row));
  button_->setEnabled(enabled);
}

}  // namespace zyl::ui
