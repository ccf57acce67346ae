#pragma once
// The one object that turns both roles' internet accounts into streaming
// sessions: it activates this device for both accounts, pumps each client's
// session broker every 20 ms and dispatches its events into host routes and
// host sessions (host_internet.cpp) or into the player's internet desktop
// sessions (player_internet.cpp), and advances the
// host's one outgoing stream intent.
//
// Shared (create()) and main queue only: every field is the main queue's,
// engine callbacks only post to it, and every task it starts runs there and
// holds it weakly. The published values may be read from any thread. The
// broker's "supported", "events", "end", "intent_validate",
// "intent_remember" and "intent_erase" are synchronous engine calls made on
// the main queue; account and backend calls are awaited.
#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "platform/user_defaults.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/internet/smart_attempt.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/session/smart_outputs.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/internet/connect_review.hpp"
#include "stream-player/internet/internet_host.hpp"
#include "stream-player/internet/internet_pairing_model.hpp"
#include "stream-player/records/internet_device.hpp"
#include "stream-player/records/player_streaming_preferences.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

// What the coordinator reaches of the smart engine beyond the clients;
// real() is the application's, tests script the broker's replies and the
// sessions' creation.
struct InternetSessionsEngine {
  using Json = platform::Json;
  using Broker = smart::ZYLSmartBroker;
  using Session = std::shared_ptr<smart::ZYLSmartInternetSession>;

  // One synchronous broker command; its value.
  std::function<Json(Broker& broker, const Json& command)> brokerCall;
  // The attempt of an access; throws "attempt_not_found".
  std::function<std::shared_ptr<smart::ZYLSmartAttempt>(Broker& broker, const std::string& access)> attempt;
  // A host internet session over `attempt`.
  std::function<Session(std::shared_ptr<smart::ZYLSmartAttempt> attempt, smart::ZYLSmartOutputs outputs,
                        smart::ZYLSmartSession::MakeEncoder makeEncoder, smart::ZYLSmartSession::EventHandler event,
                        smart::ZYLSmartSession::StreamHandler stream)>
      makeSession;
  // Whether the session's media runtime exists and has produced a frame.
  std::function<bool(const smart::ZYLSmartInternetSession& session)> producedFrame;
  // The host's smart video encoder factory.
  std::function<smart::ZYLSmartSession::MakeEncoder()> encoder;
  // Registers this device for both accounts; `completion` on any thread.
  std::function<void(std::shared_ptr<smart::ZYLSmartAccount> host, std::shared_ptr<smart::ZYLSmartAccount> player,
                     std::string label, smart::ZYLSmartAccount::Completion completion)>
      activate;
  // Links the two accounts; throws "account_unavailable".
  std::function<void(const smart::ZYLSmartAccount& host, const smart::ZYLSmartAccount& player)> link;
  // The computer's name for other devices; empty when the system has none.
  std::function<std::string()> hostName;
  // One broker command on the broker's queue; `completion` on any thread.
  std::function<void(Broker& broker, Json command, Broker::Completion completion)> brokerPerform;
  // A synchronous engine check (`ZYLSmartJSON::checked`); its value.
  std::function<Json(const Json& command)> checked;
  // What the player's internet sessions are started with: its identity,
  // trust store and local device id. Blocking (keychain, defaults file):
  // called off the main queue.
  struct PlayerIdentity {
    std::shared_ptr<core::ZYLDeviceIdentity> identity;
    std::shared_ptr<core::ZYLTrustStore> store;
    std::string localID;
  };
  std::function<PlayerIdentity(platform::UserDefaults defaults)> openPlayerIdentity;

  static InternetSessionsEngine real();
};

class InternetSessions : public std::enable_shared_from_this<InternetSessions> {
  struct Private {};

 public:
  using Json = platform::Json;
  using Session = std::shared_ptr<smart::ZYLSmartInternetSession>;
  using Route = InternetHost::Route;
  template <class T = void>
  using Task = platform::MainTask<T>;

  static constexpr std::chrono::milliseconds kPumpInterval{20};
  static constexpr std::chrono::seconds kSetupWindow{60};
  static constexpr std::chrono::seconds kStreamWait{1};
  static constexpr std::chrono::milliseconds kStreamStep{10};
  // The device label when the system gives no host name.
  static constexpr const char* kFallbackLabel = "ZYL Linux";

  // What one player connection asks for while its session starts.
  struct RequestedMedia {
    PlayerStreamingPreferences preferences;
    int inputs = 0;
    std::optional<Json> intent;
  };

