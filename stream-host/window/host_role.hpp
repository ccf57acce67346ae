#pragma once
// The one object through which the application reaches the host: it owns
// the host service and the window controller, hands the controller's two
// content views to the shell's own windows, starts the host once and runs
// the quit steps. One per process, owned by the shell; every member is
// called on the main thread, and every completion runs on MainQueue.
// Destroying it stops nothing: the shell shuts the host down first.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/desktop/desktop_host_peer.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/window/internet_control_exchange.hpp"
#include "stream-host/window/rules/host_activity.hpp"
#include "stream-host/window/rules/host_dashboard_rules.hpp"
#include "stream-host/window/rules/host_destination.hpp"

class QLabel;
class QMainWindow;
class QWidget;

namespace zyl::smart {
class ZYLSmartBroker;
class ZYLSmartByteStream;
class ZYLSmartFence;
class ZYLSmartInternetSession;
}  // namespace zyl::smart

namespace zyl::host {

class HostServiceApi;
class HostWindowController;
class ZYLDeviceIdentity;
class ZYLLocalAccess;
class ZYLSmartHostRoute;

class ZYLHostRole : public ZYLHostRoleText {
 public:
  // What the host role starts with; tests replace each.
  struct Dependencies {
    std::shared_ptr<HostServiceApi> service;
    // Starts the codec capability check without waiting.
    std::function<void()> prepareCodecs;
    // Loads the host's TLS identity, throwing what failed; runs off the
    // main thread.
    std::function<void()> loadIdentity;
    // Where the one start-up failure line goes.
    std::function<void(const std::string&)> log;
    // Whether the host service has a current desktop source to offer.
    std::function<bool()> hasDesktopSource;
    // The host's TLS identity, loaded once per process; throws what failed.
    std::function<const ZYLDeviceIdentity&()> deviceIdentity;
    // The same identity as an internet control stream's TLS server presents
    // it; throws when it is not available.
    std::function<const smart::ZYLSmartTLSIdentity&()> controlIdentity;
    // How long an internet control stream's handshake, and then its request
    // line, may take.
    std::chrono::nanoseconds controlStepBound = std::chrono::seconds(10);
  };
  // A player's pending local desktop request as the shell lists it: the
  // five keys "requestId", "name", "address", "source" and "inputs".
  using LocalSession = platform::Json;
  // Completes on the main queue: nothing, or the callee's error unchanged.
  using Completion = std::function<void(std::exception_ptr)>;
  // The host's TLS identity and identifier, for the internet session code.
  struct InternetIdentity {
    const ZYLDeviceIdentity& identity;
    std::string hostID;
  };
  // What internetStream() reads of a route; the route's own overload fills
  // it from the route.
  struct InternetStreamRoute {
    std::shared_ptr<ZYLSmartHostRoute> route;  // handed to the service unchanged
    std::function<DesktopHostPeer()> peer;     // throws when it cannot be read
    std::function<bool(const DesktopHostPeer&)> matches;
    InternetControlRoute control;
  };
  // The request panel's start step and the panel itself (see
  // HostWindowController::LocalRequest).
  using LocalRequestStart = std::function<void(std::shared_ptr<smart::ZYLSmartFence>, int inputDevices,
                                               std::function<void(std::exception_ptr)> completion)>;
  using LocalRequest = std::function<void(const ZYLHostDestination&, const std::string& source,
                                          const std::string& profile, int inputDevices, bool sendNow,
                                          LocalRequestStart start)>;

  // The real service, codec check, identity and system log.
  explicit ZYLHostRole(bool review);
  ZYLHostRole(bool review, Dependencies dependencies);
  ~ZYLHostRole();
  ZYLHostRole(const ZYLHostRole&) = delete;
  ZYLHostRole& operator=(const ZYLHostRole&) = delete;

  // Hands the shell's windows to the controller; the shell places the
  // views in them itself.
  void attach(QMainWindow* main, QWidget* settings);
  QWidget* mainView() const;
  QWidget* settingsView() const;
  HostWindowController& controller() const { return *controller_; }
  // For a shell whose place for the main view has no room below the
  // dashboard: the status line's own card is hidden and `shown` carries
  // each status text in its colour from now on.
  void showStatusIn(QLabel& shown);
  // Stores the interface language ("auto", "id", "en") and relabels the
  // host's windows; false, changing nothing, when it could not be stored.
  bool setLanguage(std::string_view value);

  // At most once, never in review mode.
  void start();
  void layout();
  // Reloads the engine controls unless a draft is pending.
  void refreshSettings();
  bool hasDraft() const;
  void resolveDraft(bool apply);
  void resetCategory();
  void showDiagnostics();
  void showAbout();
  // Returns the review flag; in review mode opens or closes the dashboard's
  // statistics.
  bool reviewDashboardStats(bool show);
  // The shell's internet state, shown on the dashboard; requests count as
  // ready only while the host has a desktop source to offer.
  void internetPresentation(bool active, const std::string& status,
                            const std::vector<HostDashboardRules::Peer>& peers, const std::string& transport,
                            bool enabled, bool busy, bool ready);
  std::optional<ZYLHostActivity> activity() const;

