// The television receiver's benchmark with its report, and the 180-second
// stability gate. Both hold the window in the streaming look while the host
// service runs them and leave it when their completion comes.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <variant>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/eliding_label.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/receiver_benchmark_texts.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

struct Weak {
  QPointer<HostWindowController> self;
  std::weak_ptr<int> guard;
  HostWindowController* get() const { return guard.expired() ? nullptr : self.data(); }
};

// The system colours of the report and the phase line.
QColor toneColour(BenchmarkTone tone, const QWidget& view) {
  const bool dark = ZYLStyle::isDark(view);
  switch (tone) {
    case BenchmarkTone::label: return view.palette().color(QPalette::WindowText);
    case BenchmarkTone::secondary: return ZYLStyle::secondary(view);
    case BenchmarkTone::green: return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case BenchmarkTone::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case BenchmarkTone::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
  }
  return {};
}

const char* toneName(BenchmarkTone tone) {
  switch (tone) {
    case BenchmarkTone::label: return "label";
    case BenchmarkTone::secondary: return "secondary";
    case BenchmarkTone::green: return "green";
    case BenchmarkTone::orange: return "orange";
    case BenchmarkTone::red: return "red";
  }
  return "";
}

// The tone is kept on the label so a test can read which one it took.
void paint(QLabel* label, BenchmarkTone tone) {
  label->setProperty("zylTone", toneName(tone));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, toneColour(tone, *label));
  label->setPalette(palette);
}

void paintYellow(QLabel* label) {
  label->setProperty("zylTone", "yellow");
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ZYLStyle::isDark(*label) ? QColor(255, 214, 10) : QColor(255, 204, 0));
  label->setPalette(palette);
}

QLabel* cell(const std::string& shown, int column, const QFont& font, BenchmarkTone tone, bool leading) {
  auto* label = new ElidingLabel(text(shown));
  label->setFont(font);
  label->setFixedWidth(kBenchmarkColumnWidths[static_cast<std::size_t>(column)]);
  label->setAlignment((leading ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  label->setToolTip(text(shown));
  paint(label, tone);
  return label;
}

// Profile, codec and status lead; the figures line up on the right.
bool leadingColumn(int column) { return column == 0 || column == 1 || column == 6; }

QWidget* noteBox() {
  auto* box = new QFrame;
  box->setObjectName("benchmarkNote");
  box->setFixedWidth(kBenchmarkAccessoryWidth);
  box->setStyleSheet("QFrame#benchmarkNote { background: rgba(0, 122, 255, 0.1); border-radius: 8px; }");
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 9, 12, 9);
  auto* note = new QLabel(text(Tr("mac_benchmark_ui_decoder_note")));
  note->setWordWrap(true);
  note->setFont(ZYLStyle::font(12, QFont::Normal));
  layout->addWidget(note);
  return box;
}

QWidget* resultGrid(const TVBenchmarkReport& report) {
  auto* grid = new QWidget;
  grid->setObjectName("benchmarkGrid");
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setVerticalSpacing(8);
  layout->setHorizontalSpacing(10);
  const std::string header[] = {Tr("mac_profile"), Tr("mac_codec"), Tr("mac_bitrate"), "FPS", "Loss", "Queue",
                                Tr("mac_status")};
  const QFont headerFont = ZYLStyle::font(11, QFont::DemiBold);
  for (int column = 0; column < 7; ++column) {
    layout->addWidget(cell(header[column], column, headerFont, BenchmarkTone::secondary, leadingColumn(column)), 0,
                      column);
  }
  const QFont rowFont = ZYLStyle::font(11, QFont::Normal);
  int row = 1;
  for (const auto& result : report.results) {
    const auto status = benchmarkStatus(result);
    const std::string cells[] = {result.profile.name,
                                 codecText(result.profile.videoCodec),
                                 bitrateCell(result.profile.bitrateMbps),
                                 fpsCell(result.measuredFPS, result.profile.fps),
                                 lossCell(result.lossPercent),
                                 std::to_string(result.maximumDecoderQueue),
                                 status.text};
    for (int column = 0; column < 7; ++column) {
      const auto tone = column == 6 ? status.tone : BenchmarkTone::label;
      auto* label = cell(cells[column], column, rowFont, tone, leadingColumn(column));
      if (column == 6) label->setToolTip(text(result.note));
      layout->addWidget(label, row, column);
    }
    ++row;
  }
  return grid;
}

QWidget* accessory(const TVBenchmarkReport& report) {
  auto* view = new QWidget;
  view->setObjectName("benchmarkAccessory");
  // The planned height fits one line of note and 13-point rows; a wrapped
  // note or a larger system font gets more room rather than clipped rows.
  view->setFixedWidth(kBenchmarkAccessoryWidth);
  view->setMinimumHeight(benchmarkAccessoryHeight(report.results.size()));
  auto* stack = new QVBoxLayout(view);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack->addWidget(noteBox());
  stack->addWidget(resultGrid(report));
  const auto recommendation = recommendationText(report);
  auto* line = new QLabel(text(recommendation.text));
  line->setObjectName("benchmarkRecommendation");
  line->setFont(ZYLStyle::font(12, recommendation.tone == BenchmarkTone::green ? QFont::DemiBold : QFont::Normal));
  paint(line, recommendation.tone);
  stack->addWidget(line);
  stack->addStretch(1);
  return view;
}

// QMessageBox has no accessory slot: the view goes into its grid between
// the texts and the buttons.
void addAccessory(QMessageBox& alert, QWidget* view) {
  auto* grid = qobject_cast<QGridLayout*>(alert.layout());
  auto* buttons = alert.findChild<QDialogButtonBox*>();
  if (!grid || !buttons) return;
  const int index = grid->indexOf(buttons);
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
  std::unique_ptr<QLayoutItem> item(grid->takeAt(index));  // the layout item only; the buttons stay
  grid->addWidget(view, row, 0, 1, grid->columnCount());
  grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}

}  // namespace

