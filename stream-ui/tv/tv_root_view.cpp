/*
 * Shows a fixed-size canvas through a scaled graphics view and keeps the dialogs above it in step
 * with a shared model. A new presentation enters through apply(), which stores it in the model,
 * redraws the canvas and the open sheets, and ends in sync(). The model's changed handler and
 * showEvent() lead to sync() as well. There the model's state is compared with the dialog
 * pointers, and dialogs are opened or closed to match. A dialog that finishes reports back to the
 * model, which alone decides what should be open.
 */
#include "stream-ui/tv/tv_root_view.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/screens/launch_mode_sheet.hpp"
#include "stream-ui/screens/root_sheets.hpp"
#include "stream-ui/screens/screen_sheet.hpp"
#include "stream-ui/screens/steam_library_view.hpp"  // the launch sheet header's inline accessor needs it
#include "stream-ui/screens/streaming_session_view.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/settings_sheet.hpp"
#include "stream-ui/sheets/notice_alert.hpp"
#include "stream-ui/sheets/pairing_sheet.hpp"
#include "stream-ui/tv/impl/tv_canvas.hpp"

namespace zyl::ui {
namespace {

// The braces fill the result by position, so the order must follow the member order of
// ZYLStreamingSessionInputs. Swapping two members of one type would still compile.
ZYLStreamingSessionInputs sessionViewInputs(ZYLTVSessionInputs inputs) {
  return {std::move(inputs.deviceName),
          inputs.format,
          std::move(inputs.videoDisplay),
          inputs.stretchVideo,
          inputs.statistics,
          inputs.performanceStatistics,
          inputs.hideConnectionWarnings,
          inputs.pictureInPicture,
          std::move(inputs.sendTouch),
          std::move(inputs.stop),
          std::move(inputs.hostSettings),
          inputs.windowsSignInSession};
}

// Filled by position too. refresh, stop, cancelPairing, recheckCodecs and runDiagnostics share one
// type, as do the two notice callbacks, so a wrong order among them compiles and calls the wrong
// action.
ZYLTVRootActions actionsOf(std::function<void()> refresh,
                           std::function<void(ZYLTVRootView::Device, ZYLLaunchMode,
                                              const std::optional<ZYLSteamGamePresentation>&)>
                               launch,
                           std::function<void(ZYLTVRootView::Device)> loadSteamGames,
                           std::function<void(ZYLTVRootView::Device, const ZYLSteamGamePresentation&)> loadSteamArtwork,
                           std::function<void()> stop,
                           std::function<void(ZYLTVRootView::Device, const std::string&)> pairDevice,
                           std::function<void()> cancelPairing,
                           std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings,
                           std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice,
                           std::function<void()> recheckCodecs, std::function<void()> runDiagnostics,
                           std::function<void(ZYLTVRootView::Notice)> acceptConnectionNotice,
                           std::function<void(ZYLTVRootView::Notice)> rejectConnectionNotice,
                           std::function<void(bool)> setRequiresConnectionCode) {
  return {std::move(refresh),
          std::move(launch),
          std::move(loadSteamGames),
          std::move(loadSteamArtwork),
          std::move(stop),
          std::move(pairDevice),
          std::move(cancelPairing),
          std::move(applyStreamingSettings),
          std::move(revokeTrustedDevice),
          std::move(recheckCodecs),
          std::move(runDiagnostics),
          std::move(acceptConnectionNotice),
          std::move(rejectConnectionNotice),
          std::move(setRequiresConnectionCode)};
}

}  // namespace

ZYLTVRootView::ZYLTVRootView(
    ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay, std::function<void()> refresh,
    std::function<void(Device, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)> launch,
    std::function<void(Device)> loadSteamGames,
    std::function<void(Device, const ZYLSteamGamePresentation&)> loadSteamArtwork, std::function<void()> stop,
    std::function<void(Device, const std::string&)> pairDevice, std::function<void()> cancelPairing,
    std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings,
    std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice, std::function<void()> recheckCodecs,
    std::function<void()> runDiagnostics, std::function<void(Notice)> acceptConnectionNotice,
    std::function<void(Notice)> rejectConnectionNotice, std::function<void(bool)> setRequiresConnectionCode,
    QWidget* parent)
    : ZYLTVRootView(std::move(presentation), std::move(videoDisplay),
                    actionsOf(std::move(refresh), std::move(launch), std::move(loadSteamGames),
                              std::move(loadSteamArtwork), std::move(stop), std::move(pairDevice),
                              std::move(cancelPairing), std::move(applyStreamingSettings),
                              std::move(revokeTrustedDevice), std::move(recheckCodecs), std::move(runDiagnostics),
                              std::move(acceptConnectionNotice), std::move(rejectConnectionNotice),
                              std::move(setRequiresConnectionCode)),
                    parent) {}

// model_ comes first because the canvas takes its presentation, refresh action and device
// selection from it. The changed handler is set last, when canvas_ and proxy_ exist for sync() and
// its callers.
ZYLTVRootView::ZYLTVRootView(ZYLDashboardPresentation presentation, std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                             ZYLTVRootActions actions, QWidget* parent)
    : QGraphicsView(parent),
      model_(ZYLTVRootModel::create(std::move(presentation), std::move(videoDisplay), std::move(actions))) {
  setObjectName("zyl.tv.root");
  setPalette(settingsDarkPalette());
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignCenter);
  setBackgroundBrush(qtColor(ZYLDesign::panel));
  setFocusPolicy(Qt::StrongFocus);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

