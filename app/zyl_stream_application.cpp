#include "app/zyl_stream_application.hpp"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/activation_socket.hpp"
#include "app/command_line.hpp"
#include "app/diagnostics_modes.hpp"
#include "app/host_status_mirror.hpp"
#include "app/instance_entry.hpp"
#include "app/quit_signals.hpp"
#include "app/tv_client_root.hpp"
#include "app/version.hpp"
#include "app/x_display.hpp"
#include "platform/application_support.hpp"
#include "platform/crypto_lifetime.hpp"
#include "stream-core/device-media/device_codec_encode_probe.hpp"
#include "stream-player/shell/system_quit_sources.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/update/desktop_updater.hpp"
#include "stream-player/update/update_locations.hpp"
#include "stream-ui/screens/mobile_client_scene.hpp"
#include "stream-ui/view/qt_main_queue.hpp"

namespace zyl::app {
namespace {

// Qt paints large fills on its global thread pool. A pool thread that ends
// when idle is started again on the next such paint, and a new Qt thread
// needs a descriptor for its event loop: out of descriptors that ends the
// process. So the pool's two threads start now and stay.
void keepPaintThreads() {
  constexpr int kThreads = 2;
  auto* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(kThreads);
  pool->setExpiryTimeout(-1);
  const auto started = std::make_shared<std::latch>(kThreads);
  for (int i = 0; i < kThreads; ++i) pool->start([started] { started->arrive_and_wait(); });
}

// The X display it was just told about, whatever else is set, without the
// shared-memory images: their segments come as a descriptor in the X
// server's reply, and one that cannot be received (the process out of
// descriptors) leaves the connection, and the main thread with it, waiting
// for good, deaf to every quit.
void useTheXDisplay() {
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("QT_XCB_NO_MITSHM", "1", 1);
}

// Runs the application with the lock held; the process ends here.
[[noreturn]] void runApplication(int argc, char** argv, bool review, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& folder) {
  useTheXDisplay();
  QApplication application(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  // The workspace decides when to quit; its windows only hide.
  QApplication::setQuitOnLastWindowClosed(false);
  keepPaintThreads();
  const ui::QtMainQueue mainQueue;

  // Before anything is shown: a quit asked for from then on is the
  // workspace's. A signal or a system shutdown cannot wait for a person.
  const auto request = [](player::QuitSource source) {
    if (ZYLStreamApplication::workspace) ZYLStreamApplication::workspace->requestTermination(source);
  };
  const QuitSignals quitSignals([request] { request(player::QuitSource::shutdown); });
  const player::SystemQuitSources systemQuits(request);
  auto dependencies = player::UnifiedWorkspace::systemDependencies(arguments);
  dependencies.bundleIdentifier = std::string(applicationIdentifier());
  dependencies.applicationDelegate = [] { return ZYLStreamApplication::workspace.get(); };
  dependencies.makeUpdater = [](bool reviewMode) {
    return player::DesktopUpdater::create(reviewMode, kVersion, player::UpdateLocations::ofThisInstallation());
  };
  ZYLStreamApplication::workspace = player::UnifiedWorkspace::create(review, std::move(dependencies));
  int status = 0;
  {
    const auto mirror = mirrorHostStatus(*ZYLStreamApplication::workspace->host);
    const ActivationListener activation(folder, [] {
      if (ZYLStreamApplication::workspace) ZYLStreamApplication::workspace->activateFromOtherInstance();
    });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                     [](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive) ZYLStreamApplication::workspace->applicationDidBecomeActive();
                     });
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, &application, [] { ZYLStreamApplication::workspace->startFrontend(); });
    status = QApplication::exec();
  }
  // The roles are down. A codec check still running in the background is
  // not waited for: its inventory file is written whole or not at all.
  std::fflush(nullptr);
  std::_Exit(status);
}

// The phone and tablet client alone, in one window, or its television
// form full screen; closing it quits.
[[noreturn]] void runMobileClient(int argc, char** argv, bool television, const std::filesystem::path& folder) {
  useTheXDisplay();
  QApplication application(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  keepPaintThreads();
  const ui::QtMainQueue mainQueue;
  const QuitSignals quitSignals([] { QApplication::quit(); });
  // Kept to the end: the coordinator's services stop with the process.
  auto dependencies = ui::ZYLMobileClientScene::systemDependencies();
  if (television) dependencies.makeRoot = makeTVClientRoot;
  static auto* scene = new ui::ZYLMobileClientScene(std::move(dependencies));
  scene->show();
  // A later start of either form raises this one.
  const ActivationListener activation(
      folder,
      [] {
        QWidget* window = scene->window();
        if (!window) return;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
      },
      ::getuid(), kClientActivationSocketName);
  const int status = QApplication::exec();
  std::fflush(nullptr);
  std::_Exit(status);
}

// What another user could have placed keeps the application from ever
// starting: said, not swallowed.
int refuseToStart(const std::string& reason) {
  std::cerr << "zyl-stream: not starting: " << reason << "\n" << std::flush;
  return 1;
}

// The status to end with when the lock `name` in `folder` is not this
// process's: 0 for another instance's, 1 with a message for a folder or
// lock file that is not this user's alone.
std::optional<int> lockInstance(const std::filesystem::path& folder, int& ownerFD, std::string_view name) {
  const auto checked = openInstanceFolder(folder);
  if (!checked) return refuseToStart(checked.reason);
  const auto lock = takeInstanceLock(checked.fd.get(), ownerFD, name);
  switch (lock.outcome) {
    case InstanceLock::Outcome::taken: return std::nullopt;
    case InstanceLock::Outcome::held: return 0;
    case InstanceLock::Outcome::refused: break;
  }
  return refuseToStart((folder / std::string(name)).string() + " " + lock.reason);
}

}  // namespace

int ZYLStreamApplication::main(int argc, char** argv) {
  platform::keepCryptoStateUntilProcessEnd();
  core::installDeviceCodecProbes();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  auto status = runRequestedUtility(arguments, out, UtilityRunners::system());
  if (!status) status = run(arguments, out);
  std::cout << out << std::flush;
  if (status) return *status;

  const auto identifier = applicationIdentifier();
  const bool review = reviewRequested(arguments, identifier);
  if (!xDisplayReachable()) {
    std::cerr << "zyl-stream: no X display is reachable (set DISPLAY or start an X server)\n" << std::flush;
    return 1;
  }
  if (const bool television = requestsTVClient(arguments); television || requestsMobileClient(arguments)) {
    // Its own lock, and no word with a running application: the client is
    // a process of its own beside it. Both forms share the lock, so one
    // runs at a time.
    const auto folder = instanceFolder(platform::applicationSupportDirectory(), kApplicationIdentifier);
    {
      // Checked before a socket in it is asked anything.
      const auto checked = openInstanceFolder(folder);
      if (!checked) return refuseToStart(checked.reason);
    }
    // A client already running comes to the front, whichever form it is.
    if (activateRunningInstance(folder, kClientActivationSocketName)) return 0;
    if (const auto refusal = lockInstance(folder, mobileClientFD, kMobileClientLockFileName)) return *refusal;
    runMobileClient(argc, argv, television, folder);
  }
  const auto folder = instanceFolder(platform::applicationSupportDirectory(), identifier);
  {
    // Checked before a socket in it is asked anything.
    const auto checked = openInstanceFolder(folder);
    if (!checked) return refuseToStart(checked.reason);
  }
  if (activateRunningInstance(folder)) return 0;
  if (const auto refusal = lockInstance(folder, ownerFD, kLockFileName)) return *refusal;
  runApplication(argc, argv, review, arguments, folder);
}

}  // namespace zyl::app