  // What the windows fill in. `openPanel` builds, shows and starts a review
  // panel on `parent` (the windows' own window type, or empty); unset, no
  // review opens and an incoming intent stays undecided until it lapses.
  // `intentParent` is the window an incoming intent's review sits on.
  // `openPairing` builds, shows and starts the pairing window of a model;
  // unset, no pairing window opens.
  struct ReviewHooks {
    std::function<std::shared_ptr<InternetPanel>(InternetSessions&, ConnectReview::Opening, const std::any& parent)>
        openPanel;
    std::function<std::any()> intentParent;
    std::function<std::shared_ptr<InternetPanel>(InternetSessions&, std::shared_ptr<InternetPairingModel> model,
                                                 const std::any& parent)>
        openPairing;
  };
  // Most intents in a snapshot the player half looks at, and most ids it
  // takes up while the application runs.
  static constexpr std::size_t kIntentLimit = 100;
  static constexpr std::size_t kIntentsSeenLimit = 1024;

  // Installs both clients' `invalidated` handlers and starts the pump.
  static std::shared_ptr<InternetSessions> create(std::shared_ptr<InternetHost> host,
                                                  std::shared_ptr<PlayerWorkspace> player,
                                                  std::shared_ptr<InternetClient> hostClient,
                                                  std::shared_ptr<InternetClient> playerClient,
                                                  InternetSessionsEngine engine = InternetSessionsEngine::real());
  InternetSessions(Private, std::shared_ptr<InternetHost> host, std::shared_ptr<PlayerWorkspace> player,
                   std::shared_ptr<InternetClient> hostClient, std::shared_ptr<InternetClient> playerClient,
                   InternetSessionsEngine engine);
  ~InternetSessions();
  InternetSessions(const InternetSessions&) = delete;
  InternetSessions& operator=(const InternetSessions&) = delete;

  const std::shared_ptr<InternetHost> host;
  const std::shared_ptr<PlayerWorkspace> player;
  const std::shared_ptr<InternetClient> hostClient;
  const std::shared_ptr<InternetClient> playerClient;

 private:
  platform::Published<bool> busy_{std::make_shared<const bool>(false)};
  platform::Published<std::string> detail_{std::make_shared<const std::string>()};
  platform::Published<std::string> outgoingState_{std::make_shared<const std::string>()};
  platform::Published<std::uint64_t> changes_{std::make_shared<const std::uint64_t>(0)};

 public:
  // An operation is in flight.
  const platform::Published<bool>& busy = busy_;
  // The last status or failure line, in the user's language.
  const platform::Published<std::string>& detail = detail_;
  // "", "pending", "preparing", "streaming" or "ended".
  const platform::Published<std::string>& outgoingState = outgoingState_;
  // Moves on every change of the above and of the incoming intent.
  const platform::Published<std::uint64_t>& changes = changes_;
  // `observer` runs on the main queue on the turn after a burst of changes.
  [[nodiscard]] platform::Published<std::uint64_t>::Subscription observeChanges(std::function<void()> observer);

  // Main queue state (read by the views and the player's half).
  std::map<std::string, Session> hostSessions;
  std::map<std::string, Route> hostRoutes;
  std::map<std::string, RequestedMedia> requestedMedia;
  std::optional<Json> outgoingIntent;
  std::optional<Json> incomingIntent;
  std::optional<platform::Nanoseconds> outgoingSetupUntil;
  std::set<std::string> intentsSeen;
  // The open review or pairing window; at most one.
  std::shared_ptr<InternetPanel> panel;
  ReviewHooks reviewHooks;

  // Registers this device for both roles (busy guarded).
  void activate();
  // Stops the pump, closes the panel, drops both roles' sessions. Twice is harmless.
  void close();
  std::optional<std::string> incomingIntentID() const;
  // The player's identity open (started with the coordinator) has ended.
  bool playerIdentitySettled() const { return playerIdentity_ || playerIdentityFailure_; }
  // The host sessions whose attempt reports `pairingID`, in map order.
  std::vector<Session> hostSessionsForPair(const std::string& pairingID) const;
  // Opens the pairing window of `role`'s client in `mode` on `parent`,
  // once both accounts are linked (else "unavailable" in `detail`); nothing
  // while a panel shows. Connecting with a code continues to review().
  void pairing(InternetPairingModel::Mode mode, InternetRole role, const std::any& parent);
  // Fences the effects of every running internet session of `pairingID`:
  // the host's, then the player's desktop sessions whose attempt names it.
  void fencePair(const std::string& pairingID);

  // Player operations (player_internet.cpp); failures show in `detail`.
  // Connects to the player account's host device `id`: a broker access
  // request, the session starting with the broker's "started".
  void connect(const std::string& id, std::optional<PlayerStreamingPreferences> quality, int inputs,
               std::optional<Json> intent, std::optional<Json> expectedPair);
  // Answers the current incoming intent at the backend; connects when accepted.
  void decideIntent(const Json& intent, const InternetDevice& peer, bool accept, PlayerStreamingPreferences quality);

  // The review panels (internet_review.cpp); each replaces `panel`. A
  // busy coordinator or a visible panel blocks the first two; a failed link
  // or source read shows "unavailable" in `detail` and opens none.
  // This host offers its screen to the host account's player `deviceID`.
  void reviewHost(const std::string& deviceID, const std::any& parent);
  // This player connects to the player account's host `deviceID`.
  void review(const std::string& deviceID, const std::any& parent, std::optional<Json> expectedPair);
  // Asks the user about an incoming intent of `peer`; no check.
  void reviewIntent(const Json& intent, const InternetDevice& peer, const std::any& parent);