  auto* scene = new QGraphicsScene(this);
  // With an explicit rectangle the scene keeps the stage's size; left unset, it would grow with
  // its items and shift the centre.
  scene->setSceneRect(0, 0, kTVStageWidth, kTVStageHeight);
  scene->setBackgroundBrush(Qt::NoBrush);
  setScene(scene);

  const std::weak_ptr<ZYLTVRootModel> weak = model_;
  canvas_ = new ZYLTVCanvas(
      model_->presentation(),
      [weak] {
        if (const auto model = weak.lock()) model->openSettings();
      },
      model_->actions().refresh, model_->wiring().selectDevice());
  // The canvas lays itself out in stage units at this one size; only the view's transform adapts
  // it to the display.
  canvas_->setFixedSize(static_cast<int>(kTVStageWidth), static_cast<int>(kTVStageHeight));
  // The canvas has no parent because addWidget() embeds a top-level widget. The scene owns the
  // proxy and the proxy the canvas, so both raw pointers last as long as the scene.
  proxy_ = scene->addWidget(canvas_);
  proxy_->setPos(0, 0);
  relayEnvironment();
  fitStage();

  // The model is shared and may outlive the view, so its handler checks a guarded pointer first.
  const QPointer<ZYLTVRootView> guarded(this);
  model_->setChanged([guarded] {
    if (guarded) guarded->sync();
  });
}

ZYLTVRootView::~ZYLTVRootView() {
  // Removed first: the guarded pointer is still set while this body runs, so a model change caused
  // by deleting a dialog would otherwise call sync() from inside the destructor.
  model_->setChanged({});
  // The dialogs go here, while model_ and the other members still exist. A QPointer is null when
  // its dialog was not opened or is already deleted.
  for (QDialog* dialog : {static_cast<QDialog*>(settingsSheet_.data()), pairingDialog_.data(),
                          static_cast<QDialog*>(launchDialog_.data()), static_cast<QDialog*>(sessionDialog_.data()),
                          static_cast<QDialog*>(alert_.data())}) {
    if (dialog) {
      QObject::disconnect(dialog, nullptr, this, nullptr);
      delete dialog;
    }
  }
}

