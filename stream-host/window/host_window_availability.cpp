// Which controls can be used, idle or streaming, the labels that summarise
// the settings, and the passive receiver arm that follows the chosen source.
// The decisions are the toolkit-free rules'; this file applies them.
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include "platform/capture/capture_features.hpp"
#include "platform/text.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/control_availability.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Greys a single entry and leaves it in the list, so the index-based rules keep their numbering. A
// popup whose model is not a QStandardItemModel (the QComboBox default), or an index outside the
// rows, is skipped quietly.
void setItemEnabled(QComboBox* popup, int index, bool enabled) {
  auto* model = qobject_cast<QStandardItemModel*>(popup->model());
  if (!model || index < 0 || index >= model->rowCount()) return;
  if (auto* item = model->item(index)) item->setEnabled(enabled);
}

// Works on a copy of the label's own palette, so the roles other than the text colour stay as they
// were. The tone name is kept beside it as a dynamic property.
void paint(QLabel* label, const char* tone, const QColor& colour) {
  label->setProperty("zylTone", tone);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// The cases follow the order of the applicationProfile entries in fixedMenuEntries: 1 is Steam Big
// Picture, 2 is Steam Game. Index 0 and the -1 of an empty popup both give desktop.
MacApplicationProfile applicationProfileAt(int index) {
  switch (index) {
    case 1: return MacApplicationProfile::steamBigPicture;
    case 2: return MacApplicationProfile::steamGame;
    default: return MacApplicationProfile::desktop;
  }
}

// QComboBox reports -1 when nothing is selected, and a placeholder entry can sit at index 0 while
// the list behind it is empty. Both fail here: within(-1, 3) and within(0, 0) are false, within(2,
// 3) is true.
bool within(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

}  // namespace

// Switches the window between idle and streaming. The member flag is stored first because
// updatePrimaryActionAvailability and updateVideoControls, called further down, read it and not
// the argument. The widget states are collected into a ControlState, availability() decides, and
// the answers are written back to the controls.
void HostWindowController::setStreamingUI(bool on) {
  // 1–3.
  streaming = on;
  if (on) {
    phaseLabel->setText(text(Tr("mac_phase_connecting")));
    paint(phaseLabel, "accent", ZYLStyle::accent());
  } else {
    phaseLabel->setText(text(Tr("mac_phase_ready")));
    // The shade is chosen from the theme at the time of the call, the brighter one for a dark
    // window.
    paint(phaseLabel, "green", ZYLStyle::isDark(*phaseLabel) ? QColor(48, 209, 88) : QColor(40, 167, 69));
  }
  castButton->setText(text(Tr(on ? "mac_stop_streaming" : "mac_start_streaming")));
  const QColor tint = on ? QColor(Qt::white) : ZYLStyle::accentInk();
  const auto image = ZYLSymbolImage(on ? "stop.fill" : "play.fill", 16, castButton->devicePixelRatioF());
  // A symbol that cannot be drawn leaves the previous icon in place.
  if (!image.isNull()) castButton->setIcon(QIcon(QPixmap::fromImage(tinted(image, tint))));
  castButton->setProperty("zylBezel", on ? "red" : "accent");

  // 4–5.
  const auto settings = MacApplicationSettings::load(applicationProfileAt(applicationProfilePopup->currentIndex()),
                                                     platform::UserDefaults::standard());
  // Only the fields these controls depend on are filled. Codec, HDR, chroma and scaling keep their
  // defaults, so the video answers in this result must not be applied; updateVideoControls builds
  // its own state for those.
  ControlState state;
  state.streaming = on;
  state.emulator = emulatorToggle->isChecked();
  state.benchmarking = benchmarkingTV;
  state.sourceMode = sourceModePopup->currentIndex();
  state.audioMode = audioModePopup->currentIndex();
  state.sourceCount = sourceItems.size();
  state.microphoneCount = microphones.size();
  state.outputCount = audioOutputs.size();
  state.application = settings;
  const auto a = availability(state);
  // While streaming, the button is the stop button and the rules decide it directly. Its tooltip
  // is cleared, since it may still hold the reason that blocked a start. The idle case goes to
  // updatePrimaryActionAvailability, which returns at once while streaming, so the branches cannot
  // be merged into that call.
  if (on) {
    castButton->setEnabled(a.castWhileStreaming);
    castButton->setToolTip({});
  } else {
    updatePrimaryActionAvailability();
  }
  stopButton->setEnabled(a.stop);
  // The element type is spelled out because the controls are of different classes and share only
  // QWidget as a base.
  for (QWidget* control : std::initializer_list<QWidget*>{
           sourceModePopup, refreshSourceButton, audioModePopup, audioLocationPopup, audioLayoutPopup, inputToggle,
           gamepadProfilePopup, mouseModePopup, touchControlPopup, emulatorToggle, discoverButton,
           encoderProbeButton, networkTestButton, speakerTestButton, applicationProfilePopup,
           applicationChooseButton, applicationFinishPopup}) {
    control->setEnabled(a.idleControls);
  }
  // A search under way keeps its button until it ends.
  if (discoveringReceivers) discoverButton->setEnabled(false);
  sourcePopup->setEnabled(a.sourcePopup);
  microphonePopup->setEnabled(a.microphonePopup);
  for (auto* field : {regionXField.get(), regionYField.get(), regionWidthField.get(), regionHeightField.get()}) {
    field->setEnabled(a.regionFields);
  }
  audioPopup->setEnabled(a.audioPopup);
  cursorToggle->setEnabled(a.cursorToggle);
  for (auto* control : std::initializer_list<QWidget*>{destinationPicker, benchmarkButton, stabilityButton}) {
    control->setEnabled(a.destinationControls);
  }
  recoveryTestButton->setEnabled(a.recoveryTest);
  audioAnalysisButton->setEnabled(a.audioAnalysis);
  applicationClearButton->setEnabled(a.applicationClear);
  applicationTimeoutField->setEnabled(a.applicationTimeout);
  // The view enables its cells with itself and dims them and its notice.
  codeField->setEnabled(a.codeField);

  // 6.
  updateVideoControls();
}

// Reads the streaming flag from the member, so it can also run by itself after a setting changes.
// Changing one popup can alter what another may offer, which is why all the indexes are gathered
// before anything is enabled or disabled.
void HostWindowController::updateVideoControls() {
  ControlState state;
  state.streaming = streaming;
  state.emulator = emulatorToggle->isChecked();
  state.sourceMode = sourceModePopup->currentIndex();
  state.codec = codecPopup->currentIndex();
  state.displayConfiguration = displayConfigurationPopup->currentIndex();
  state.hdr = hdrToggle->isChecked();
  state.chromaSampling = chromaSamplingPopup->currentIndex();
  state.scalingProcessor = scalingProcessorPopup->currentIndex();
  state.colorRange = colorRangePopup->currentIndex();
  state.hdrCaptureAvailable = platform::kHDRCaptureAvailable;
  const auto a = availability(state);

  codecPopup->setEnabled(a.codecPopup);
  encoderModePopup->setEnabled(a.encoderModePopup);
  displayConfigurationPopup->setEnabled(a.displayConfigurationPopup);
  displayRefreshPopup->setEnabled(a.matchingAllowed);
  restoreDisplayToggle->setEnabled(a.matchingAllowed);
  // The tunings need a further question, what the encoder supports for the chosen codec and mode,
  // so only the editable flag is passed on here.
  updateEncoderTuningAvailability(a.tuningEditable);
  scalingPopup->setEnabled(a.scaling);
  scalingProcessorPopup->setEnabled(a.scaling);
  for (auto* control : std::initializer_list<QWidget*>{chromaSamplingPopup, colorRangePopup, videoFECField,
                                                       videoFECStepper}) {
    control->setEnabled(a.chromaColourFEC);
  }
  // Index 1 is 4:4:4 in the chroma menu, full range in the colour menu and HEVC in the codec menu,
  // as fixedMenuEntries lists them. Reordering those entries would grey the wrong ones.
  setItemEnabled(chromaSamplingPopup, 1, a.chroma444Item);
  setItemEnabled(colorRangePopup, 1, a.fullRangeItem);
  hdrToggle->setEnabled(a.hdrToggle);
  setItemEnabled(codecPopup, 1, a.hevcItem);
}

std::set<StreamEncoderTuning> HostWindowController::supportedTunings(StreamVideoCodec codec,
                                                                    StreamEncoderMode mode) {
  // Only hevc probes HEVC; everything else asks H.264.
  if (codec != StreamVideoCodec::hevc) codec = StreamVideoCodec::h264;
  // The key is made after the codec has been folded, so requests for automatic and H.264 share one
  // entry per mode.
  const auto key = std::make_pair(codec, mode);
  // The codec layer's answer holds for the whole process: its encoders are
  // software and cannot change while it runs. Main thread only.
  static std::map<std::pair<StreamVideoCodec, StreamEncoderMode>, std::set<StreamEncoderTuning>> processCache;
  // Answers from an injected tunings_ function stay in this controller's own cache and never reach
  // the map shared by the process.
  auto& cache = tunings_ ? tuningCache_ : processCache;
  if (const auto cached = cache.find(key); cached != cache.end()) return cached->second;
  auto supported = tunings_ ? tunings_(codec, mode) : HardwareVideoEncoder::supportedTunings(codec, mode);
  // An empty set is stored as well, so a combination without support is not asked about again.
  return cache.emplace(key, std::move(supported)).first->second;
}

// For the automatic codec a tuning has to work with both encoders, since either may be used: if
// H.264 supports A and B and HEVC supports B and C, only B remains. A fixed codec uses its own set
// unchanged.
void HostWindowController::updateEncoderTuningAvailability(bool editable) {
  const auto codec = codecAt(codecPopup->currentIndex());
  const auto mode = encoderModeAt(encoderModePopup->currentIndex());
  std::set<StreamEncoderTuning> supported;
  if (codec == StreamVideoCodec::automatic) {
    const auto h264 = supportedTunings(StreamVideoCodec::h264, mode);
    for (const auto tuning : supportedTunings(StreamVideoCodec::hevc, mode)) {
      if (h264.contains(tuning)) supported.insert(tuning);
    }
  } else {
    supported = supportedTunings(codec, mode);
  }
  const auto state = tuningState(supported, encoderTuningPopup->currentIndex(), editable);
  for (int i = 0; i < static_cast<int>(state.items.size()); ++i) {
    setItemEnabled(encoderTuningPopup, i, state.items[static_cast<std::size_t>(i)]);
  }
  // The selection moves only when the rules name a replacement; otherwise the current choice
  // stands.
  if (state.select) encoderTuningPopup->setCurrentIndex(*state.select);
  encoderTuningPopup->setEnabled(state.popup);
}

// Decides the start button from the destination and the source. It leaves the button alone while
// streaming, because it then stops the session and a change in either list must not disable it.
void HostWindowController::updatePrimaryActionAvailability() {
  if (streaming) return;
  const auto data = destinationPicker->currentData();
  // The "no device" entry from updateDestinationMenu carries no data, so its type does not match
  // and the destination counts as not local. The type is tested before the value is read.
  const bool local = data.metaType() == QMetaType::fromType<ZYLHostDestination>() &&
                     data.value<ZYLHostDestination>().localAccess;
  const int source = sourcePopup->currentIndex();
  // castEnabled and castBlockedReason get the same three inputs, so the button and its tooltip
  // describe the same situation.
  castButton->setEnabled(castEnabled(local, source, sourceItems.size()));
  // A disabled button says why: the same words its action would show.
  const auto reason = castBlockedReason(local, source, sourceItems.size());
  castButton->setToolTip(reason ? text(*reason) : QString());
}

// The popup index is compared with the enum's number, so StreamSourceMode has to follow the menu
// order, in which region is entry 3. The fields are locked during a stream even in region mode.
void HostWindowController::updateSourceControls() {
  const bool region = sourceModePopup->currentIndex() == static_cast<int>(StreamSourceMode::region);
  for (auto* field : {regionXField.get(), regionYField.get(), regionWidthField.get(), regionHeightField.get()}) {
    field->setEnabled(region && !streaming);
  }
}

// Without a valid source the title stays empty as an optional, and qualityText words that case.
// Both labels come from one result and so describe the same profile.
void HostWindowController::updateQualityDescription() {
  std::optional<std::string> title;
  if (within(sourcePopup->currentIndex(), sourceItems.size())) {
    title = sourceItems[static_cast<std::size_t>(sourcePopup->currentIndex())].title;
  }
  const auto shown = qualityText(activeProfile, title);
  qualityLabel->setText(text(shown.quality));
  advancedQualityLabel->setText(text(shown.advanced));
}

// In emulator mode no local address is looked up and routeText gets an empty optional. Otherwise
// the destination address is trimmed first, so stray spaces do not spoil the lookup.
void HostWindowController::updateRouteDescription() {
  const bool emulator = emulatorToggle->isChecked();
  // One connect() of a UDP socket: nothing is sent and nothing waits.
  const auto local = emulator ? std::nullopt : localIPv4Address(platform::trimWhitespace(destinationAddress));
  hostRouteLabel->setText(text(routeText(emulator, local)));
}

void HostWindowController::updateVolumeDescription() {
  volumeLabel->setText(text(volumeText(volumeSlider->value())));
}

// Does nothing before the engine has started, during a stream or during a benchmark. With a valid
// source the settings are persisted and the service is then armed with the selected profile and
// connection mode; with none, the passive arm is cleared and the receiver disarmed if idle.
void HostWindowController::armReceiverSelection() {
  if (!hostEngineStarted || streaming || benchmarkingTV) return;
  if (within(sourcePopup->currentIndex(), sourceItems.size())) {
    persistSettings(false);
    service->armForReceiver("", selectedProfile(),
                            emulatorToggle->isChecked() ? ReceiverConnectionMode::adbEmulator
                                                        : ReceiverConnectionMode::physicalTV);
    return;
  }
  service->clearPassiveArm();
  service->disarmReceiverIfIdle();
}

}  // namespace zyl::host
