// The unified workspace's trusted local devices window and the automatic
// presentation of local requests waiting for this user's decision.
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/shell/local_trusted_devices.hpp"
#include "stream-player/shell/rules/local_request_presenter.hpp"
#include "stream-player/shell/unified_workspace.hpp"

namespace zyl::player {

namespace {

// A throw-away review store's folder under the temporary folder, made
// owner-only and exclusively (an existing name fails); removed with it.
struct ReviewFolder {
  // Set before the folder is made, so the constructor can name the path in the error it throws
  // when mkdir fails.
  std::filesystem::path path;
  ReviewFolder() {
    const std::string name = "zyl-local-review-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    path = std::filesystem::path(QDir::tempPath().toStdString()) / name;
    // A throw here leaves the object unconstructed, so its destructor does not run and a folder
    // that already had this name is not deleted.
    if (::mkdir(path.c_str(), 0700) != 0) throw std::system_error(errno, std::generic_category(), path.string());
  }
  ~ReviewFolder() {
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // A copy would remove the same folder a second time, and while the other holder still used it,
  // so holders share one object through a shared_ptr instead.
  ReviewFolder(const ReviewFolder&) = delete;
  ReviewFolder& operator=(const ReviewFolder&) = delete;
};

// Lowercases byte by byte. The cast to unsigned char is needed because std::tolower is undefined
// for negative values, which a plain char can hold for bytes above 127.
std::string lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives the object name of a window on screen, and nullopt for one that is hidden, was never made
// or is already destroyed; QPointer reads as null in that last case. The name is the identifier
// showTrustedDevices gave the window.
std::optional<std::string> visibleIdentifier(const QPointer<QWidget>& window) {
  if (!window || !window->isVisible()) return std::nullopt;
  return window->objectName().toStdString();
}

// Reads one side's pending requests and turns a missing handler or any exception into an empty
// list, so trouble on the host side does not keep presentLocalRequests from looking at the player
// side.
std::vector<host::ZYLLocalPending> pendingOf(const std::function<std::shared_ptr<host::ZYLLocalAccess>()>& access) {
  try {
    const auto handler = access();
    return handler ? handler->pending() : std::vector<host::ZYLLocalPending>{};
  } catch (...) {
    return {};
  }
}

}  // namespace

// Collects host requests, host sessions and player requests into keys, lets nextLocalPresentation
// pick at most one that is due, and opens the window for its role. Nothing is presented in review
// mode or while the workspace is stopping.
void UnifiedWorkspace::presentLocalRequests() {
  if (review || *stopping_.current()) return;
  const auto hostPending = pendingOf([this] { return host->localAccess(); });
  const auto sessions = host->localSessions();
  const auto playerPending = pendingOf([this] { return player->desktop->localAccess(); });
  const auto keys = localRequestKeys(hostPending, sessions, playerPending);
  const auto shown = nextLocalPresentation(seenLocalRequests, keys, visibleIdentifier(trustedWindow));
  if (!shown) return;
  showTrustedDevices(shown->role, true);
  // Recorded after the call returns, whichever way showTrustedDevices ended; an exception would
  // leave the key unseen and open to a later attempt.
  seenLocalRequests.insert(shown->key);
}

// Opens trusted pairing for one role. A role other than kHostRole is treated as the player.
void UnifiedWorkspace::openInternetPairing(const std::string& role) {
  if (!internetSessions) return;
  internetSessions->pairing(InternetPairingModel::Mode::trusted,
                            role == kHostRole ? InternetRole::host : InternetRole::player, reviewParent());
}

// Lets trustedOpening choose between doing nothing, handing over to internet pairing, raising the
// visible window and building a new one. Only the last choice goes on past the switch, where the
// access handler is obtained first, then the callbacks, then the widget.
void UnifiedWorkspace::showTrustedDevices(std::optional<std::string> roleName, bool automatic) {
  const auto opening = trustedOpening(*stopping_.current(), *internetMode_.current(), automatic, roleName,
                                      *role_.current(), visibleIdentifier(trustedWindow));
  using Action = TrustedOpening::Action;
  switch (opening.action) {
    case Action::nothing:
      return;
    case Action::internetPairing:
      if (internetSessions) openInternetPairing(opening.role);
      return;
    case Action::front:
      trustedWindow->raise();
      trustedWindow->activateWindow();
      return;
    case Action::open:
      break;
  }
  // This comes before the handler is fetched, so if fetching fails the old window is already
  // closed and the user sees only the result text.
  if (opening.closeVisible) trustedWindow->close();

  // 5–6: the role's handler and its pending requests.
  std::shared_ptr<host::ZYLLocalAccess> access;
  std::vector<host::ZYLLocalPending> pending;
  // Nothing of the window exists yet, so a failure in here only has to be reported; the catch
  // turns the exception in flight into text for the selected computer.
  try {
    if (review) {
      auto folder = std::make_shared<ReviewFolder>();
      // The folder goes with the last holder of its store, after any read
      // still under way.
      std::shared_ptr<host::ZYLLocalStore> store(
          new host::ZYLLocalStore("review-" + opening.role, std::string(64, 'a'), lowered(opening.role), folder->path),
          [folder](host::ZYLLocalStore* made) mutable {
            delete made;
            folder.reset();
          });
      access = std::make_shared<host::ZYLLocalAccess>(store);
    } else if (opening.role == kHostRole) {
      access = host->localAccess();
    } else {
      access = player->desktop->localAccess();
      // A null handler becomes an exception so that it takes the same reporting path as other
      // failures, instead of being dereferenced by pending() below.
      if (!access) throw smart::ZYLSmartError("local_not_ready", false, 0);
    }
    pending = access->pending();
  } catch (...) {
    player->setResult(*player->selected.current(), localFailureText(std::current_exception()));
    return;
  }

  // 8.
  const std::weak_ptr<UnifiedWorkspace> self = weak();
  // The callbacks hold the workspace weakly and lock it on each call, so an open window does not
  // keep the workspace alive. Once it has gone, queries answer with zero, null or an empty list
  // and commands do nothing.
  TrustedDevicesWorld world;
  world.access = access;
  const bool hostForm = access->store()->role() == "host";
  // The form and the review flag are captured by value, so the window keeps the mode it was opened
  // in; a review window reports no available inputs.
  world.available = [self, hostForm, reviewing = review] {
    const auto alive = self.lock();
    if (!alive || reviewing) return 0;
    return hostForm ? alive->host->availableDesktopInputs() : 7;
  };
  world.localSessions = [self] {
    const auto alive = self.lock();
    return alive ? alive->host->localSessions() : std::vector<platform::Json>{};
  };
  world.decideLocalSession = [self](const std::string& id, bool accept, int inputs) {
    if (const auto alive = self.lock()) alive->host->decideLocalSession(id, accept, inputs);
  };
  world.pairLocal = [self](const std::string& address, std::shared_ptr<smart::ZYLSmartFence> fence,
                           TrustedDevicesWorld::Completion completion) {
    if (const auto alive = self.lock()) alive->host->pairLocal(address, std::move(fence), std::move(completion));
  };
  world.requestLocalStream = [self](const host::ZYLLocalRecord& record, std::shared_ptr<smart::ZYLSmartFence> fence,
                                    TrustedDevicesWorld::Completion completion) {
    if (const auto alive = self.lock()) alive->host->requestLocalStream(record, std::move(fence), std::move(completion));
  };
  world.localPairPeer = [self](const std::string& address) {
    const auto alive = self.lock();
    return alive ? alive->player->localPairPeer(address) : nullptr;
  };
  world.showRequest = [self](const std::string& id) {
    if (const auto alive = self.lock()) alive->player->showRequest(id);
  };
  // Looks the window up again on each call rather than capturing a pointer, so callbacks that run
  // after it is destroyed get null.
  auto window = [self]() -> QWidget* {
    const auto alive = self.lock();
    return alive ? alive->trustedWindow.data() : nullptr;
  };
  world.windowExists = [window] { return window() != nullptr; };
  world.contentWidth = [window] { return window() ? window()->width() : 0.0; };
  world.setTitle = [window](const std::string& title) {
    if (auto* shown = window()) shown->setWindowTitle(QString::fromStdString(host::ZYLHostRoleText::localizedCopy(title)));
  };
  world.setContentSize = [window](TrustedSize size) {
    if (auto* shown = window()) shown->setFixedSize(size.width, size.height);
  };
  world.closeWindow = [window] {
    if (auto* shown = window()) shown->close();
  };
  world.confirmRemoval = [window](const std::string& name, std::function<void()> remove) {
    auto* shown = window();
    if (!shown) return;
    auto* alert = new QMessageBox(shown);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setText("Remove");
    alert->setInformativeText(QString::fromStdString(name));
    auto* first = alert->addButton("Remove", QMessageBox::AcceptRole);
    alert->addButton("Cancel", QMessageBox::RejectRole);
    // Removal runs only when the first button was the one clicked; Cancel and closing the box both
    // end here without effect. open() returns at once, so the action has to travel inside this
    // handler.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, first, remove = std::move(remove)] {
      if (alert->clickedButton() == first) remove();
    });
    alert->open();
  };