ZYLSettingsSheet* ZYLTVRootView::settingsSheet() const { return settingsSheet_; }
QDialog* ZYLTVRootView::pairingDialog() const { return pairingDialog_; }
ZYLPairingSheet* ZYLTVRootView::pairingSheet() const { return pairingSheet_; }
ZYLScreenSheet* ZYLTVRootView::launchDialog() const { return launchDialog_; }
ZYLLaunchModeSheet* ZYLTVRootView::launchSheet() const { return launchSheet_; }
ZYLScreenSheet* ZYLTVRootView::sessionDialog() const { return sessionDialog_; }
ZYLStreamingSessionView* ZYLTVRootView::sessionView() const { return sessionView_; }
ZYLNoticeAlert* ZYLTVRootView::noticeAlert() const { return alert_; }

// Takes one scale for both axes. A 2560 × 1600 viewport, for example, gives 2560 / 1920 = 4/3, so
// the stage covers 2560 × 1440 and bands of 80 remain above and below.
void ZYLTVRootView::fitStage() {
  const QSize area = viewport()->size();
  fit_ = tvStageFit(area.width(), area.height());
  // A scale of nothing shows only the panel colour (and keeps the
  // transform invertible).
  proxy_->setVisible(fit_.scale > 0);
  // setTransform() replaces the previous transform, so repeated fits do not multiply.
  if (fit_.scale > 0) setTransform(QTransform::fromScale(fit_.scale, fit_.scale));
  centerOn(kTVStageWidth / 2, kTVStageHeight / 2);
}

void ZYLTVRootView::relayEnvironment() {
  // The canvas sits in the scene, outside this view's parent chain.
  setClientEnvironment(canvas_, clientEnvironment(this));
}

// The argument is moved into the model, so everything after it reads the model's copy. Sheets
// already open are updated here; sync() comes last and builds new ones from the same state.
void ZYLTVRootView::apply(ZYLDashboardPresentation presentation) {
  model_->apply(std::move(presentation));
  const auto& current = model_->presentation();
  canvas_->apply(current);
  if (settingsSheet_) settingsSheet_->apply(current);
  if (pairingSheet_) pairingSheet_->apply(current.pairingErrorMessage, current.pairingBusy);
  if (launchSheet_ && model_->launchDevice()) launchSheet_->apply(*model_->launchDevice(), current.steamGames);
  if (sessionView_) sessionView_->apply(sessionViewInputs(model_->sessionInputs()));
  sync();
}

void ZYLTVRootView::closeQuietly(QDialog* dialog) { closeSheetQuietly(dialog, this); }

// Nothing opens while the view is hidden; showEvent() calls again and catches up. A nested call is
// dropped, not queued, but the steps still ahead in the outer pass read the model afresh.
void ZYLTVRootView::sync() {
  // A dialog closed here reports nothing, but its closing may still come
  // back through the model: one pass at a time.
  if (syncing_ || !isVisible()) return;
  syncing_ = true;
  syncSettings();
  syncPairing();
  syncLaunch();
  syncSession();
  syncNotice();
  syncing_ = false;
}

// Three cases: not presented closes the sheet, presented and open leaves it alone (apply() updates
// it), presented and absent builds it. syncSession() follows the same pattern.
void ZYLTVRootView::syncSettings() {
  if (!model_->settingsPresented()) {
    // The pointer is emptied before the dialog closes, so code run by the closing already finds no
    // sheet. With none open this passes null.
    closeQuietly(std::exchange(settingsSheet_, nullptr));
    return;
  }
  if (settingsSheet_) return;
  const auto& actions = model_->actions();
  // No auto-join and no player connection: the full layout; the camera
  // actions keep their defaults.
  ZYLSettingsRootInputs inputs{model_->presentation()};
  inputs.applyStreamingSettings = actions.applyStreamingSettings;
  // Copied only when set, so an empty callback leaves the default in inputs; the other actions are
  // assigned even when empty.
  if (actions.revokeTrustedDevice) inputs.revokeTrustedDevice = actions.revokeTrustedDevice;
  inputs.recheckCodecs = actions.recheckCodecs;
  inputs.runDiagnostics = actions.runDiagnostics;
  inputs.setRequiresConnectionCode = actions.setRequiresConnectionCode;
  settingsSheet_ = ZYLSettingsSheet::present(this, std::move(inputs));
  settingsSheet_->setObjectName("zyl.tv.settingsSheet");
  // Passes the sheet's end on to the model, so that a sheet closed by the user is no longer wanted
  // at the next sync().
  whenFinished(settingsSheet_, this, model_, &ZYLTVRootModel::settingsDismissed);
}