  // Local and internet operations for the shell and the internet session
  // code; each passes its callee's failure on unchanged.
  // The input devices the host can inject now (bits 1, 2, 4).
  int availableDesktopInputs();
  // The pending desktop requests of local players, in the service's order;
  // each request's inputs limited to what the host can inject now.
  std::vector<LocalSession> localSessions();
  // Approves (with `inputs`, or what was asked and is available) or declines.
  void decideLocalSession(const std::string& requestID, bool accept, std::optional<int> inputs);
  // Pairs with the player's listener at `address` (port 28001).
  void pairLocal(const std::string& address, std::shared_ptr<smart::ZYLSmartFence> fence, Completion completion);
  // Asks a paired player to stream this computer's display, offering the
  // record's input devices that the host can inject now.
  void requestLocalStream(const ZYLLocalRecord& record, std::shared_ptr<smart::ZYLSmartFence> fence,
                          Completion completion);
  InternetIdentity internetIdentity();
  std::shared_ptr<ZYLSmartHostRoute> registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                      std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                      const std::string& label);
  void internetEvent(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& event);
  void activateInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& transcript);
  void closeInternet(const std::shared_ptr<ZYLSmartHostRoute>& route);
  // The user's answer to the route's stream request; a refusal by the
  // service is dropped.
  void internetDecision(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& request, bool approve);
  // Takes over a byte stream the player opened: "extension" becomes an
  // input channel of the route's own player, "control" one request and one
  // reply on a worker (internet_control_exchange.hpp); anything else, or a
  // foreign player's extension, is closed at once.
  void internetStream(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& kind,
                      std::shared_ptr<smart::ZYLSmartByteStream> stream);
  void internetStream(InternetStreamRoute route, const std::string& kind,
                      std::shared_ptr<smart::ZYLSmartByteStream> stream);
  void checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>& route);
  void cancelIntent(const std::string& intent);
  // A new search for local destinations, unless under review, streaming
  // or benchmarking a receiver.
  void refreshLocalDiscovery();
  // The shell's discovered destinations, for the window.
  void destinations(std::vector<ZYLHostDestination> found);
  // The local access handler; ZYLSmartError "local_not_ready" until the
  // service prepared it.
  std::shared_ptr<ZYLLocalAccess> localAccess();
  // The current desktop source's snapshot object.
  platform::Json sourceSnapshot();

  // The quit steps, each passing on the service's flag.
  void freeze(const std::optional<ZYLHostActivity>& expected, std::function<void(bool)> completion);
  void thaw();
  void stop(const ZYLHostActivity& activity, std::function<void(bool)> completion);
  // Cancels the start-up first; a start-up step still under way then does nothing.
  void shutdown(std::function<void()> completion);

  // The shell's callbacks. Setting a forwarded one also copies it into the
  // window controller or (while one exists) the dashboard.
  const std::function<void()>& showSettings() const { return showSettings_; }
  void setShowSettings(std::function<void()> callback) { showSettings_ = std::move(callback); }
  const std::function<void()>& changed() const { return changed_; }
  void setChanged(std::function<void()> callback) { changed_ = std::move(callback); }
  const std::function<void()>& openInternetOptions() const { return openInternetOptions_; }
  void setOpenInternetOptions(std::function<void()> callback);
  const std::function<void()>& openLocalTrusted() const { return openLocalTrusted_; }
  void setOpenLocalTrusted(std::function<void()> callback);
  const LocalRequest& openLocalRequest() const { return openLocalRequest_; }
  void setOpenLocalRequest(LocalRequest callback);
  const std::function<void(const std::string&)>& startInternetRequest() const { return startInternetRequest_; }
  void setStartInternetRequest(std::function<void(const std::string&)> callback);
  const std::function<void()>& createInternetCode() const { return createInternetCode_; }
  void setCreateInternetCode(std::function<void()> callback);
  const std::function<void(bool)>& setInternetAvailability() const { return setInternetAvailability_; }
  void setSetInternetAvailability(std::function<void(bool)> callback);
  const std::function<void()>& refreshInternet() const { return refreshInternet_; }
  void setRefreshInternet(std::function<void()> callback);
  // Kept by the window controller only.
  const std::function<void()>& findDevices() const;
  void setFindDevices(std::function<void()> callback);

 private:
  struct Startup;
  struct TakenView;
  struct ActivityWatch;

  void wireNotifications();
  void takeViews();

  std::shared_ptr<HostServiceApi> service_;
  std::unique_ptr<HostWindowController> controller_;
  const bool review_;
  std::shared_ptr<Startup> startup_;
  std::function<void()> showSettings_;
  std::function<void()> changed_;
  std::function<void()> openInternetOptions_;
  std::function<void()> openLocalTrusted_;
  LocalRequest openLocalRequest_;
  std::function<void(const std::string&)> startInternetRequest_;
  std::function<void()> createInternetCode_;
  std::function<void(bool)> setInternetAvailability_;
  std::function<void()> refreshInternet_;
  std::unique_ptr<TakenView> mainView_;
  std::unique_ptr<TakenView> settingsView_;

  Dependencies dependencies_;
  std::unique_ptr<ActivityWatch> activityWatch_;
  // Expires with the facade: late start-up steps and notifications check it.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zyl::host