  const TrustedSize size = trustedOpeningSize(opening.role, pending);
  // CustomizeWindowHint switches off the default title bar buttons, leaving the title and the
  // close button named here.
  auto* made = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint);
  // visibleIdentifier reads this name back, and trustedOpening receives it on the next call to
  // decide about the window already shown.
  made->setObjectName(QString::fromStdString(opening.identifier));
  made->setWindowTitle(QString::fromStdString(host::ZYLHostRoleText::localizedCopy("Trusted devices")));
  made->setFixedSize(size.width, size.height);
  auto model = TrustedDevices::create(std::move(world));
  auto* content = new LocalTrustedDevices(model, made);
  content->setGeometry(0, 0, size.width, size.height);
  auto* layout = new QVBoxLayout(made);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);

  // A closed window may still exist as an object. deleteLater postpones its destruction to the
  // event loop, so a handler of the old window that led here can still return.
  if (trustedWindow) trustedWindow->deleteLater();
  // Until this assignment window() yields the previous window or null, so the title and size above
  // are set on the new widget directly and not through the world callbacks.
  trustedWindow = made;
  if (const auto* screen = QGuiApplication::primaryScreen()) {
    // Centres by stepping back half the size from the middle of the usable area: a 600 by 400
    // window has its corner 300 left of and 200 above the centre.
    made->move(screen->availableGeometry().center() - QPoint(size.width / 2, size.height / 2));
  }
  made->show();
  made->raise();
  made->activateWindow();
}

}  // namespace zyl::player