void ZYLTVRootView::syncPairing() {
  syncPairingSheet(this, pairingDialog_, pairingSheet_, model_, "zyl.tv.pairingSheet",
                   [](QDialog* dialog) { dialog->resize(kPairingSheetSize); });
}

void ZYLTVRootView::syncLaunch() { syncLaunchSheet(this, launchDialog_, launchSheet_, model_, "zyl.tv.launchSheet"); }

void ZYLTVRootView::syncSession() {
  if (!model_->sessionPresented()) {
    // sessionView_ needs no reset: a QPointer becomes null when its view is destroyed.
    closeQuietly(std::exchange(sessionDialog_, nullptr));
    return;
  }
  if (sessionDialog_) return;
  auto* view = new ZYLStreamingSessionView(sessionViewInputs(model_->sessionInputs()));
  // The stream fills the television; the view is not scaled with the stage.
  sessionDialog_ = ZYLScreenSheet::present(this, view, window()->size());
  sessionDialog_->setObjectName("zyl.tv.sessionSheet");
  // Kept beside the dialog because apply() updates the view inside it, not the dialog.
  sessionView_ = view;
  whenFinished(sessionDialog_, this, model_, &ZYLTVRootModel::sessionDismissed);
}

void ZYLTVRootView::syncNotice() { syncNoticeAlert(this, alert_, model_, "zyl.tv.noticeAlert"); }

void ZYLTVRootView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fitStage();
}

void ZYLTVRootView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  // Spontaneous events come from the window system, such as a window restored after being
  // minimised. They are skipped here and in hideEvent(), so the model hears only of shows and
  // hides made by the program.
  if (event->spontaneous()) return;
  relayEnvironment();
  fitStage();
  // Focus is needed at two levels: the view must have it in its window to receive keys, and the
  // proxy in the scene for forwarded keys to reach the canvas.
  setFocus(Qt::OtherFocusReason);
  proxy_->setFocus(Qt::OtherFocusReason);
  // The view already counts as visible here, so sync() can open whatever the model asked for while
  // it was hidden.
  model_->shown();
  sync();
}

void ZYLTVRootView::hideEvent(QHideEvent* event) {
  QGraphicsView::hideEvent(event);
  if (!event->spontaneous()) model_->hidden();
}

// Keys go to the stage only: the view itself never scrolls.
void ZYLTVRootView::keyPressEvent(QKeyEvent* event) {
  // Sent straight to the scene, past QGraphicsView's own handler, which would scroll on arrow keys
  // the scene leaves unused. An event that stays ignored goes on to the parent widget.
  if (scene()) QCoreApplication::sendEvent(scene(), event);
  if (!event->isAccepted()) event->ignore();
}

void ZYLTVRootView::keyReleaseEvent(QKeyEvent* event) {
  if (scene()) QCoreApplication::sendEvent(scene(), event);
  if (!event->isAccepted()) event->ignore();
}

bool ZYLTVRootView::event(QEvent* event) {
  // The change event reaches the view but not the embedded canvas, so it is passed on by hand.
  if (event->type() == clientEnvironmentChangedEvent()) relayEnvironment();
  return QGraphicsView::event(event);
}

}  // namespace zyl::ui