void HostWindowController::enterReceiverTest() {
  persistSettings(false);
  benchmarkingTV = true;
  setStreamingUI(true);
  stopButton->setEnabled(false);
}

void HostWindowController::leaveReceiverTest() {
  benchmarkingTV = false;
  setStreamingUI(false);
}

void HostWindowController::benchmarkTV() {
  // 1–4.
  if (streaming || benchmarkingTV) return;
  if (emulatorToggle->isChecked()) {
    showStatus("mac_status_benchmark_emulator");
    if (beep) beep();
    return;
  }
  const auto credentials = receiverCredentials();
  if (!credentials) return;
  const int source = sourcePopup->currentIndex();
  if (source < 0 || static_cast<std::size_t>(source) >= sourceItems.size()) {
    showStatus("mac_status_select_source");
    if (beep) beep();
    return;
  }

  // 5.
  enterReceiverTest();
  benchmarkButton->setEnabled(false);
  phaseLabel->setText("●  TESTING");
  paintYellow(phaseLabel);
  showStatus("mac_status_preparing_benchmark");

  // 6.
  const Weak weak{this, lifetime_};
  auto progress = [weak](int step, int total, const std::string& shown) {
    auto* self = weak.get();
    if (!self) return;
    self->phaseLabel->setText(text(benchmarkPhase(step, total)));
    paintYellow(self->phaseLabel);
    self->showMessage(shown);
  };
  auto completion = [weak](std::variant<TVBenchmarkReport, std::exception_ptr> result) {
    auto* self = weak.get();
    if (!self) return;
    self->leaveReceiverTest();
    if (const auto* error = std::get_if<std::exception_ptr>(&result)) return self->showFailure(*error);
    const auto& report = std::get<TVBenchmarkReport>(result);
    if (const auto recommended = report.recommendedProfile()) {
      self->showStatus("mac_status_tv_test_complete", {recommended->profile.name});
    } else {
      self->showStatus("mac_status_tv_test_no_verified");
    }
    self->showBenchmarkReport(report);
  };
  service->benchmarkTV(credentials->first, credentials->second, selectedProfile(), std::move(progress),
                       std::move(completion));
}

void HostWindowController::showBenchmarkReport(const TVBenchmarkReport& report) {
  QWidget* parent = window();
  auto alert = std::make_unique<QMessageBox>(QMessageBox::Information, text(benchmarkTitle(report)),
                                             text(benchmarkTitle(report)), QMessageBox::NoButton, parent);
  alert->setObjectName("benchmarkReport");
  alert->setInformativeText(text(benchmarkBody(report)));
  auto* retry = alert->addButton(text(Tr("mac_benchmark_retry")), QMessageBox::AcceptRole);
  alert->addButton(text(Tr("done")), QMessageBox::RejectRole);
  alert->setDefaultButton(retry);
  addAccessory(*alert, accessory(report));

  // On any answer the alert is gone; a retry starts afresh on a later turn,
  // with every check of the action.
  QObject::connect(alert.get(), &QMessageBox::buttonClicked,
                   [weak = Weak{this, lifetime_}, retry](QAbstractButton* clicked) {
                     auto* self = weak.get();
                     if (!self) return;
                     self->benchmarkAlert.clear();
                     if (clicked != retry) return;
                     platform::MainQueue::async([weak] {
                       if (auto* again = weak.get()) again->benchmarkTV();
                     });
                   });
  benchmarkAlert = alert.get();
  if (!parent) {
    alert->setWindowModality(Qt::ApplicationModal);
    alert->exec();
    return;
  }
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  alert.release()->open();  // the window owns it now
}

void HostWindowController::benchmarkStability() {
  // 1–3.
  if (streaming || benchmarkingTV || emulatorToggle->isChecked()) return;
  const auto credentials = receiverCredentials();
  if (!credentials) return;
  const int source = sourcePopup->currentIndex();
  if (source < 0 || static_cast<std::size_t>(source) >= sourceItems.size()) return;

  // 4.
  const auto profile = selectedProfile();
  enterReceiverTest();
  phaseLabel->setText(text(stabilityPhase(0)));
  paintYellow(phaseLabel);
  showStatus("mac_status_starting_stability");

  // 5. An early refusal completes before testStability returns: nothing
  // may follow the call.
  const Weak weak{this, lifetime_};
  auto progress = [weak](std::int64_t second, const EngineTelemetry& telemetry) {
    auto* self = weak.get();
    if (!self) return;
    self->phaseLabel->setText(text(stabilityPhase(second)));
    self->showMessage(stabilityProgress(second, telemetry));
  };
  auto completion = [weak](std::variant<StabilityTestReport, std::exception_ptr> result) {
    auto* self = weak.get();
    if (!self) return;
    self->activeProfile.reset();
    self->leaveReceiverTest();
    if (const auto* error = std::get_if<std::exception_ptr>(&result)) return self->showFailure(*error);
    const auto& report = std::get<StabilityTestReport>(result);
    self->showInfo(Tr("mac_stability_title"), stabilityReportText(report));
    self->showStatus("mac_status_stability_complete", {stabilityVerdictText(report)});
  };
  service->testStability(credentials->first, credentials->second, profile, kStabilitySeconds, std::move(progress),
                         std::move(completion));
}

}  // namespace zyl::host
