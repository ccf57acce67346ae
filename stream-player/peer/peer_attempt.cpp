// The attempt: setup, inspect, decide, request, wait, accept; and the
// withdrawal of a request that did not succeed.
#include <atomic>
#include <chrono>

#include "platform/clock.hpp"
#include "platform/host_name.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;
template <class T = void>
using Task = platform::MainTask<T>;

namespace {

constexpr std::size_t kLineLimit = 16384;
constexpr auto kConnectTime = 6s;
constexpr auto kReplyTime = 10s;
constexpr auto kPollPause = 250ms;
constexpr auto kDecisionTime = 120s;
constexpr int kPairingInputs = 7;
constexpr std::string_view kFallbackLabel = "ZYL Stream Player Linux";

smart::ZYLSmartError failure(std::string code) { return smart::ZYLSmartError(std::move(code), false, 0); }

// A missing or non-string state gives an empty string, which run() reports as request_ended.
std::string stateOf(const Json& reply) {
  const auto state = reply.find("state");
  if (state == reply.end() || !state->is_string()) return {};
  return state->get<std::string>();
}

}  // namespace

// What one attempt opened; the withdrawal keeps its own copy.
struct PlayerPeerConnection::Attempt {
  std::shared_ptr<core::ZYLDeviceIdentity> identity;
  std::shared_ptr<core::ZYLTrustStore> trustStore;
  std::shared_ptr<host::ZYLLocalStore> localStore;
  std::string localID;
  std::vector<host::ZYLLocalRecord> snapshot;
  std::string address;
  std::uint16_t port = 0;
};

// Runs one step: connect, send one line, read one line. Without a pin it accepts the key the host
// presents; with one, only that key. A cleanup step has no owner, so it neither registers its
// connection nor stops on a cancel.
platform::MainTask<Json> PlayerPeerConnection::exchange(std::weak_ptr<PlayerPeerConnection> weak,
                                                        std::shared_ptr<Attempt> attempt, Json envelope,
                                                        std::optional<std::string> pin, bool cleanup) {
  const auto open = [attempt, pin] {
    // Inside the handshake: a host that presents another key than the pin
    // is refused before anything is sent.
    // The transport reports every refusal alike; the flag keeps ours apart.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto check = [pin, refused](const std::string& presented) {
      if (!pin || presented == *pin) return;
      refused->store(true);
      throw core::ZYLDevicePairingError::targetChanged();
    };
    try {
      return core::ZYLSecureConnection::connect(attempt->address, attempt->port, *attempt->identity,
                                                attempt->trustStore, core::ZYLPeerTrustPolicy::local(check),
                                                kConnectTime);
    } catch (...) {
      // The flag is set before the check throws, so it still tells a changed key from a network
      // failure when the transport has replaced the exception.
      if (refused->load()) throw core::ZYLDevicePairingError::targetChanged();
      throw;
    }
  };
  const Connection connection = co_await platform::task::offMain(open);
  // Closes this step's connection however the step ends.
  struct Closer {
    Connection connection;
    std::weak_ptr<PlayerPeerConnection> owner;
    ~Closer() {
      connection->close();
      if (auto self = owner.lock()) {
        // The lock is declared after self, so the mutex is released before what may be the last
        // reference to its owner.
        std::lock_guard lock(self->mutex_);
        // Clears the slot only if it still holds this step's connection; cancel() may have emptied
        // it already.
        if (self->connection_ == connection) self->connection_.reset();
      }
    }
  } closer{connection, cleanup ? std::weak_ptr<PlayerPeerConnection>() : weak};
  if (!cleanup) {
    auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    // Registration has to come before the cancel check. A cancel() that ran earlier is seen by the
    // check, and one that runs later finds the connection and closes it; the other order would
    // leave a gap between the two.
    self->keep(connection);
    // A cancel() between the connect and keep() found nothing to close.
    if (self->taskCancelled()) throw platform::CancellationError();
  }

  // Set before talk is built, because the lambda copies the envelope. The inspect step learns the
  // key only here, from the connection itself.
  envelope["targetKey"] = connection->peerFingerprint();
  if (pin && *pin != connection->peerFingerprint()) throw core::ZYLDevicePairingError::targetChanged();
  const auto talk = [connection, envelope, ownKey = attempt->identity->fingerprint()] {
    // The result of checked is not used, so a refusal can only show as an exception; here that
    // means before anything is written to the host.
    smart::ZYLSmartJSON::checked(Json{{"op", "local_envelope"}, {"value", envelope}});
    const std::string line = wire::encode(envelope, kLineLimit) + "\n";
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    const platform::Bytes received = connection->receiveLine(kLineLimit, kReplyTime);
    Json reply = wire::object(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()),
                              kLineLimit);
    // The reply is checked together with the request and both keys, which ties it to this
    // exchange.
    smart::ZYLSmartJSON::checked(Json{{"op", "local_reply"},
                                      {"value", reply},
                                      {"request", envelope},
                                      {"initiatorKey", ownKey},
                                      {"targetKey", connection->peerFingerprint()}});
    return reply;
  };
  Json reply = co_await platform::task::offMain(talk);
  // A reply that arrives after a cancel is dropped, so the attempt does not act on it.
  if (!cleanup && (weak.expired() || weak.lock()->taskCancelled())) throw platform::CancellationError();
  co_return reply;
}

