/*
 * Assembles two windows, the host role, the device search and the player, joins them with
 * callbacks, and leads the menu, a closed main window and signals into one quit(). Host status
 * comes by a Qt signal and player status by a callback; both write the same label, so the newer
 * text replaces the older. The constructor only connects the parts. open() starts them, quit()
 * stops them while the event loop still runs, and the destructor then takes them apart in a fixed
 * order.
 */
#include "app/host_shell.hpp"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "stream-host/window/host_role.hpp"
#include "stream-host/window/host_window_controller.hpp"

namespace zyl::app {
namespace {

// Written to from the signal handler: one byte per signal.
volatile std::sig_atomic_t signalWrite = -1;

void onQuitSignal(int) {
  if (signalWrite < 0) return;
  const char byte = 1;
  // POSIX allows write() inside a signal handler. The socket does not block, so a full buffer
  // cannot stall the handler; the result is dropped because bytes already waiting wake the loop
  // just as well.
  [[maybe_unused]] const auto written = ::write(signalWrite, &byte, 1);
}

}  // namespace

HostShell::HostShell(bool review)
    : role_(std::make_unique<host::ZYLHostRole>(review)),
      main_(std::make_unique<QMainWindow>()),
      settings_(std::make_unique<QMainWindow>()) {
  main_->setWindowTitle("ZYL Stream");
  main_->resize(host::kMainWindowContentSize.width, host::kMainWindowContentSize.height);
  main_->setCentralWidget(role_->mainView());
  // Close events of the main window reach eventFilter() through this.
  main_->installEventFilter(this);
  settings_->setWindowTitle("ZYL Stream");
  settings_->resize(host::kAdvancedWindowSize.width, host::kAdvancedWindowSize.height);
  settings_->setCentralWidget(role_->settingsView());

  status_ = new QLabel;
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  main_->statusBar()->addWidget(status_, 1);
  auto& controller = role_->controller();
  connect(&controller, &host::HostWindowController::statusShown, this, [this](const QString& text) { showStatus(text); });
  // The signal reports only later changes, so the text already there is shown by hand. status_ has
  // to exist before this call.
  showStatus(controller.statusLabel->text());

  role_->setShowSettings([this] {
    settings_->show();
    // show() does nothing for a window already open behind others; raise() brings it forward.
    settings_->raise();
  });
  search_ = std::make_unique<DeviceSearch>(
      [this](std::vector<host::ZYLHostDestination> found) { role_->destinations(std::move(found)); });
  // The role asks through this callback, and the answer returns through destinations() above.
  role_->setFindDevices([this] { search_->search(); });
  player_ = std::make_unique<PlayerShell>(
      review, main_.get(),
      [this] {
        main_->show();
        main_->raise();
      },
      [this] {
        settings_->show();
        settings_->raise();
      },
      [this](const std::string& text) {
        status_->setText(QString::fromStdString(text));
        std::printf("ZYL Player: %s\n", text.c_str());
        std::fflush(stdout);
      });
  buildMenus();
  role_->attach(main_.get(), settings_.get());
  watchQuitSignals();
}

HostShell::~HostShell() {
  // Empty when socketpair() failed; the handlers were then never installed and stay as they are.
  if (signalWriteEnd_) {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    signalWrite = -1;
  }
  // The views go with the role, before the windows that show them; a
  // search's late answer then finds nobody.
  search_.reset();
  // The player's callbacks use both windows and the status label, so it goes while those still
  // exist.
  player_.reset();
  role_.reset();
}

void HostShell::open() {
  main_->show();
  role_->start();
  player_->start();
}

void HostShell::quit() {
  if (quitting_) return;
  // Set before anything stops: a second request returns above, and eventFilter() now lets the main
  // window close.
  quitting_ = true;
  player_->quit();
  // exit() rather than quit(): quit() first asks every window to close,
  // and the main window turns that into another quit.
  role_->shutdown([] { QCoreApplication::exit(0); });
  // Whichever comes first ends the loop: a shutdown of 3 seconds ends it after 3, one of 20
  // seconds is cut off at 15.
  QTimer::singleShot(kShutdownWait, qApp, [] { QCoreApplication::exit(0); });
}

void HostShell::buildMenus() {
  auto* menu = main_->menuBar()->addMenu("ZYL Stream");
  connect(menu->addAction("Settings…"), &QAction::triggered, this, [this] {
    auto& controller = role_->controller();
    controller.showAdvancedSettings(controller.selectedAdvancedPage);
  });
  connect(menu->addAction("Diagnostics…"), &QAction::triggered, this, [this] { role_->showDiagnostics(); });
  auto* languages = menu->addMenu("Language");
  // An action group is exclusive by default, so choosing one language unchecks the other. The menu
  // owns the group.
  auto* group = new QActionGroup(languages);
  for (const auto& [value, title] : {std::pair{"auto", "Automatic"}, {"id", "Bahasa Indonesia"}, {"en", "English"}}) {
    auto* action = languages->addAction(title);
    action->setCheckable(true);
    // setChecked() does not emit triggered(), so marking the current language does not set it
    // again.
    action->setChecked(host::ZYLHostRoleText::language() == value);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, value = std::string(value)] {
      role_->setLanguage(value);
    });
  }
  connect(menu->addAction("Connect to Host…"), &QAction::triggered, this, [this] { player_->askForHost(); });
  connect(menu->addAction("About ZYL Stream"), &QAction::triggered, this, [this] { role_->showAbout(); });
  menu->addSeparator();
  auto* quitAction = menu->addAction("Quit");
  quitAction->setShortcut(QKeySequence::Quit);
  connect(quitAction, &QAction::triggered, this, [this] { quit(); });
}

void HostShell::showStatus(const QString& text) {
  status_->setText(text);
  std::printf("ZYL Host: %s\n", text.toUtf8().constData());
  // Output to a pipe is buffered in blocks; flushing lets a reader see each status at once.
  std::fflush(stdout);
}

void HostShell::watchQuitSignals() {
  int fds[2];
  // Non-blocking lets the read loop below end, and close-on-exec keeps the sockets out of child
  // programs. On failure the signals keep their earlier action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
  signalRead_ = platform::UniqueFd(fds[0]);
  signalWriteEnd_ = platform::UniqueFd(fds[1]);
  signalWrite = fds[1];
  // Declared after both descriptors in the class, the notifier is destroyed before they close.
  signalNotifier_ = std::make_unique<QSocketNotifier>(signalRead_.get(), QSocketNotifier::Read);
  connect(signalNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Empties the socket, or the notifier would fire again for the same bytes. With 20 bytes
    // waiting, the reads give 16, 4 and then -1.
    while (::read(signalRead_.get(), bytes, sizeof bytes) > 0) {
    }
    quit();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // System calls that a signal interrupts are resumed where possible instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

bool HostShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == main_.get() && event->type() == QEvent::Close && !quitting_) {
    // Closing the main window quits: nothing else would bring it back.
    event->ignore();
    // The window stays visible during the shutdown, since the event is ignored here and returning
    // true keeps it from the window itself.
    quit();
    return true;
  }
  return false;
}

}  // namespace zyl::app
