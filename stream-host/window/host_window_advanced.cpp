// The advanced settings window: its sidebar, its eight pages built from
// the controller's controls, the selection of a page and the ways in.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/main_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/window/codec_matrix_view.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/advanced_settings_pages.hpp"
#include "stream-host/window/settings_sidebar.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/window_placement.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QString trText(std::string_view key) { return text(Tr(key)); }

// What the encoder page names as its backend: the codec layer's own.
constexpr const char* kEncoderBackend = "FFmpeg libavcodec";

void setColour(QWidget* view, const QColor& colour) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::WindowText, colour);
  view->setPalette(palette);
}

// The label colour, faded: for subtitles and the small region letters.
QColor tertiary(const QWidget& view) {
  QColor colour = view.palette().color(QPalette::WindowText);
  colour.setAlphaF(0.55);
  return colour;
}

QFont monospaced(qreal size, int weight) {
  auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(ZYLStyle::layoutPixels(size));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// A symbol image in the accent colour; empty for an unknown name.
QLabel* symbolView(std::string_view symbol, qreal size) {
  auto* icon = new QLabel;
  const auto image = ZYLSymbolImage(symbol, size, icon->devicePixelRatioF());
  if (!image.isNull()) icon->setPixmap(QPixmap::fromImage(tinted(image, ZYLStyle::accent())));
  icon->setFixedSize(static_cast<int>(size), static_cast<int>(size));
  return icon;
}

QWidget* rowStack(std::initializer_list<QWidget*> views, int spacing = 8) {
  auto* stack = new QWidget;
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (auto* view : views) layout->addWidget(view, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return stack;
}

QLabel* noteLabel(const char* literal) {
  auto* label = new QLabel(literal);
  label->setWordWrap(true);
  label->setFont(ZYLStyle::font(13, QFont::Normal));
  setColour(label, ZYLStyle::secondary(*label));
  return label;
}

QLabel* smallLabel(const char* literal) {
  auto* label = new QLabel(literal);
  label->setFont(monospaced(10, QFont::Medium));
  setColour(label, tertiary(*label));
  return label;
}

}  // namespace

QWidget* HostWindowController::section(std::string titleKey, std::string_view symbol,
                                       std::optional<std::string> subtitleKey, int labelWidth,
                                       std::vector<SettingsRow> rows) {
  auto* card = new ZYLCardView;
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(17, 15, 17, 16);
  outer->setSpacing(14);

  auto* header = new QVBoxLayout;
  header->setSpacing(3);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(symbolView(symbol, 14), 0, Qt::AlignVCenter);
  auto* title = localizedField(std::move(titleKey), false);
  title->setFont(ZYLStyle::font(16, QFont::DemiBold));
  titleRow->addWidget(title, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  header->addLayout(titleRow);
  if (subtitleKey) {
    auto* subtitle = localizedField(std::move(*subtitleKey), true);
    subtitle->setFont(ZYLStyle::font(13, QFont::Normal));
    setColour(subtitle, tertiary(*subtitle));
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(subtitle);
  }
  outer->addLayout(header);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(12);
  grid->setHorizontalSpacing(14);
  grid->setColumnMinimumWidth(0, labelWidth);
  grid->setColumnStretch(1, 1);
  int line = 0;
  for (auto& row : rows) {
    if (row.labelKey.empty()) {
      grid->addWidget(row.view, line++, 0, 1, 2);
      continue;
    }
    auto* label = localizedField(std::move(row.labelKey), false);
    label->setFont(ZYLStyle::font(13, QFont::DemiBold));
    setColour(label, ZYLStyle::secondary(*label));
    label->setMinimumWidth(labelWidth);  // a longer label widens the column rather than being cut
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(row.view, line++, 1);
  }
  outer->addLayout(grid);
  return card;
}

QWidget* HostWindowController::settingsPage(std::string titleKey, std::string_view symbol,
                                            std::vector<QWidget*> cards) {
  auto* page = new ZYLBackgroundView;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);

  auto* icon = symbolView(symbol, 20);
  icon->setAccessibleName(trText(titleKey));
  languageBindings.push_back([view = QPointer(icon), titleKey] {
    if (view) view->setAccessibleName(trText(titleKey));
  });
  auto* title = localizedField(titleKey, false);
  title->setFont(ZYLStyle::font(23, QFont::DemiBold));

  auto* document = new ZYLFlippedView;
  auto* stack = new QVBoxLayout(document);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(20);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(icon, 0, Qt::AlignVCenter);
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  stack->addLayout(header);
  for (auto* card : cards) stack->addWidget(card);
  stack->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  document->setAutoFillBackground(false);
  scroll->setWidget(document);
  pageLayout->addWidget(scroll);
  return page;
}

QWidget* HostWindowController::settingsNote(std::string titleKey, std::string bodyKey, std::string_view symbol) {
  auto* card = new ZYLCardView;
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(17, 15, 17, 16);
  outer->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(symbolView(symbol, 14), 0, Qt::AlignVCenter);
  auto* title = localizedField(std::move(titleKey), false);
  title->setFont(ZYLStyle::font(16, QFont::DemiBold));
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  outer->addLayout(header);
  auto* body = localizedField(std::move(bodyKey), true);
  body->setFont(ZYLStyle::font(13, QFont::Normal));
  setColour(body, ZYLStyle::secondary(*body));
  body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  outer->addWidget(body);
  return card;
}

void HostWindowController::buildAdvancedSettingsWindow() {
  // 1. The window.
  auto* window = new QMainWindow;
  window->resize(kAdvancedWindowSize.width, kAdvancedWindowSize.height);
  window->setMinimumSize(kMainWindowMinimum.width, kMainWindowMinimum.height);
  window->setWindowTitle(trText("mac_advanced_window_title"));
  advancedWindowController.reset(window);

  // 2. The content view; the resize rule lowers its least width.
  auto* content = new ZYLBackgroundView;
  content->setMinimumWidth(kAdvancedWindowSize.width);
  content->setMinimumHeight(488);
  advancedMinimumWidthConstraint = LayoutConstraint{content, LayoutConstraint::Kind::minimumWidth};
  window->setCentralWidget(content);

  // 3–4. Sidebar, container and content host.
  std::vector<SettingsSidebarItem> items;
  for (const int page : kAdvancedSidebarOrder) {
    const auto& entry = kAdvancedPages[static_cast<std::size_t>(page)];
    items.push_back({Tr(entry.titleKey), std::string(entry.symbol)});
  }
  auto* sidebar = new ZYLSettingsSidebar(std::move(items));
  sidebar->onSelection = [self = QPointer(this)](int row) {
    if (!self) return;
    if (const auto page = advancedPageOfRow(row)) self->selectAdvancedPage(*page);
  };
  advancedSidebar = sidebar;
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(sidebar);
  auto* container = new QWidget;
  auto* containerLayout = new QVBoxLayout(container);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  auto* host = new QWidget;
  // One page at a time fills the host; the others stay its hidden children.
  auto* pages = new QStackedLayout(host);
  pages->setContentsMargins(0, 0, 0, 0);
  containerLayout->addWidget(host);
  layout->addWidget(container, 1);
  advancedContentHost = host;
  advancedSidebarWidthConstraint = LayoutConstraint{sidebar, LayoutConstraint::Kind::width};
  advancedSidebarWidthConstraint->setConstant(kAdvancedSidebarWidth);

  // 5. Volume.
  volumeSlider->setMinimumWidth(220);
  volumeLabel->setFixedWidth(48);

  // 6–7. The pages, in page order.
  const auto page = [&](int number, std::vector<QWidget*> cards) {
    const auto& entry = kAdvancedPages[static_cast<std::size_t>(number)];
    auto* view = settingsPage(std::string(entry.titleKey), entry.symbol, std::move(cards));
    pages->addWidget(view);
    advancedPages.emplace_back(view);
  };

  page(0, {section("mac_page_audio", "speaker.wave.2.fill", "mac_audio_subtitle", 94,
                   {{"mac_mode", audioModePopup},
                    {"mac_system", audioPopup},
                    {"mac_layout", audioLayoutPopup},
                    {"mac_location", audioLocationPopup},
                    {"mac_microphone", microphonePopup},
                    {"mac_volume", rowStack({volumeSlider, volumeLabel})},
                    {"mac_output", muteToggle}})});

  auto* region = new QWidget;
  auto* regionLayout = new QHBoxLayout(region);
  regionLayout->setContentsMargins(0, 0, 0, 0);
  regionLayout->setSpacing(5);
  for (const auto& [letter, field] : {std::pair<const char*, QLineEdit*>{"X", regionXField},
                                      {"Y", regionYField},
                                      {"W", regionWidthField},
                                      {"H", regionHeightField}}) {
    regionLayout->addWidget(smallLabel(letter), 0, Qt::AlignVCenter);
    regionLayout->addWidget(field, 0, Qt::AlignVCenter);
  }
  regionLayout->addStretch(1);
  advancedQualityLabel->setFont(monospaced(11, QFont::Normal));
  setColour(advancedQualityLabel, ZYLStyle::secondary(*advancedQualityLabel));
  page(1, {section("mac_page_video", "rectangle.on.rectangle.angled", "mac_video_subtitle", 175,
                   {{"mac_codec", rowStack({codecPopup, encoderModePopup})},
                    {"", makeCodecMatrixView(nullptr)},
                    {"mac_scaling", scalingPopup},
                    {"mac_scaling_processor", scalingProcessorPopup},
                    {"mac_chroma_sampling", chromaSamplingPopup},
                    {"mac_color_range", colorRangePopup},
                    {"mac_hdr10", hdrToggle},
                    {"mac_display_configuration", displayConfigurationPopup},
                    {"mac_display_refresh", displayRefreshPopup},
                    {"mac_display_restore", restoreDisplayToggle},
                    {"mac_area", region},
                    {"mac_cursor", cursorToggle}})});

  auto* capabilities = localizedField("mac_gamepad_capabilities", false);
  page(2, {section("mac_page_input", "gamecontroller.fill", "mac_input_subtitle", 94,
                   {{"mac_screen_audio", rowStack({capturePermissionLabel, captureSettingsButton})},
                    {"mac_microphone", rowStack({microphonePermissionLabel, microphoneSettingsButton})},
                    {"mac_accessibility", rowStack({inputPermissionLabel, inputSettingsButton})},
                    {"mac_backend", noteLabel("ZYL Virtual HID")},
                    {"mac_profile", gamepadProfilePopup},
                    {"mac_capacity", noteLabel("Player 1–4")},
                    {"mac_capability", capabilities},
                    {"mac_status", rowStack({gamepadStatusLabel, gamepadTestButton, gamepadResetButton})},
                    {"mac_controls", inputToggle},
                    {"mac_mouse", mouseModePopup},
                    {"mac_touchscreen", touchControlPopup}})});

  auto* percent = new QLabel("%");
  percent->setFont(monospaced(10, QFont::Medium));
  setColour(percent, tertiary(*percent));
  page(3, {section("mac_page_network", "network", "mac_network_subtitle", 94,
                   {{"mac_target", emulatorToggle},
                    {"mac_route", hostRouteLabel},
                    {"mac_video_fec", rowStack({videoFECField, videoFECStepper, percent}, 6)}}),
           settingsNote("mac_secure_transport", "mac_secure_transport_body", "lock.shield.fill")});

  auto* openDiagnostics = new QPushButton;
  bindTitle(openDiagnostics, "mac_open_diagnostics");
  wire(openDiagnostics, "showDiagnostics", &HostWindowController::showDiagnostics);
  page(4, {section("mac_page_encoder", "cpu", "mac_encoder_subtitle", 94,
                   {{"mac_backend", noteLabel(kEncoderBackend)},
                    {"mac_encoder_tuning", encoderTuningPopup},
                    {"mac_profile", advancedQualityLabel},
                    {"mac_telemetry", telemetryLabel},
                    {"mac_testing", rowStack({openDiagnostics})}})});

  auto* seconds = localizedField("mac_seconds_range", false);
  page(5, {section("mac_page_applications", "square.grid.2x2.fill", "mac_applications_subtitle", 94,
                   {{"mac_profile", applicationProfilePopup},
                    // Not a catalog key: shown as it stands.
                    {"Steam", applicationSteamStatusLabel},
                    {"mac_preparation",
                     rowStack({applicationHelperLabel, applicationChooseButton, applicationClearButton})},
                    {"mac_when_finished", applicationFinishPopup},
                    {"mac_exit_timeout", rowStack({applicationTimeoutField, seconds})},
                    {"mac_session", applicationSessionLabel}}),
           settingsNote("mac_adaptation", "mac_adaptation_body", "info.circle.fill")});

  auto* trusted = new QPushButton("Trusted devices");
  wire(trusted, "showTrustedDevices", &HostWindowController::showTrustedDevices);
  desktopStatusLabel->setFont(ZYLStyle::font(13, QFont::Normal));
  setColour(desktopStatusLabel, ZYLStyle::secondary(*desktopStatusLabel));
  desktopStopButton->setEnabled(false);
  page(6, {section("mac_device_access", "lock.shield", "mac_device_access_body", 94,
                   {{"device_trust_devices", rowStack({trusted})},
                    {"mac_session", rowStack({desktopStatusLabel, desktopStopButton})}})});

  streamEnginePopup->clear();
  streamEnginePopup->addItems({"ZYL Native Engine (Default)", "ZYL Smart Engine"});
  streamEnginePopup->setCurrentIndex(
      selectedStreamEngine(platform::UserDefaults::standard()) == ZYLStreamEngine::smart ? 1 : 0);
  wire(streamEnginePopup, "streamEngineChanged", &HostWindowController::streamEngineChanged);
  internetEnginePopup->clear();
  internetEnginePopup->addItem("ZYL Smart Engine (Default)");
  internetEnginePopup->setEnabled(false);
  nativeEncryptionPopup->clear();
  nativeEncryptionPopup->addItems({trText("local_media_unencrypted"), trText("local_media_encrypted")});
  nativeEncryptionPopup->setCurrentIndex(
      platform::UserDefaults::standard().string("localMediaEncryption") == "encrypted" ? 1 : 0);
  wire(nativeEncryptionPopup, "streamEngineChanged", &HostWindowController::streamEngineChanged);
  page(7, {section("stream_engine_title", "bolt.horizontal.circle", "stream_engine_new_sessions", 94,
                   {{"stream_engine_local", streamEnginePopup},
                    {"stream_engine_internet", internetEnginePopup},
                    {"local_media_encryption", nativeEncryptionPopup}})});

  // 8. Delegate, first page, size and place.
  window->installEventFilter(this);
  selectAdvancedPage(0);
  window->resize(kAdvancedWindowSize.width, kAdvancedWindowSize.height);
  center(*window);
  advancedSidebarWidthConstraint->setConstant(kAdvancedSidebarWidth);
}

void HostWindowController::streamEngineChanged() {
  if (draftChanged) draftChanged();
}

void HostWindowController::selectAdvancedPage(int page) {
  if (page < 0 || static_cast<std::size_t>(page) >= advancedPages.size() || !advancedContentHost) return;
  auto* view = advancedPages[static_cast<std::size_t>(page)].data();
  auto* pages = qobject_cast<QStackedLayout*>(advancedContentHost->layout());
  if (!view || !pages) return;
  selectedAdvancedPage = page;
  pages->setCurrentWidget(view);
  auto* sidebar = dynamic_cast<ZYLSettingsSidebar*>(advancedSidebar.data());
  const auto row = advancedRowOfPage(page);
  if (sidebar && row && static_cast<std::size_t>(*row) < sidebar->items().size()) sidebar->select(*row);
}

void HostWindowController::selectAdvancedSettingsPage(QObject* sender) {
  if (!sender) return;
  bool ok = false;
  const int page = sender->property("tag").toInt(&ok);
  if (ok) selectAdvancedPage(page);
}

void HostWindowController::showAdvancedSettings(int page) {
  prepareSharedSettings();
  selectAdvancedPage(page);
  if (openSharedSettings) {
    openSharedSettings();
    return;
  }
  auto* window = advancedWindowController.get();
  if (!window) return;
  const bool wasVisible = window->isVisible();
  window->show();
  if (!wasVisible) {
    later([](HostWindowController& self) {
      auto* shown = self.advancedWindowController.get();
      if (!shown) return;
      shown->resize(kAdvancedWindowSize.width, kAdvancedWindowSize.height);
      center(*shown);
    });
  }
  window->raise();
  window->activateWindow();
}

void HostWindowController::showHostVideoOptions() {
  if (internetMode) {
    if (openInternetOptions) openInternetOptions();
    return;
  }
  showAdvancedSettings(1);
}

void HostWindowController::showHostRegionOptions() {
  showAdvancedSettings(1);
  if (advancedWindowController) regionXField->setFocus(Qt::OtherFocusReason);
}

void HostWindowController::showGamepadSettings() { showAdvancedSettings(2); }

void HostWindowController::showAudioSettings() { showAdvancedSettings(0); }

}  // namespace zyl::host
