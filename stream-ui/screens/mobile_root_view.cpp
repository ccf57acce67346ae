/*
 * Shows a header with the dashboard of the current role and keeps the dialogs in step with a
 * model. Published data enters through apply(), and the model reports its own changes through a
 * callback; both lead to sync(), which compares what the model wants presented with the dialogs
 * that exist and opens or closes the difference. Closings made here are quiet, while sheets the
 * user ends are reported back to the model. Dialogs are synced just while the view is visible, so
 * showEvent() runs sync() to catch up. The layout follows a size class worked out again on resize,
 * show and environment changes.
 */
#include "stream-ui/screens/mobile_root_view.hpp"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <utility>

#include "stream-ui/dashboards/host_dashboard.hpp"
#include "stream-ui/dashboards/player_dashboard.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/logo.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/role_selector.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/camera_consent_sheet.hpp"
#include "stream-ui/screens/host_benchmark_section.hpp"
#include "stream-ui/screens/host_configuration_sheet.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/root_sheets.hpp"
#include "stream-ui/screens/steam_library_view.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/streaming_session_inputs.hpp"
#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/screens/trusted_devices_button.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/settings_sheet.hpp"
#include "stream-ui/settings/trusted_devices_view.hpp"
#include "stream-ui/sheets/notice_alert.hpp"
#include "stream-ui/sheets/pairing_sheet.hpp"

