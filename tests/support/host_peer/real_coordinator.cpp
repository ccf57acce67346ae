/*
 * Builds the host's internet side from the application's own classes, so that a test drives real
 * accounts, clients, role and sessions. The constructor goes bottom up: activated accounts first,
 * then the clients that reuse them, then workspace, role and adapter, and last the sessions that
 * join them; it returns once the host client is ready or throws after 60 s. Later calls go through
 * the sessions: `decide` looks up a host route there, `command` starts an invitation, and `watch`
 * reports the state that follows. `Parts` holds it all, and the destructor takes it down from the
 * top.
 */
#include "tests/support/host_peer/real_coordinator.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/application_support.hpp"
#include "platform/base64.hpp"
#include "platform/user_defaults.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/window/host_role_internet.hpp"
#include "stream-player/workspace/player_workspace.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/peer_io.hpp"

namespace zyl::test::host_peer {

using namespace std::chrono_literals;
using platform::Json;

namespace {

// One file for each role: "host" gives ZYL Stream/Internet/host.json under the application support
// directory, so the two accounts never share a store.
std::filesystem::path storeOf(const char* role) {
  return platform::applicationSupportDirectory() / "ZYL Stream" / "Internet" / (std::string(role) + ".json");
}

host::ZYLHostRole::Dependencies roleDependencies(std::shared_ptr<host::HostService> service) {
  host::ZYLHostRole::Dependencies dependencies;
  dependencies.service = std::move(service);
  dependencies.prepareCodecs = [] {};
  // Called for its loading alone; the reference it returns is dropped.
  dependencies.loadIdentity = [] { host::ZYLDeviceIdentity::loaded(); };
  dependencies.log = [](const std::string&) {};
  dependencies.hasDesktopSource = [] { return true; };
  dependencies.deviceIdentity = []() -> const host::ZYLDeviceIdentity& { return host::ZYLDeviceIdentity::loaded(); };
  dependencies.controlIdentity = []() -> const smart::ZYLSmartTLSIdentity& {
    // Static because the lambda returns a reference: the identity is made at the first call and
    // the same object is handed out from then on.
    static const auto identity = host::MacDesktopInputServer::smartIdentity(host::ZYLDeviceIdentity::loaded());
    return identity;
  };
  return dependencies;
}

}  // namespace

// Declaration order matters. When the constructor throws, ~RealCoordinator does not run and these
// members go in reverse: sessions before clients, adapter before the role it refers to, accounts
// and service near the end.
struct RealCoordinator::Parts {
  std::shared_ptr<host::HostService> service;
  std::shared_ptr<platform::HttpsClient> https;
  std::shared_ptr<smart::ZYLSmartAccount> hostAccount;
  std::shared_ptr<smart::ZYLSmartAccount> playerAccount;
  std::unique_ptr<host::ZYLHostRole> role;
  std::shared_ptr<player::HostRoleInternet> adapter;
  std::shared_ptr<player::PlayerWorkspace> workspace;
  std::shared_ptr<player::InternetClient> hostClient;
  std::shared_ptr<player::InternetClient> playerClient;
  std::shared_ptr<player::InternetSessions> sessions;
  std::string deviceID;
  // Starts empty, so the first `watch` that finds a non-empty state reports it.
  std::string outgoingState;  // as last reported