  // Host operations (host_internet.cpp).
  void beginHostIntent(const InternetDevice& device, const Json& source, int inputs);
  void cancelHostIntent();

  // Status texts the player's half sets too.
  void setBusy(bool value);
  void setDetail(std::string value);
  // Tells the `changes` observers.
  void announce();
  // An internet text in the host role's language.
  static std::string text(const std::string& key);

  const InternetSessionsEngine& engine() const { return engine_; }

  // One pass of the pump; the pump calls it every 20 ms.
  void tick();

 private:
  static Task<> pump(std::weak_ptr<InternetSessions> weak);
  // The clients are the coordinator's own, passed so the tasks need not lock it for them.
  static Task<> activation(std::weak_ptr<InternetSessions> weak, std::shared_ptr<InternetClient> hostClient,
                           std::shared_ptr<InternetClient> playerClient);

  void pumpClient(InternetClient& client);
  void dispatch(InternetClient& client, const std::string& access, const Json& entry);
  void failEntry(smart::ZYLSmartBroker& broker, const std::string& access);
  void processIntents();
  void updateActivity();
  void invalidateHost();
  void invalidatePlayer();
  void setOutgoingState(std::string value);
  Json brokerCall(smart::ZYLSmartBroker& broker, const Json& command) const;
  void endAccess(smart::ZYLSmartBroker& broker, const std::string& access) const;

  // Player half (player_internet.cpp).
  void playerStarted(const std::string& access, std::shared_ptr<smart::ZYLSmartAttempt> attempt, const Json& entry);
  void playerBindingOffer(const std::string& access, const Json& descriptor);
  void playerActive(const std::string& access, const Json& transcript);
  void processPlayerIntents();
  void withdrawStaleSessions(const Json& intents);
  void revalidateIncoming(const Json& intents);
  void takeUpIntent(const Json& intents);
  bool peerReady(const InternetDevice& device) const;
  std::optional<InternetDevice> playerDevice(const std::string& id) const;
  static Task<> requestAccess(std::weak_ptr<InternetSessions> weak, std::shared_ptr<smart::ZYLSmartBroker> broker,
                              Json command, std::string id);
  static Task<> decision(std::weak_ptr<InternetSessions> weak, Json intent, InternetDevice peer, bool accept,
                         PlayerStreamingPreferences quality);
  static Task<> awaitBinding(std::weak_ptr<InternetSessions> weak, std::shared_ptr<smart::ZYLSmartBroker> broker,
                             std::string access, Task<> binding);
  static Task<> openIdentity(std::weak_ptr<InternetSessions> weak);
  bool reviewBlocked() const;
  void openReview(ConnectReview::Opening opening, const std::any& parent);
  static Task<> linkAndPair(std::weak_ptr<InternetSessions> weak, InternetPairingModel::Mode mode, InternetRole role,
                            std::any parent);
  static Task<> linkAndReview(std::weak_ptr<InternetSessions> weak, ConnectReview::Opening opening,
                              std::any parent, bool readSource);

  // Host half (host_internet.cpp).
  void hostStarted(const std::string& access, std::shared_ptr<smart::ZYLSmartAttempt> attempt, const Json& entry,
                   const std::shared_ptr<smart::ZYLSmartBroker>& broker);
  void hostActive(const std::string& access, const Json& event);
  void hostPairChecked(const std::string& access, const Json& event);
  void hostClosed(const std::string& access);
  void hostEvent(const std::string& access, const Json& event, const std::string& label,
                 const std::shared_ptr<smart::ZYLSmartBroker>& broker);
  void superviseOutgoing();
  void validateOutgoing(const Json& record);
  static Task<> createIntent(std::weak_ptr<InternetSessions> weak, std::shared_ptr<InternetClient> hostClient,
                             std::shared_ptr<InternetClient> playerClient, Json source, std::string intent,
                             std::string pairing, int inputs, std::shared_ptr<smart::ZYLSmartBroker> broker,
                             InternetDevice device);
  static Task<> cancelAtBackend(std::weak_ptr<InternetSessions> weak, std::string intent, bool refresh);
  static Task<> handOver(std::weak_ptr<InternetSessions> weak, std::string access, std::string kind,
                         std::shared_ptr<smart::ZYLSmartByteStream> stream);

  const InternetSessionsEngine engine_;
  std::optional<Task<>> task_;
  // Opened once, off the main queue, when the coordinator starts.
  std::optional<InternetSessionsEngine::PlayerIdentity> playerIdentity_;
  std::exception_ptr playerIdentityFailure_;
  // A review waits for the accounts' link.
  bool linking_ = false;
};

}  // namespace zyl::player
