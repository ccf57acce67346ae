/*
 * Runs a settings dialog whose controls edit a private copy of the configuration and hand it to
 * the owner only when applied. pageModel() describes the whole page from inputs_ and copy_, and
 * the page is rebuilt when the copy changes, when the owner sends new inputs or when the general
 * settings report a change. The benchmark card is a real widget held through a weak pointer, so it
 * is refreshed separately by drawBenchmark(). Callbacks check a QPointer to the sheet, because
 * owner code may delete it while they run.
 */
#include "stream-ui/screens/host_configuration_sheet.hpp"

#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/host_benchmark_section.hpp"
#include "stream-ui/screens/rules/host_configuration_check.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

using namespace settings;

constexpr double kCancelTextSize = 16;

// The empty string after the switch covers a value that matches none of the listed codecs.
std::string codecLabel(const ZYLVideoCodec& codec) {
  switch (codec.value()) {
    case ZYLVideoCodec::automatic: return ZYLCopy::text("Auto", "Otomatis");
    case ZYLVideoCodec::h264: return "H.264";
    case ZYLVideoCodec::hevc: return "HEVC";
    case ZYLVideoCodec::av1: return "AV1";
  }
  return {};
}

}  // namespace

// copy_ is made from inputs_.configuration, not from the parameter, which has been moved from by
// then. This relies on inputs_ being declared before copy_ in the class.
ZYLHostConfigurationSheet::ZYLHostConfigurationSheet(ZYLHostConfigurationSheetInputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)), copy_(inputs_.configuration) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The builder captures the bare sheet pointer, so the page must not outlive the sheet's members;
  // the destructor sees to that.
  page_ = new ZYLSettingsPageView([this] { return pageModel(); });
  auto* cancel = new QToolButton;
  cancel->setAutoRaise(true);
  cancel->setFocusPolicy(Qt::TabFocus);
  cancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
  cancel->setMinimumHeight(ZYLNavigationStack::kBarHeight);
  cancel_ = cancel;
  // Cancel only closes: the copy goes with the sheet.
  connect(cancel_, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });
  stack_ = new ZYLNavigationStack(page_, {cancel_}, this);
  stack_->setPalette(settingsDarkPalette());
  layout->addWidget(stack_);
  // Needs cancel_, whose text, font and colour it sets.
  applyTexts();
  observeGeneral();

  QPointer<ZYLHostConfigurationSheet> guarded(this);
  copy_.setChanged([guarded] {
    if (guarded) guarded->page_->rebuild();
  });
  resize(kSize);
}

// The callback is detached first so that nothing asks for a rebuild during teardown. Left to the
// base class, the stack would be deleted only after inputs_ and copy_ were gone, while its page's
// builder still refers to them.
ZYLHostConfigurationSheet::~ZYLHostConfigurationSheet() {
  copy_.setChanged({});
  // The pages go first: their builders read the sheet.
  delete stack_;
}

ZYLHostConfigurationSheet* ZYLHostConfigurationSheet::present(QWidget* parent, ZYLHostConfigurationSheetInputs inputs) {
  auto* sheet = new ZYLHostConfigurationSheet(std::move(inputs), parent != nullptr ? parent->window() : nullptr);
  sheet->open();
  return sheet;
}

// The incoming configuration is overwritten with the one held since creation before the inputs are
// replaced, and copy_ is not touched, so edits in progress survive. The general settings may be a
// different object now, hence the new subscription before the redraw.
void ZYLHostConfigurationSheet::apply(ZYLHostConfigurationSheetInputs inputs) {
  inputs.configuration = inputs_.configuration;
  inputs_ = std::move(inputs);
  observeGeneral();
  redraw();
}

// The subscription is kept in a member and replaced each time this is called, so the sheet follows
// the general settings it currently holds.
void ZYLHostConfigurationSheet::observeGeneral() {
  QPointer<ZYLHostConfigurationSheet> guarded(this);
  // A language chosen on a general page reaches this page and the bar.
  redrawOnGeneral_ = inputs_.generalSettings.observe([guarded] {
    if (!guarded) return;
    guarded->redraw();
    guarded->applyTexts();
  });
}

void ZYLHostConfigurationSheet::redraw() { page_->rebuild(); }

// benchmark_ is null until the page has run the factory, and again once the section is destroyed;
// in both cases there is nothing to draw.
void ZYLHostConfigurationSheet::drawBenchmark() {
  if (!benchmark_) return;
  const auto gates = hostConfigurationGates(copy_.current(), inputs_.editable, inputs_.benchmarkEnabled);
  benchmark_->setState(inputs_.initial.response(), gates.benchmarkEnabled);
}

// The window title and the Cancel button lie outside the page model, so a rebuild does not reach
// them and they are set here instead.
void ZYLHostConfigurationSheet::applyTexts() {
  const QString title = QString::fromStdString(ZYLCopy::text("Host Settings", "Pengaturan Host"));
  setWindowTitle(title);
  const QString cancel = QString::fromStdString(ZYLCopy::text("Cancel", "Batal"));
  cancel_->setText(cancel);
  cancel_->setAccessibleName(cancel);
  cancel_->setFont(qtFont(ZYLDesign::font(kCancelTextSize, ZYLFontWeight::medium)));
  QPalette gold = cancel_->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    gold.setColor(group, QPalette::ButtonText, qtColor(ZYLDesign::gold));
  }
  cancel_->setPalette(gold);
}

