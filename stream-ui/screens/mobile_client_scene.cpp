/*
 * Wires one coordinator to one window and keeps them in step. Input goes from the screen to the
 * coordinator through weakly bound closures, and published snapshots come back through a
 * subscription that hops to the main queue. The constructor makes the coordinator first, then the
 * window and its root, and subscribes last, when there is a root to apply to; the destructor
 * starts by dropping that subscription. An application-wide event filter copies the window's key
 * presses to the keyboard source without consuming them.
 */
#include "stream-ui/screens/mobile_client_scene.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

#include "platform/main_queue.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/presentation/windows_sign_in_coordinator.hpp"
#include "stream-ui/screens/artwork_image.hpp"
#include "stream-ui/screens/mobile_root_view.hpp"

namespace zyl::ui {
namespace {

using Weak = std::weak_ptr<ZYLMobileCoordinator>;

// The sign-in keyboard's view of the coordinator, held weakly.
class SignInKeys final : public ZYLWindowsSignInCoordinator {
 public:
  explicit SignInKeys(Weak coordinator) : coordinator_(std::move(coordinator)) {}
  platform::MainTask<bool> windowsKeyboard(core::UUID session, std::string operation, std::optional<int> scan,
                                           bool shifted) override {
    return send(coordinator_, session, std::move(operation), scan, shifted);
  }