platform::MainTask<> PlayerPeerConnection::withdraw(std::shared_ptr<Attempt> attempt, Json envelope) {
  try {
    // The pin is the targetKey of the request being withdrawn, so only the host that was asked
    // gets the withdrawal. The empty weak pointer lets this step go on when the player object is
    // gone or cancelled.
    auto step = exchange({}, std::move(attempt), envelope, envelope.at("targetKey").get<std::string>(), true);
    co_await step;
  } catch (...) {
    // A withdrawal that fails changes nothing: the host's request expires.
  }
}

// Every stage leaves by throwing, and the one catch at the end decides whether a request must be
// withdrawn before it calls ended(). The object is held only for short stretches between awaits,
// so dropping it ends the attempt at the next owner() call.
platform::MainTask<> PlayerPeerConnection::run(std::weak_ptr<PlayerPeerConnection> weak, FirstDraft firstDraft,
                                               Completion completion) {
  // After every await the object must still exist.
  auto owner = [&weak] {
    auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    return self;
  };
  std::shared_ptr<Attempt> attempt;
  std::optional<Json> request;  // present once a request reached the host
  // Turns true once the trust record is stored and only the last check is left; from then on an
  // error no longer withdraws the request.
  bool finalCheck = false;
  try {
    PlayerComputer computer;
    std::optional<platform::UserDefaults> defaults;
    std::string nameSpace;
    std::optional<std::filesystem::path> trustRoot;
    {
      auto self = owner();
      computer = self->computer_;
      defaults = self->defaults_;
      nameSpace = self->namespace_;
      trustRoot = self->trustRoot_;
    }
    // Tested before any key or store is opened; a host name or an IPv6 literal ends here.
    if (!dottedIPv4(computer.address)) throw failure("invalid_local_address");

    // Setup: the keychain and the stores read files.
    const auto setup = [computer, defaults, nameSpace, trustRoot]() mutable {
      auto opened = std::make_shared<Attempt>();
      opened->identity = std::make_shared<core::ZYLDeviceIdentity>(nameSpace);
      opened->trustStore = core::ZYLTrustStore::create(nameSpace);
      opened->localID = localDeviceID(*defaults);
      // Needs localID and the identity's fingerprint, so both are set up first.
      opened->localStore = std::make_shared<host::ZYLLocalStore>(opened->localID, opened->identity->fingerprint(),
                                                                 "player", trustRoot);
      // The records as they were at the start; the binding taken from them is what later reads of
      // the store are compared with.
      opened->snapshot = opened->localStore->records();
      opened->address = computer.address;
      opened->port = computer.controlPort;
      return opened;
    };
    attempt = co_await platform::task::offMain(setup);
    const std::string knownID = computer.verifiedDeviceID.value_or(computer.advertisedID.value_or(""));

    // Inspect: whatever key the host presents, this step only.
    Json inspect = host::ZYLLocalAccess::envelope("inspect", wire::nonce(), wire::nonce(), attempt->localID,
                                                  "player", knownID, std::string(64, '0'));
    Task<Json> step = exchange(weak, attempt, std::move(inspect), std::nullopt, false);
    const Json inspected = co_await step;
    // From here on the id and key of the reply count, not knownID; hostKey is the pin of the later
    // steps.
    const std::string hostID = wire::text(inspected, "targetId", 128);
    const std::string hostKey = wire::text(inspected, "targetKey", 128);
    set(owner()->fingerprint_, hostKey);

    // Decide.
    const std::string binding = host::ZYLLocalStore::binding(attempt->snapshot, hostID);
    const auto decide = [attempt, hostID, hostKey, binding] {
      // A binding that differs from the snapshot means the store changed while the host was being
      // inspected, so the decision would rest on old data.
      if (attempt->localStore->binding(hostID) != binding) throw core::ZYLSecurityError::staleAuthorization();
      for (const auto& record : attempt->localStore->records()) {
        if (record.id != hostID) continue;
        // A known id with another key stops the attempt before anything is requested; an id
        // without a record passes through the loop.
        if (record.key != hostKey) throw core::ZYLDevicePairingError::targetChanged();
        break;
      }
    };
    co_await platform::task::offMain(decide);
    // A first stream needs both an empty binding and a caller that supplied a draft. Otherwise an
    // ordinary pairing is requested with kPairingInputs.
    const bool firstStream = binding.empty() && firstDraft;
    int requested = kPairingInputs;
    if (firstStream) {
      Task<std::optional<int>> draft = firstDraft(hostKey);
      const std::optional<int> answer = co_await draft;
      // Declining counts as a cancellation, so the phase returns to idle without a text. No
      // request exists yet, so nothing is withdrawn.
      if (!answer) throw platform::CancellationError();
      requested = *answer;
    }
    const auto recheck = [attempt, hostID, binding] {
      // The draft may wait on the user for a long time, so the binding is read again just before
      // the request.
      if (attempt->localStore->binding(hostID) != binding) throw core::ZYLSecurityError::staleAuthorization();
    };
    co_await platform::task::offMain(recheck);

    // Request.
    Json envelope = host::ZYLLocalAccess::envelope(firstStream ? "requestFirstStream" : "requestPairing",
                                                   wire::nonce(), wire::nonce(), attempt->localID, "player", hostID,
                                                   hostKey);
    const std::string hostName = platform::localizedHostName();
    envelope["label"] = hostName.empty() ? std::string(kFallbackLabel) : hostName;
    envelope["platform"] = std::string(core::kThisPlatform);
    envelope["inputDevices"] = host::ZYLLocalInputFlags::json(requested);
    set(owner()->phase_, Phase::pairing);
    // Set before the exchange, not after it: if the reply is lost, the host may already hold the
    // request, and the catch must still withdraw it.
    request = envelope;
    step = exchange(weak, attempt, envelope, hostKey, false);
    Json reply = co_await step;

    // Wait for the host's user.
    const auto deadline = platform::monotonicNow() + kDecisionTime;
    for (;;) {
      const std::string state = stateOf(reply);
      // The deadline matters only while the state is pending. If 119.9 s have passed, the loop
      // sleeps 250 ms and polls once more at about 120.15 s; an acceptance in that reply still
      // counts, while another pending ends the attempt.
      if (state == "pending" && platform::monotonicNow() < deadline) {
        owner()->setDetail("Waiting for Host");
        co_await platform::task::sleepFor(kPollPause);
        // A copy of the request, so requestId and nonce stay the same and the original keeps its
        // command for the withdrawal.
        Json poll = envelope;
        poll["command"] = "pairingStatus";
        poll.erase("label");
        poll.erase("platform");
        poll.erase("inputDevices");
        step = exchange(weak, attempt, std::move(poll), hostKey, false);
        reply = co_await step;
        continue;
      }
      const auto record = reply.find("record");
      // An acceptance counts only with a record object. Any other state becomes the failure code,
      // so "declined" reaches peerFailureText under that name.
      if (state == "accepted" && record != reply.end() && record->is_object()) break;
      throw failure(state.empty() ? "request_ended" : state);
    }

    // Accept.
    int granted = 0;
    if (firstStream) {
      const auto inputs = reply.find("inputDevices");
      granted = inputs == reply.end() ? 0 : host::ZYLLocalInputFlags::mask(*inputs);
      // The host may grant less than was asked but not more. With requested 5 and granted 7, 7 &
      // ~5 is 2 and the attempt fails; granted 1 gives 0 and passes.
      if ((granted & ~requested) != 0) throw failure("scope_denied");
    }
    const host::ZYLLocalRecord remote = host::ZYLLocalRecord::parse(reply.at("record"));
    const auto remember = [attempt, remote, hostID, hostKey, computer, binding] {
      // Hands over the binding the decision was based on, along with the new record.
      return attempt->localStore->remember(remote, hostID, hostKey, computer.name, computer.address,
                                           computer.platform, binding);
    };
    const host::ZYLLocalRecord stored = co_await platform::task::offMain(remember);
    DesktopTarget target;
    {
      auto self = owner();
      // This and didPair come before the final check, so they stay in effect even if that check
      // throws.
      self->computer_.verifiedDeviceID = hostID;
      if (const auto didPair = self->didPair_) didPair(hostID);
      target.computer = owner()->computer_;
    }
    target.hostID = hostID;
    target.fingerprint = hostKey;
    target.identity = attempt->identity;
    target.store = attempt->trustStore;
    target.localID = attempt->localID;
    target.epoch = stored.epoch;
    target.localRecord = stored;
    target.localStore = attempt->localStore;
    // The consent carries the id and nonce of the request the host's user answered, with the
    // inputs really granted.
    if (firstStream)
      target.firstConsent =
          DesktopTarget::FirstConsent{envelope.at("requestId").get<std::string>(),
                                      envelope.at("nonce").get<std::string>(), granted};
    finalCheck = true;
    const auto check = [target] { target.check(); };
    co_await platform::task::offMain(check);

    auto self = owner();
    self->target_ = target;
    set(self->paired_, true);
    set(self->phase_, Phase::complete);
    self->setDetail("");
    // The target and phase are set first, so the callback can read them. The task is still present
    // here, so a connect() from inside the callback returns without starting anything.
    if (completion) completion(target);
    self->ended(nullptr, false);
  } catch (...) {
    const auto error = std::current_exception();
    if (request && !finalCheck) {
      Json withdrawal = *request;
      // Polls changed only copies, so the command here is still one of the two request commands.
      withdrawal["command"] = withdrawal.at("command") == "requestFirstStream" ? "cancelFirstStream" : "cancelPairing";
      withdrawal.erase("label");
      withdrawal.erase("platform");
      withdrawal.erase("inputDevices");
      // Not awaited, since co_await is not allowed inside a catch handler; the attempt settles
      // without the withdrawal's outcome.
      withdraw(attempt, std::move(withdrawal));
    }
    // The cancelled flag is read before ended() clears the task that holds it.
    if (auto self = weak.lock()) self->ended(error, self->taskCancelled());
  }
}

}  // namespace zyl::player