namespace zyl::ui {
namespace {

// The kWide values and kSelectorWidth shape the one-row landscape header, the kNarrow values the
// stacked one; the settings button keeps its size in both.
constexpr int kWideSpacing = 12;
constexpr int kWideMark = 40;
constexpr int kSelectorWidth = 290;
constexpr int kWidePadding = 24;
constexpr int kWideMinimumHeight = 74;
constexpr int kNarrowRowSpacing = 9;
constexpr int kNarrowMark = 38;
constexpr int kNarrowPadding = 16;
constexpr int kSettingsFrame = 44;
constexpr qreal kSettingsSymbol = 28;

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The size class starts from the widget's size before any layout, so it is provisional;
// resizeEvent() and showEvent() work it out again.
ZYLMobileRootView::ZYLMobileRootView(ZYLDashboardPresentation presentation,
                                     std::shared_ptr<ZYLVideoDisplay> videoDisplay, ZYLUIRole initialRole,
                                     bool initialSettingsPresented, ZYLMobileRootActions actions, QWidget* parent)
    : QWidget(parent),
      model_(ZYLMobileRootModel::create(std::move(presentation), initialRole, initialSettingsPresented,
                                        std::move(actions))),
      videoDisplay_(std::move(videoDisplay)),
      sizeClass_(rootSizeClass(width(), height(), clientEnvironment(this).textSize)) {
  setObjectName("zyl.root");
  setPalette(settingsDarkPalette());
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  buildHeader();
  rule_ = new QWidget(this);
  rule_->setObjectName("zyl.root.rule");
  rule_->setFixedHeight(1);
  // A plain QWidget fills itself with its Window colour when this is on; without it the gold line
  // would not be drawn.
  rule_->setAutoFillBackground(true);
  QPalette gold = rule_->palette();
  gold.setColor(QPalette::Window, qtColor(ZYLDesign::gold));
  rule_->setPalette(gold);
  layout_->addWidget(header_);
  layout_->addWidget(rule_);
  const std::weak_ptr<ZYLMobileRootModel> weak = model_;
  trustedButton_ = new ZYLTrustedDevicesButton(
      [weak] {
        if (const auto model = weak.lock()) model->openTrustedDevices();
      },
      this);
  showDashboard();
  const QPointer<ZYLMobileRootView> guarded(this);
  // Set last, since sync() uses the header, the button and the dashboard.
  model_->setChanged([guarded] {
    if (guarded) guarded->sync();
  });
}

ZYLMobileRootView::~ZYLMobileRootView() {
  // The model is shared and may outlive the view, so its callback is cleared before anything is
  // torn down.
  model_->setChanged({});
  for (QDialog* dialog : {static_cast<QDialog*>(settingsSheet_.data()), static_cast<QDialog*>(hostSheet_.data()),
                          trustedSheet_.data(), pairingDialog_.data(), static_cast<QDialog*>(launchDialog_.data()),
                          static_cast<QDialog*>(sessionDialog_.data()), static_cast<QDialog*>(cameraSheet_.data()),
                          static_cast<QDialog*>(alert_.data())}) {
    if (dialog) {
      // Cuts the dialog's signals to this view, so that its end cannot call back into a view being
      // destroyed. Deleting here, rather than leaving children to the QWidget destructor, means
      // they go while the view's members still exist.
      QObject::disconnect(dialog, nullptr, this, nullptr);
      delete dialog;
    }
  }
}

ZYLSettingsSheet* ZYLMobileRootView::settingsSheet() const { return settingsSheet_; }
ZYLHostConfigurationSheet* ZYLMobileRootView::hostSettingsSheet() const { return hostSheet_; }
ZYLCameraConsentSheet* ZYLMobileRootView::cameraConsentSheet() const { return cameraSheet_; }
ZYLScreenSheet* ZYLMobileRootView::launchModeDialog() const { return launchDialog_; }
ZYLLaunchModeSheet* ZYLMobileRootView::launchModeSheet() const { return launchSheet_; }
ZYLScreenSheet* ZYLMobileRootView::sessionDialog() const { return sessionDialog_; }
ZYLStreamingSessionView* ZYLMobileRootView::sessionView() const { return sessionView_; }
QDialog* ZYLMobileRootView::trustedDevicesSheet() const { return trustedSheet_; }
ZYLTrustedDevicesView* ZYLMobileRootView::trustedDevicesView() const { return trustedView_; }
QDialog* ZYLMobileRootView::pairingDialog() const { return pairingDialog_; }
ZYLPairingSheet* ZYLMobileRootView::pairingSheet() const { return pairingSheet_; }
ZYLNoticeAlert* ZYLMobileRootView::noticeAlert() const { return alert_; }

// Creates the header's widgets once, without placing them: applyIdentity() fills in the texts and
// icon, and arrangeHeader() builds the layout, which it can then redo for another size class.
void ZYLMobileRootView::buildHeader() {
  header_ = new QWidget(this);
  header_->setObjectName("zyl.root.header");
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  mark_ = new ZYLLogoMark(header_);
  mark_->setObjectName("zyl.root.logo");
  identity_ = new QWidget(header_);
  identity_->setObjectName("zyl.root.identity");
  identity_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(identity_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  name_ = new QLabel(identity_);
  name_->setObjectName("zyl.root.deviceName");
  network_ = new QLabel(identity_);
  network_->setObjectName("zyl.root.network");
  for (auto* label : {name_, network_}) {
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Names come from the presentation; plain text shows any markup in them as typed.
    label->setTextFormat(Qt::PlainText);
    // Ignored width keeps a long name from setting a minimum width for the header.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(label);
  }
  QPalette text = name_->palette();
  text.setColor(QPalette::WindowText, Qt::white);
  name_->setPalette(text);
  text.setColor(QPalette::WindowText, qtColor(ZYLDesign::mist));
  network_->setPalette(text);
  // Both closures use the raw `this`, which holds because the selector is a descendant of this
  // view and is destroyed with it.
  selector_ = new ZYLRoleSelector({[this] { return model_->role(); }, [this](ZYLUIRole role) { model_->setRole(role); }},
                                  header_);
  selector_->setObjectName("zyl.root.roleSelector");
  auto* settings = new QToolButton(header_);
  settings->setObjectName("zyl.root.settings");
  settings->setAutoRaise(true);
  settings->setFixedSize(kSettingsFrame, kSettingsFrame);
  settings->setIconSize(QSize(kSettingsSymbol, kSettingsSymbol));
  settings->setStyleSheet("QToolButton { border: none; background: transparent; }");
  settings->setFocusPolicy(Qt::TabFocus);
  connect(settings, &QAbstractButton::clicked, this, [this] { model_->openSettings(); });
  settings_ = settings;
  applyIdentity();
  arrangeHeader();
}

// Runs on new data, on each sync and on environment changes, so it sets fonts as well as texts:
// the text size comes from the environment, and the settings button's accessible name and tooltip
// depend on the role.
void ZYLMobileRootView::applyIdentity() {
  const auto size = clientEnvironment(this).textSize;
  const auto& presentation = model_->presentation();
  name_->setFont(qtFont(ZYLDesign::font(22, ZYLFontWeight::bold, size)));
  network_->setFont(qtFont(ZYLDesign::font(12, ZYLFontWeight::regular, size)));
  name_->setText(qt(presentation.deviceName));
  network_->setText(qt(identityLine(presentation)));
  const QString settingsName = qt(settingsButtonName(model_->role()));
  settings_->setAccessibleName(settingsName);
  settings_->setToolTip(settingsName);
  static_cast<QToolButton*>(settings_)->setIcon(
      QIcon(QPixmap::fromImage(ZYLSymbolImage("gearshape", kSettingsSymbol, Qt::white, devicePixelRatioF()))));
}

void ZYLMobileRootView::arrangeHeader() {
  // A widget holds one layout at a time, and a new one is refused while the old is installed.
  // Deleting the layout leaves its widgets alive, ready to be added again; on the first run there
  // is none and delete does nothing.
  delete header_->layout();
  if (sizeClass_.landscape) {
    auto* row = new QHBoxLayout(header_);
    row->setSpacing(kWideSpacing);
    row->setContentsMargins(kWidePadding, 0, kWidePadding, 0);
    mark_->setFixedSize(kWideMark, kWideMark);
    // Sets both the minimum and the maximum width to 290; the other branch has to lift both.
    selector_->setFixedWidth(kSelectorWidth);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    row->addWidget(identity_, 1, Qt::AlignVCenter);
    row->addWidget(selector_, 0, Qt::AlignVCenter);
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    header_->setMinimumHeight(kWideMinimumHeight);
  } else {
    // A short viewport spends 8 above, 8 below and 8 between the rows, 24 in all; otherwise it is
    // 24, 24 and 16, 64 in all.
    const int vertical = sizeClass_.shortViewport ? 8 : 24;
    auto* column = new QVBoxLayout(header_);
    column->setSpacing(sizeClass_.shortViewport ? 8 : 16);
    column->setContentsMargins(kNarrowPadding, vertical, kNarrowPadding, vertical);
    auto* row = new QHBoxLayout;
    row->setSpacing(kNarrowRowSpacing);
    mark_->setFixedSize(kNarrowMark, kNarrowMark);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    row->addWidget(identity_, 1, Qt::AlignVCenter);
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    selector_->setMinimumWidth(0);
    selector_->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(selector_);
    header_->setMinimumHeight(0);
  }
}

void ZYLMobileRootView::applySizeClass() {
  const auto next = rootSizeClass(width(), height(), clientEnvironment(this).textSize);
  // Resizing sends many events; unless the class changes, the header and dashboards are left
  // alone.
  if (next == sizeClass_) return;
  sizeClass_ = next;
  arrangeHeader();
  if (player_) player_->apply(model_->presentation(), sizeClass_.landscape);
  if (host_) host_->apply(model_->presentation(), sizeClass_.landscape);
}

// Leaves exactly one dashboard alive, the one for the model's role, and returns early if it is
// already there. Switching builds a new dashboard from the current presentation instead of hiding
// the old one.
void ZYLMobileRootView::showDashboard() {
  const bool host = model_->role() == ZYLUIRole::host;
  if ((host && host_) || (!host && player_)) return;
  // The one trusted devices button moves to the new dashboard.
  trustedButton_->setParent(this);
  trustedButton_->hide();
  const auto& presentation = model_->presentation();
  const auto select = model_->wiring().selectDevice();
  const std::weak_ptr<ZYLMobileRootModel> weak = model_;
  const auto viewSession = [weak] {
    if (const auto model = weak.lock()) model->viewSession();
  };
  const auto& actions = model_->actions();
  QWidget* shown;
  if (host) {
    // The shared button is already back under this view; as a child of the old dashboard it would
    // be deleted with it.
    delete std::exchange(player_, nullptr);
    host_ = new ZYLHostDashboard(
        presentation, sizeClass_.landscape, actions.refresh, select, actions.shareScreen,
        [weak] {
          if (const auto model = weak.lock()) model->requestVideoImport();
        },
        actions.stop, trustedButton_, viewSession, this);
    shown = host_;
  } else {
    delete std::exchange(host_, nullptr);
    player_ = new ZYLPlayerDashboard(presentation, sizeClass_.landscape, actions.refresh, select, viewSession,
                                     trustedButton_, this);
    shown = player_;
  }
  // Changing a widget's parent hides it, so it has to be shown again in its new place.
  trustedButton_->show();
  layout_->addWidget(shown, 1);
}

// The model takes the data first, and the rest reads it back from there because the argument has
// been moved from. Sheets already open are refreshed in place; sync() at the end then opens or
// closes what the new state calls for.
void ZYLMobileRootView::apply(ZYLDashboardPresentation presentation) {
  model_->apply(std::move(presentation));
  applyIdentity();
  const auto& current = model_->presentation();
  if (player_) player_->apply(current, sizeClass_.landscape);
  if (host_) host_->apply(current, sizeClass_.landscape);
  if (settingsSheet_) settingsSheet_->apply(current);
  if (hostSheet_ && hostGeneral_) {
    hostGeneral_->apply(current);
    hostSheet_->apply({current.hostSettings, model_->actions().applyHostConfiguration,
                       current.capabilities.supportsScreenBroadcast, model_->actions().runHostBenchmark,
                       model_->hostConfigurationEditable(), *hostGeneral_, current.hostConfiguration});
  }
  if (trustedView_) {
    trustedView_->apply({model_->trustedDevicesForRole(), model_->actions().revokeTrustedDevice,
                         model_->autoJoinForRole(), model_->includesInternet()});
  }
  if (pairingSheet_) pairingSheet_->apply(current.pairingErrorMessage, current.pairingBusy);
  if (launchSheet_ && model_->launchDevice()) launchSheet_->apply(*model_->launchDevice(), current.steamGames);
  sync();
}

void ZYLMobileRootView::closeQuietly(QDialog* dialog) { closeSheetQuietly(dialog, this); }

void ZYLMobileRootView::sync() {
  // A dialog closed here reports nothing, but its closing may still come
  // back through the model: one pass at a time.
  if (syncing_) return;
  syncing_ = true;
  selector_->refresh();
  applyIdentity();
  showDashboard();
  // A hidden view updates its header and dashboard but leaves dialogs alone; showEvent() calls
  // sync() again once it is visible.
  if (isVisible()) {
    syncSettings();
    syncTrustedDevices();
    syncPairing();
    syncLaunch();
    syncSession();
    syncCamera();
    syncNotice();
  }
  syncing_ = false;
}

void ZYLMobileRootView::syncSettings() {
  if (!model_->settingsPresented()) {
    // std::exchange empties the member before the dialog closes, so code reached during the
    // closing finds no sheet.
    closeQuietly(std::exchange(settingsSheet_, nullptr));
    closeQuietly(std::exchange(hostSheet_, nullptr));
    hostGeneral_.reset();
    return;
  }
  // The content follows the role; a sheet of the other role goes quietly.
  const bool host = model_->role() == ZYLUIRole::host;
  if (host && settingsSheet_) closeQuietly(std::exchange(settingsSheet_, nullptr));
  // Example: with settings open as host, a switch to player closes hostSheet_ and drops
  // hostGeneral_ here, then opens the player's settings below, while the model still says settings
  // are presented.
  if (!host && hostSheet_) {
    closeQuietly(std::exchange(hostSheet_, nullptr));
    hostGeneral_.reset();
  }
  // A sheet that exists but is no longer visible counts as closed, and a new one is opened in its
  // place.
  if (host && !(hostSheet_ && hostSheet_->isVisible())) openHostSettings();
  if (!host && !(settingsSheet_ && settingsSheet_->isVisible())) openPlayerSettings();
}

void ZYLMobileRootView::openHostSettings() {
  const auto& actions = model_->actions();
  const auto& presentation = model_->presentation();
  // Built before the sheet, which takes it in its inputs, and kept so that apply() can update it
  // while the sheet is open.
  hostGeneral_.emplace(presentation, actions.runDiagnostics, actions.setRequiresConnectionCode);
  hostSheet_ = ZYLHostConfigurationSheet::present(
      this, {presentation.hostSettings, actions.applyHostConfiguration, presentation.capabilities.supportsScreenBroadcast,
             actions.runHostBenchmark, model_->hostConfigurationEditable(), *hostGeneral_,
             presentation.hostConfiguration});
  whenFinished(hostSheet_, this, model_, &ZYLMobileRootModel::settingsDismissed);
}

void ZYLMobileRootView::openPlayerSettings() {
  const auto& actions = model_->actions();
  ZYLSettingsRootInputs inputs{model_->presentation()};
  inputs.applyStreamingSettings = actions.applyStreamingSettings;
  inputs.recheckCodecs = actions.recheckCodecs;
  inputs.runDiagnostics = actions.runDiagnostics;
  inputs.setRequiresConnectionCode = actions.setRequiresConnectionCode;
  // An unset action leaves the inputs' own value in place instead of overwriting it with an empty
  // function.
  if (actions.stopCameraSharing) inputs.stopCameraSharing = actions.stopCameraSharing;
  if (actions.revokeCameraDevice) inputs.revokeCameraDevice = actions.revokeCameraDevice;
  inputs.playerConnection = ZYLBinding<bool>::constant(false);
  settingsSheet_ = ZYLSettingsSheet::present(this, std::move(inputs));
  settingsSheet_->setObjectName("zyl.root.settingsSheet");
  whenFinished(settingsSheet_, this, model_, &ZYLMobileRootModel::settingsDismissed);
}

void ZYLMobileRootView::syncTrustedDevices() {
  if (!model_->trustedDevicesPresented()) {
    closeQuietly(std::exchange(trustedSheet_, nullptr));
    return;
  }
  if (trustedSheet_ && trustedSheet_->isVisible()) return;
  auto* dialog = windowModalDialog(this);
  dialog->setObjectName("zyl.root.trustedDevicesSheet");
  auto* view = new ZYLTrustedDevicesView({model_->trustedDevicesForRole(), model_->actions().revokeTrustedDevice,
                                          model_->autoJoinForRole(), model_->includesInternet()});
  auto* cancel = new QPushButton(ZYLCopy::indonesian() ? "Batal" : "Cancel");
  cancel->setObjectName("zyl.root.trustedDevicesCancel");
  cancel->setFlat(true);
  cancel->setFont(qtFont(ZYLDesign::font(15, ZYLFontWeight::semibold, clientEnvironment(this).textSize)));
  cancel->setStyleSheet(QString("QPushButton { color: %1; border: none; padding: 0 8px; }")
                            .arg(qtColor(ZYLDesign::gold).name()));
  // Rejecting finishes the dialog just as closing its window does, so both ways reach
  // trustedDevicesDismissed() on the model.
  connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  auto* stack = new ZYLNavigationStack(view, {cancel}, dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack);
  dialog->resize(kTrustedDevicesSheetSize);
  whenFinished(dialog, this, model_, &ZYLMobileRootModel::trustedDevicesDismissed);
  trustedSheet_ = dialog;
  trustedView_ = view;
  // open() returns at once, so the remaining sync steps still run while the dialog is up.
  dialog->open();
}

void ZYLMobileRootView::syncPairing() {
  syncPairingSheet(this, pairingDialog_, pairingSheet_, model_, "zyl.root.pairingSheet", [](QDialog* dialog) {
    dialog->setFixedHeight(kPairingSheetHeight);
    dialog->resize(kPairingSheetWidth, kPairingSheetHeight);
  });
}

void ZYLMobileRootView::syncLaunch() {
  syncLaunchSheet(this, launchDialog_, launchSheet_, model_, "zyl.root.launchModeSheet");
}

// Gathers a full set of inputs from the model on each call, used both to create the session view
// and to update it, so the two cannot drift apart. The video display is shared, not taken from the
// presentation.
ZYLStreamingSessionInputs ZYLMobileRootView::sessionInputs() const {
  const auto& presentation = model_->presentation();
  const auto& settings = presentation.streamingSettings;
  ZYLStreamingSessionInputs inputs;
  inputs.deviceName = model_->selectedDeviceName();
  inputs.format = presentation.videoFormat;
  inputs.videoDisplay = videoDisplay_;
  inputs.stretchVideo = settings.stretchVideo;
  inputs.statistics = presentation.streamStatistics;
  inputs.performanceStatistics = settings.performanceOverlay;
  inputs.hideConnectionWarnings = settings.hideWarnings;
  inputs.pictureInPicture = settings.pictureInPicture;
  inputs.sendTouch = model_->actions().sendTouch;
  inputs.stop = model_->actions().stop;
  inputs.hostSettings = model_->sessionHostSettings();
  inputs.windowsSignInSession = presentation.windowsSignInSession;
  return inputs;
}

void ZYLMobileRootView::syncSession() {
  if (!model_->sessionPresented()) {
    closeQuietly(std::exchange(sessionDialog_, nullptr));
    return;
  }
  if (sessionDialog_ && sessionView_) {
    sessionView_->apply(sessionInputs());
    return;
  }
  auto* view = new ZYLStreamingSessionView(sessionInputs());
  sessionView_ = view;
  sessionDialog_ = ZYLScreenSheet::present(this, view);
  sessionDialog_->setObjectName("zyl.root.sessionSheet");
  whenFinished(sessionDialog_, this, model_, &ZYLMobileRootModel::sessionDismissed);
}

void ZYLMobileRootView::syncCamera() {
  const auto& invitation = model_->cameraInvitation();
  // Invitations are told apart by token. If the sheet shows one and the model now holds another,
  // the old sheet closes here and the new one opens further down in the same pass; with an
  // unchanged token the sheet stays as it is.
  if (cameraSheet_ && (!invitation || cameraSheet_->invitation().token != invitation->token)) {
    closeQuietly(std::exchange(cameraSheet_, nullptr));
  }
  if (!invitation || cameraSheet_) return;
  const std::weak_ptr<ZYLMobileRootModel> weak = model_;
  cameraSheet_ = ZYLCameraConsentSheet::present(
      this, *invitation,
      [weak](bool remember) {
        if (const auto model = weak.lock()) model->shareCamera(remember);
      },
      [weak] {
        if (const auto model = weak.lock()) model->denyCamera();
      });
  cameraSheet_->resize(cameraSheet_->width(), kCameraConsentSheetHeight);
}

void ZYLMobileRootView::syncNotice() { syncNoticeAlert(this, alert_, model_, "zyl.root.noticeAlert"); }

void ZYLMobileRootView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The gradient spans the whole widget, not just the exposed part, so partial repaints match what
  // is already on screen.
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

void ZYLMobileRootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applySizeClass();
}

void ZYLMobileRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored, and do not count as a new appearance.
  if (event->spontaneous()) return;
  applySizeClass();
  model_->shown();
  sync();
}

void ZYLMobileRootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Mirrors showEvent(): minimising the window does not tell the model that the view is hidden.
  if (!event->spontaneous()) model_->hidden();
}

bool ZYLMobileRootView::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    // The text size feeds both the fonts and the size class, so both are redone; the event then
    // goes on to QWidget.
    applyIdentity();
    applySizeClass();
  }
  return QWidget::event(event);
}

}  // namespace zyl::ui