// Describes the page afresh on each rebuild, with texts in the current language and the gates
// worked out from the copy and inputs as they are now. The controls hold getters and setters on
// copy_, not values of their own.
ZYLSettingsPageModel ZYLHostConfigurationSheet::pageModel() {
  const auto gates = hostConfigurationGates(copy_.current(), inputs_.editable, inputs_.benchmarkEnabled);
  // Each control writes its own field of the copy and nothing else.
  const auto field = [this](auto write) {
    // Starts from the current copy at the moment of the change, not from the one seen when the
    // page was built. Picking HEVC, for example, copies the current configuration, changes codec
    // alone and sets the result, so an audio route chosen just before is kept.
    return [this, write](auto value) {
      ZYLHostConfiguration next = copy_.current();
      write(next, value);
      copy_.set(next);
    };
  };

  // Three codecs are offered here, and codecAvailable() is consulted for each value; AV1 has a
  // label but is not in the list.
  Picker codec = Picker::of<ZYLVideoCodec>(
      ZYLCopy::text("Video codec", "Codec video"), gates.codecNote,
      {ZYLVideoCodec::automatic, ZYLVideoCodec::h264, ZYLVideoCodec::hevc}, codecLabel,
      {[this] { return copy_.current().codec; },
       field([](ZYLHostConfiguration& next, ZYLVideoCodec value) { next.codec = value; })},
      [](const ZYLVideoCodec& value) { return ZYLHostConfiguration::codecAvailable(value); });
  codec.id = "codec";
  // Only the picker is gated in this section, as the resolution row just shows a value. The output
  // section below has nothing but controls and is gated as a whole.
  codec.enabled = gates.controlsEnabled;
  Section video{"video", "Video",
                {RowLabel{"resolution", ZYLCopy::text("Resolution", "Resolusi"), inputs_.initial.resolution(),
                          "display"},
                 Divider{"divider/codec"}, std::move(codec)}};

  Picker audio = Picker::of<ZYLHostAudioRoute>(
      ZYLCopy::text("Audio route", "Rute audio"), std::nullopt,
      {ZYLHostAudioRoute::device, ZYLHostAudioRoute::microphone, ZYLHostAudioRoute::mixed, ZYLHostAudioRoute::muted},
      [](const ZYLHostAudioRoute& route) { return ZYLCopy::hostAudioRoute(route); },
      {[this] { return copy_.current().audio; },
       field([](ZYLHostConfiguration& next, ZYLHostAudioRoute value) { next.audio = value; })});
  audio.id = "audio";
  Picker response = Picker::of<ZYLFramePacing>(
      ZYLCopy::text("Response mode", "Mode respons"), std::nullopt,
      {ZYLFramePacing::lowestLatency, ZYLFramePacing::balanced, ZYLFramePacing::capped, ZYLFramePacing::smoothest},
      [](const ZYLFramePacing& pacing) { return ZYLCopy::framePacing(pacing); },
      {[this] { return copy_.current().response; },
       field([](ZYLHostConfiguration& next, ZYLFramePacing value) { next.response = value; })});
  response.id = "response";
  Section output{"output", "Output", {std::move(audio), Divider{"divider/response"}, std::move(response)}};
  output.enabled = gates.controlsEnabled;

  QPointer<ZYLHostConfigurationSheet> guarded(this);
  Custom benchmark{"benchmark", widgetFactory([guarded]() -> QWidget* {
                     if (!guarded) return nullptr;
                     auto* section = new ZYLHostBenchmarkSection([guarded] {
                       if (!guarded) return;
                       // A copy: the owner may hand in new inputs while it runs.
                       const auto run = guarded->inputs_.runBenchmark;
                       // The benchmark gets a completion from the working copy, which takes a
                       // frame pacing, so its result goes to the copy and not straight to the
                       // owner.
                       if (run) run(guarded->copy_.benchmarkCompletion());
                     });
                     guarded->benchmark_ = section;
                     guarded->drawBenchmark();
                     return section;
                   })};
  // Refreshes a section that already exists from an earlier build; a new one is drawn by the
  // factory above when it is made.
  drawBenchmark();

  PrimaryButton apply{"apply", ZYLCopy::text("Apply Host settings", "Terapkan pengaturan Host"), "checkmark",
                      gates.applyEnabled, [guarded] {
                        if (!guarded) return;
                        // Copies: applying may publish, and closing deletes the sheet later.
                        const auto configuration = guarded->copy_.current();
                        // The action is copied because the owner may replace inputs_ through
                        // apply() or delete the sheet during the call. An empty action is skipped
                        // and the sheet still closes.
                        const auto owner = guarded->inputs_.apply;
                        if (owner) owner(configuration);
                        // Checked again after the owner's code has run, since the sheet may be
                        // gone by now.
                        if (guarded) guarded->done(QDialog::Accepted);
                      }};

  return {ZYLCopy::text("Host Settings", "Pengaturan Host"),
          {std::move(video), std::move(output), std::move(benchmark), std::move(apply),
           inputs_.generalSettings.body()}};
}

// Defined here because turning the QPointer into a plain pointer needs the full section type,
// which the header only declares. The result is null while no section exists.
ZYLHostBenchmarkSection* ZYLHostConfigurationSheet::benchmark() const { return benchmark_; }

}  // namespace zyl::ui