 private:
  // Static and given its parameters by value, so the coroutine frame owns all it needs: a
  // suspended call does not touch the SignInKeys object, which may be gone by the time it resumes.
  static platform::MainTask<bool> send(Weak weak, core::UUID session, std::string operation, std::optional<int> scan,
                                       bool shifted) {
    const auto coordinator = weak.lock();
    if (!coordinator) co_return false;
    std::optional<std::int64_t> code;
    if (scan) code = *scan;
    // The shared pointer stays in the coroutine frame, so the coordinator lives until this await
    // has finished.
    co_return co_await coordinator->windowsKeyboard(session, std::move(operation), code, shifted);
  }
  Weak coordinator_;
};

// Calls `operation` on the coordinator while it lives.
template <class... Args, class Operation>
std::function<void(Args...)> bound(const Weak& weak, Operation operation) {
  // The strong pointer lasts for one call, so a stored closure does not extend the coordinator's
  // life. Once the coordinator is gone, calls do nothing. Arguments are named variables here and
  // so reach the operation as lvalues, which means a by-value parameter is copied.
  return [weak, operation](Args... arguments) {
    if (const auto coordinator = weak.lock()) operation(*coordinator, arguments...);
  };
}

}  // namespace

ZYLMobileClientScene::Dependencies ZYLMobileClientScene::systemDependencies() {
  // Fields not set here keep their defaults, such as the player role, the shared keyboard source
  // and an empty makeRoot, which selects the phone and tablet root.
  Dependencies dependencies;
  dependencies.trustStore = core::ZYLTrustStore::create(ZYLMobileCoordinator::kIdentityNamespace);
  dependencies.scanner = ZYLMobileCoordinator::productScanner();
  return dependencies;
}

ZYLMobileRootActions ZYLMobileClientScene::actionsFor(const std::shared_ptr<ZYLMobileCoordinator>& coordinator) {
  const Weak weak = coordinator;
  using C = ZYLMobileCoordinator;
  using Device = const ZYLDevicePresentation&;
  using Trusted = const ZYLTrustedDevicePresentation&;
  using Notice = const ZYLConnectionNotice&;
  ZYLMobileRootActions a;
  a.refresh = bound<>(weak, [](C& c) { c.refresh(); });
  // No coordinator operation: device picks go through the screen's select.
  a.selectDevice = [](Device) {};
  a.launch = bound<Device, ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&>(
      weak, [](C& c, Device d, ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game) {
        c.launch(d, mode, game);
      });
  a.loadSteamGames = bound<Device>(weak, [](C& c, Device d) { c.loadSteamGames(d); });
  a.loadSteamArtwork = bound<Device, const ZYLSteamGamePresentation&>(
      weak, [](C& c, Device d, const ZYLSteamGamePresentation& game) { c.loadSteamArtwork(d, game); });
  // This device's screen and a video file are not offered from here.
  a.shareScreen = [] {};
  // Set to a function that does nothing, because calling an empty std::function would throw.
  a.playVideo = [](const std::string&) {};
  a.sendTouch = bound<core::ZYLRemoteTouchPhase, double, double>(
      weak, [](C& c, core::ZYLRemoteTouchPhase phase, double x, double y) { c.sendTouch(phase, x, y); });
  a.sendOnScreenInput = bound<std::uint8_t, std::uint8_t, std::uint16_t, std::int32_t, std::int32_t, std::uint8_t>(
      weak, [](C& c, std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t x, std::int32_t y,
               std::uint8_t player) { c.sendOnScreenInput(kind, action, code, x, y, player); });
  a.setOnScreenControlMode =
      bound<const std::string&>(weak, [](C& c, const std::string& mode) { c.setOnScreenControlMode(mode); });
  a.stop = bound<>(weak, [](C& c) { c.stop(); });
  a.pairDevice = bound<Device, const std::string&>(weak, [](C& c, Device d, const std::string& code) {
    c.pairDevice(d, code);
  });
  a.cancelPairing = bound<>(weak, [](C& c) { c.cancelPairing(); });
  a.applyStreamingSettings = bound<const ZYLStreamingSettingsDraft&>(
      weak, [](C& c, const ZYLStreamingSettingsDraft& s) { c.applyStreamingSettings(s); });
  a.revokeTrustedDevice = bound<Trusted>(weak, [](C& c, Trusted d) { c.revokeTrustedDevice(d); });
  a.setTrustedHostAutoJoin =
      bound<Trusted, bool>(weak, [](C& c, Trusted d, bool join) { c.setTrustedHostAutoJoin(d, join); });
  a.applyHostConfiguration = bound<const ZYLHostConfiguration&>(
      weak, [](C& c, const ZYLHostConfiguration& configuration) { c.applyHostConfiguration(configuration); });
  a.runHostBenchmark = bound<std::function<void(ZYLFramePacing)>>(
      weak, [](C& c, std::function<void(ZYLFramePacing)> done) { c.runHostBenchmark(std::move(done)); });
  a.recheckCodecs = bound<>(weak, [](C& c) { c.recheckDeviceCodecs(); });
  a.runDiagnostics = bound<>(weak, [](C& c) { c.runDiagnostics(); });
  a.acceptConnectionNotice = bound<Notice>(weak, [](C& c, Notice n) { c.acceptConnectionNotice(n); });
  a.rejectConnectionNotice = bound<Notice>(weak, [](C& c, Notice n) { c.rejectConnectionNotice(n); });
  a.roleChanged = bound<ZYLUIRole>(weak, [](C& c, ZYLUIRole role) { c.setRole(role); });
  a.setRequiresConnectionCode = bound<bool>(weak, [](C& c, bool required) { c.setRequiresConnectionCode(required); });
  a.approveCameraInvitation = bound<bool>(weak, [](C& c, bool remember) { c.approveCameraInvitation(remember); });
  a.rejectCameraInvitation = bound<>(weak, [](C& c) { c.rejectCameraInvitation(); });
  a.stopCameraSharing = bound<>(weak, [](C& c) { c.stopCameraSharing(); });
  a.revokeCameraDevice = bound<Trusted>(weak, [](C& c, Trusted d) { c.revokeCameraDevice(d); });
  return a;
}

ZYLMobileClientScene::ZYLMobileClientScene(Dependencies dependencies) : keyboard_(dependencies.keyboard) {
  auto environment = std::move(dependencies.environment);
  // Fetched cover art counts only when the image reader decodes it.
  if (!environment.artworkIsImage) environment.artworkIsImage = artworkIsImage;
  coordinator_ = ZYLMobileCoordinator::create(dependencies.initialRole, std::nullopt, std::move(dependencies.defaults),
                                              std::move(dependencies.trustStore), std::move(dependencies.scanner),
                                              std::move(environment));
  // SignInKeys turns the shared pointer into a weak one, so signIn_ does not keep the coordinator
  // alive.
  signIn_ = std::make_shared<SignInKeys>(coordinator_);

  window_ = new QWidget;
  window_->setObjectName("zyl.mobileClient");
  window_->setWindowTitle("ZYL Stream");
  // Closing the window hides it rather than deleting it, so show() can bring it back and the raw
  // root pointers stay valid until the destructor.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  std::function<void(const ZYLDashboardPresentation&)> apply;
  if (dependencies.makeRoot) {
    auto made = dependencies.makeRoot(coordinator_, window_);
    rootWidget_ = made.widget;
    apply = std::move(made.apply);
    fullScreen_ = true;
  } else {
    // The current snapshot is dereferenced here, so the coordinator must already hold one when it
    // is created.
    root_ = new ZYLMobileRootView(*coordinator_->presentation(), coordinator_->videoDisplay(),
                                  dependencies.initialRole, false, actionsFor(coordinator_), window_);
    rootWidget_ = root_;
    // A delivery already queued can run after the root is deleted; the QPointer makes it a no-op.
    const QPointer<ZYLMobileRootView> root(root_);
    apply = [root](const ZYLDashboardPresentation& presentation) {
      if (root) root->apply(presentation);
    };
  }
  layout->addWidget(rootWidget_);
  window_->resize(kInitialSize);
  setClientEnvironment(window_, ZYLClientEnvironment(kDefaultTextSize, false, ZYLSignInCoordinatorSlot(signIn_)));
  if (dependencies.desktopEnvironment) ZYLDesktopEnvironment::fromDesktop(window_);
  // Keys reach the focused widget, so the whole application is watched.
  qApp->installEventFilter(this);

  // Hopping to the main queue lets widgets be touched whatever thread published the snapshot. A
  // null snapshot is ignored.
  subscription_ = coordinator_->observePresentation(
      [](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
      [apply = std::move(apply)](const ZYLMobileCoordinator::Presentation::Snapshot& snapshot) {
        if (snapshot) apply(*snapshot);
      });
}

ZYLMobileClientScene::~ZYLMobileClientScene() {
  // Dropping the subscription comes first, before the window it feeds is deleted.
  subscription_ = {};
  // The keyboard source is not owned here and by default is shared, so it must be told that this
  // window's keys have ended.
  if (keyboard_) keyboard_->setConnected(false);
  delete window_.data();
}

void ZYLMobileClientScene::show() {
  if (fullScreen_) {
    // Without a window manager the full-screen state alone moves nothing.
    if (const auto* screen = QGuiApplication::primaryScreen()) window_->setGeometry(screen->geometry());
    window_->showFullScreen();
  } else {
    window_->show();
  }
  // Later calls just show the window again; the coordinator is started once per scene.
  if (started_) return;
  started_ = true;
  // After the window is on screen, so the first paint is not held up.
  const Weak weak = coordinator_;
  // If the coordinator is destroyed before this turn of the loop, the weak pointer is empty and
  // nothing starts.
  platform::MainQueue::async([weak] {
    if (const auto coordinator = weak.lock()) coordinator->start();
  });
}

// Watches without consuming: each path ends in the base filter, which returns false, so the event
// goes on to its receiver.
bool ZYLMobileClientScene::eventFilter(QObject* watched, QEvent* event) {
  if (!keyboard_ || !window_) return QObject::eventFilter(watched, event);
  const auto type = event->type();
  if (watched == window_ && (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate)) {
    keyboard_->setConnected(type == QEvent::WindowActivate);
  } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    // A key passed on to the parents comes by again: only its first
    // receiver, the focused widget of the window (or the window), counts.
    QWidget* first = QApplication::focusWidget();
    // With the focus nowhere or in another window, such as a dialog, the window itself is the sole
    // receiver that counts.
    if (!first || first->window() != window_) first = window_;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeats are dropped, so a held key gives one press until its release. Codes below 8 are
    // refused because the scan code is unsigned and the subtraction would wrap; code 38, for
    // example, is passed on as 30.
    if (watched == first && !key->isAutoRepeat() && key->nativeScanCode() >= 8) {
      keyboard_->key(key->nativeScanCode() - 8, type == QEvent::KeyPress);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zyl::ui