  // Needs `https` set beforehand: the pointer is copied into the request callback at this call.
  // Both callbacks own what they use, the key and the client, so the account can outlive this
  // struct. `sign` gives base64 text, which is decoded because the account wants the raw signature
  // bytes.
  std::shared_ptr<smart::ZYLSmartAccount> account(const std::string& role, const std::string& nativeID,
                                                  const std::shared_ptr<const backend::DeviceKey>& key) const {
    return smart::ZYLSmartAccount::create(
        role, storeOf(role.c_str()),
        {{"native_id", nativeID}, {"fingerprint", key->fingerprint()}, {"public_key", key->public_key()}},
        [key](std::span<const std::uint8_t> message) { return *platform::base64Decode(key->sign(message)); },
        [client = https](const Json& description) { return smart::ZYLSmartHTTP::request(description, *client); });
  }
};

RealCoordinator::RealCoordinator(std::shared_ptr<host::HostService> service,
                                 const platform::HttpsClient::TestOptions& backend, const std::filesystem::path& root,
                                 std::function<void()> drain)
    : parts_(std::make_unique<Parts>()) {
  Parts& parts = *parts_;
  parts.service = std::move(service);
  parts.https = std::make_shared<platform::HttpsClient>(backend);
  // Both devices of this installation registered, the host's under the key
  // its TLS identity pins, into the stores the internet clients read.
  const std::string hostID = parts.service->hostID();
  const auto hostKey =
      std::make_shared<backend::DeviceKey>(host::ZYLDeviceIdentity::loaded().identity().privateKey.get());
  parts.hostAccount = parts.account("host", hostID, hostKey);
  // The player is a second device with a key and id of its own: host id "abc" gives "abc-player".
  parts.playerAccount = parts.account("player", hostID + "-player", std::make_shared<backend::DeviceKey>());
  smart::ZYLSmartAccount::link(*parts.hostAccount, *parts.playerAccount);
  // The callback holds this local by reference, which is sound because `get` below does not return
  // before the promise is set. A failed activation is rethrown there and ends the constructor.
  // Nothing drains the main queue during that wait, so the callback has to come from another
  // thread or from within `activate` itself.
  std::promise<void> activated;
  smart::ZYLSmartAccount::activate(parts.hostAccount, parts.playerAccount, "Studio",
                                   [&activated](std::exception_ptr failure, Json) {
                                     if (failure)
                                       activated.set_exception(failure);
                                     else
                                       activated.set_value();
                                   });
  activated.get_future().get();

  // The application's objects; each client reuses its role's account
  // above (the host's stream intents link the two).
  const auto reusing = [](std::shared_ptr<smart::ZYLSmartAccount> account) {
    player::InternetEngine engine = player::InternetEngine::real();
    // Ignores the role, path and signer it is offered and returns the account captured by value,
    // so each engine also keeps its account alive.
    engine.makeAccount = [account](player::InternetRole, const std::filesystem::path&, Json,
                                   smart::ZYLSmartAccount::Sign) { return account; };
    return engine;
  };
  const platform::UserDefaults defaults("host-peer-coordinator", root / "coordinator");
  const core::ZYLTLSIdentity& tls = host::ZYLDeviceIdentity::loaded().identity();
  parts.hostClient = player::InternetClient::create(
      player::InternetRole::host, defaults, [&tls, hostID] { return player::InternetIdentity(tls, hostID); }, true,
      reusing(parts.hostAccount));
  // The same TLS identity and host id as the host client; what sets the player apart here is its
  // role and account.
  parts.playerClient = player::InternetClient::create(
      player::InternetRole::player, defaults, [&tls, hostID] { return player::InternetIdentity(tls, hostID); }, true,
      reusing(parts.playerAccount));
  // The discovery task finishes at once with an empty snapshot, so this workspace learns of no
  // hosts from it.
  parts.workspace = player::PlayerWorkspace::create(
      true, player::PlayerWorkspace::suite(true, root / "workspace"), 0,
      []() -> player::PlayerWorkspace::Task<core::ZYLDiscoverySnapshot> { co_return core::ZYLDiscoverySnapshot{}; },
      [] {});
  parts.role = std::make_unique<host::ZYLHostRole>(false, roleDependencies(parts.service));
  // Names the heap object and not a local, so the lambdas below stay valid after the constructor
  // returns, for as long as `parts.role` lives.
  host::ZYLHostRole& role = *parts.role;
  // The peer's display is a fake one: nothing to watch.
  parts.adapter = std::make_shared<player::HostRoleInternet>(
      role,
      player::HostReadCache::Reads{[&role] { return role.availableDesktopInputs(); },
                                   [&role] { return role.sourceSnapshot(); }},
      player::HostRoleInternet::DisplayWatcher());
  parts.sessions =
      player::InternetSessions::create(parts.adapter, parts.workspace, parts.hostClient, parts.playerClient);
  // Switched on after the sessions exist, so that they are in place before the host becomes
  // available.
  parts.hostClient->setAvailability(true);

  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (true) {
    // Work posted to the main queue runs nowhere else in this loop; without it the client could
    // not get on with whatever it does there.
    drain();
    const player::InternetClient& client = *parts.hostClient;
    const Json& snapshot = client.snapshot;
    // The order counts: a const lookup of a key that is absent is not allowed, so `contains` has
    // to come before the index.
    const bool registered = snapshot.is_object() && snapshot.contains("device_id") && snapshot["device_id"].is_string();
    if (client.broker && *client.supported.current() && client.acceptingRequests() && registered) {
      parts.deviceID = snapshot["device_id"].get<std::string>();
      break;
    }
    // Checked after the readiness test, so a client that became ready during the last sleep still
    // counts.
    if (std::chrono::steady_clock::now() >= limit) {
      // Which of the conditions held, so that a failure names its cause.
      throw std::runtime_error(std::string("the host's internet client never became ready: broker ") +
                               (client.broker ? "made" : "none") + ", supported " +
                               (*client.supported.current() ? "yes" : "no") + ", enabled " +
                               (*client.enabled.current() ? "yes" : "no") + ", accepting " +
                               (client.acceptingRequests() ? "yes" : "no") + ", registered " +
                               (registered ? "yes" : "no") + ", status " + std::string(client.statusKey()) +
                               ", detail " + std::string(client.detailKey()));
    }
    std::this_thread::sleep_for(10ms);
  }
}

// Everything is closed while all of it still exists, then released from the top down. The sessions
// share the adapter, and the adapter's reads refer to the role, so the role may go only after
// both.
RealCoordinator::~RealCoordinator() {
  Parts& parts = *parts_;
  parts.sessions->close();
  parts.hostClient->close();
  parts.playerClient->close();
  parts.workspace->shutdown();
  parts.sessions.reset();
  parts.adapter.reset();
  parts.role.reset();
  parts.hostClient.reset();
  parts.playerClient.reset();
  // The engine's brokers end on a pool thread that still holds the accounts.
  const std::weak_ptr<smart::ZYLSmartAccount> host = parts.hostAccount;
  const std::weak_ptr<smart::ZYLSmartAccount> player = parts.playerAccount;
  parts.hostAccount.reset();
  parts.playerAccount.reset();
  // A bounded wait: the accounts expire when their last owner lets go, and after 10 s teardown
  // goes on regardless.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!(host.expired() && player.expired()) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(10ms);
}

const std::string& RealCoordinator::deviceID() const { return parts_->deviceID; }

// Throws to its caller when `access` has no route, unlike `command`, which turns failures into
// events.
void RealCoordinator::decide(const std::string& access, const std::string& request, bool approve) {
  const auto route = parts_->sessions->hostRoutes.find(access);
  if (route == parts_->sessions->hostRoutes.end()) throw std::runtime_error("no internet route for the request");
  parts_->service->decideInternet(route->second, request, approve);
}

// Claims every line whose first word is "invite", even a malformed one, so true means handled and
// not that the invitation succeeded.
bool RealCoordinator::command(const std::string& line) {
  const auto words = commandWords(line);
  if (words.empty() || words[0] != "invite") return false;
  try {
    if (words.size() < 2 || words.size() > 3) throw std::runtime_error("invite PLAYER-DEVICE-ID [INPUTS]");
    // "invite dev-1 5" asks for inputs 5, "invite dev-1" for 3. A word that is not a number makes
    // `stoi` throw, which the handler below reports like any other failure.
    const int inputs = words.size() == 3 ? std::stoi(words[2]) : 3;
    const auto devices = parts_->hostClient->devices.current();
    const auto device = std::find_if(devices->begin(), devices->end(),
                                     [&words](const player::InternetDevice& each) { return each.id == words[1]; });
    if (device == devices->end()) throw std::runtime_error("no such device of the account");
    parts_->sessions->beginHostIntent(*device, parts_->adapter->sourceSnapshot(), inputs);
    // A refused invitation leaves the state as it was: say why.
    if (*parts_->sessions->outgoingState.current() == parts_->outgoingState)
      throw std::runtime_error("not invited: " + *parts_->sessions->detail.current());
    watch();
  } catch (const std::exception& error) {
    emitEvent({{"event", "error"}, {"command", line}, {"error", error.what()}});
  }
  return true;
}

// Compares with the last reported state, so what happens between two calls is lost: a change from
// one state to another and back emits nothing.
void RealCoordinator::watch() {
  const std::string state = *parts_->sessions->outgoingState.current();
  if (state == parts_->outgoingState) return;
  parts_->outgoingState = state;
  emitEvent({{"event", "outgoingState"}, {"state", state}, {"detail", *parts_->sessions->detail.current()}});
}

}  // namespace zyl::test::host_peer
