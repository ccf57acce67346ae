/*
 * Supplies the devices, records, requests and listening peers the pairing tests share.
 * ScriptedLocalPeer reads one request per connection, records it, asks its script for a state and
 * wraps that in a complete reply. LocalPairingService instead passes line after line to a real
 * receiver. Both listen on a port the system picks, so start() has to come before port(). Requests
 * are recorded on a connection's thread and read by the test, so a mutex guards the lists.
 */
#include "stream-core/local/tests/local_pairing_peers.hpp"

#include <chrono>

#include "stream-core/protocol/local_wire.hpp"

namespace zyl::test {

using namespace std::chrono_literals;
using platform::Json;
namespace wire = core::ZYLLocalWire;

namespace {

// The callback does nothing, so this policy turns no peer away. Whether a key is acceptable is
// left to the code being tested.
core::ZYLPeerTrustPolicy anyPeer() {
  return core::ZYLPeerTrustPolicy::local([](const std::string&) {});
}

std::string textOf(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// Inside the initializers `id` is the parameter, not the member. Each device gets its own folder
// below `identities`, so two devices with different ids do not share a key.
LocalDevice::LocalDevice(const std::filesystem::path& identities, const std::string& id)
    : id(id),
      identity("test." + id, platform::Keychain(identities / id)),
      store(core::ZYLTrustStore::create("test." + id)) {}

// The id and key are the peer's, while localRole is the owner's. The pair id and revision are
// fixed and differ from each other, so a test would notice if they were swapped.
core::ZYLLocalTrustRecord pairRecord(const LocalDevice& peer, core::ZYLLocalRole ownerRole, const std::string& epoch) {
  core::ZYLLocalTrustRecord record;
  record.id = peer.id;
  record.key = peer.identity.fingerprint();
  record.name = peer.id + " name";
  record.address = "127.0.0.1";
  record.platform = "android";
  record.localRole = ownerRole;
  record.pairID = "0123456789abcdef0123456789abcdef";
  record.revision = "fedcba9876543210fedcba9876543210";
  record.epoch = epoch;
  return record;
}

core::ZYLDiscoveredHost discoveredHost(const std::string& id, const std::string& address, std::uint16_t controlPort,
                                       const std::string& operatingSystem) {
  core::ZYLDiscoveredHost host;
  host.id = id;
  host.name = "Host";
  host.address = address;
  host.controlPort = controlPort;
  host.state = "online";
  host.operatingSystem = operatingSystem;
  host.launchModes = {"desktop"};
  host.mode = "native";
  return host;
}

// Starts from the ten common members and adds what the command needs. Commands such as inspect,
// pairingStatus and commitStream get nothing more, because the receiver's check refuses members
// that do not belong.
Json localRequest(const std::string& command, core::ZYLLocalRole receiverRole, const std::string& receiverId,
                  const std::string& receiverKey, const std::string& requestId, const std::string& nonce) {
  Json request{{"product", "ZYLStreamLocalAccess"},
               {"version", 4},
               {"command", command},
               {"requestId", requestId},
               {"nonce", nonce},
               {"initiatorId", "requester"},
               {"initiatorRole", receiverRole.peer().wireText()},
               {"targetId", receiverId},
               {"targetRole", receiverRole.wireText()},
               {"targetKey", receiverKey}};
  const bool stream = command == "requestFirstStream" || command == "requestStream";
  if (command == "requestPairing" || command == "requestFirstStream") {
    request["label"] = "Requester";
    request["platform"] = "android";
    request["inputDevices"] = core::ZYLLocalInputDevices{}.json();
  }
  // The receiver tests store their pair with these same two values, so an unchanged request names
  // that pair.
  if (command == "revokePairing" || command == "requestStream") {
    request["pairId"] = "00112233445566778899aabbccddeeff";
    request["revision"] = "ffeeddccbbaa99887766554433221100";
  }
  // A player receives the stream, so the request must describe its source. A host gets no source
  // members. For requestStream this is also where inputDevices is added, as the block above covers
  // just the two requests that carry a label.
  if (stream && receiverRole == core::ZYLLocalRole::player) {
    request["inputDevices"] = core::ZYLLocalInputDevices{}.json();
    request["sourceId"] = "default";
    request["sourceGeneration"] = "0123456789abcdef0123456789abcdef";
    request["sourceName"] = "Display";
    request["sourceWidth"] = 1920;
    request["sourceHeight"] = 1080;
  }
  return request;
}

ScriptedLocalPeer::ScriptedLocalPeer(const LocalDevice& device, core::ZYLLocalRole role, Script script)
    : device_(device), role_(role), script_(std::move(script)) {
  // Port 0 lets the system choose a free port, so peers in tests that run side by side do not
  // collide.
  listener_ = core::ZYLSecureListener::create(0, device.identity, nullptr, anyPeer(), 10s,
                                              [this](core::ZYLSecureListener::Result result) {
                                                if (auto* connection = std::get_if<0>(&result)) serve(*connection);
                                              }, "127.0.0.1");
  // Started last, once everything serve() uses has been set up.
  listener_->start();
}

// The listener goes first, as its callback uses the script, the mutex and the lists through
// `this`.
ScriptedLocalPeer::~ScriptedLocalPeer() { listener_.reset(); }

std::uint16_t ScriptedLocalPeer::port() const { return *listener_->port(); }

// Returns a copy made under the lock, so the caller can look through it while further requests
// arrive.
std::vector<Json> ScriptedLocalPeer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<platform::Nanoseconds> ScriptedLocalPeer::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::vector<std::string> ScriptedLocalPeer::commands() const {
  std::vector<std::string> commands;
  // requests() has already copied the list and let go of the lock. A request without a command
  // shows up as an empty string instead of throwing.
  for (const auto& request : requests()) commands.push_back(request.value("command", ""));
  return commands;
}

void ScriptedLocalPeer::serve(const std::shared_ptr<core::ZYLSecureConnection>& connection) {
  try {
    const Json request = platform::parseJson(textOf(connection->receiveLine(wire::kMaximumLine, 10s)));
    std::size_t index = 0;
    {
      // The index is the list's size before the request is added, so the first request gets 0. The
      // lock ends with this block, which leaves the script free to call requests() without
      // blocking itself.
      std::lock_guard lock(mutex_);
      index = requests_.size();
      requests_.push_back(request);
      arrivals_.push_back(platform::monotonicNow());
    }
    const Reply reply = script_(request, index);
    // The identifiers are echoed from the request; if one is missing, at() throws and the
    // connection closes without a reply. initiatorKey is the key the connection presented, not
    // something the request claimed.
    Json fields{{"product", wire::kProduct},
                {"version", wire::kContractVersion},
                {"requestId", request.at("requestId")},
                {"nonce", request.at("nonce")},
                {"initiatorId", request.at("initiatorId")},
                {"initiatorKey", connection->peerFingerprint()},
                {"targetId", device_.id},
                {"targetRole", role_.wireText()},
                {"targetKey", device_.identity.fingerprint()},
                {"targetPlatform", "windows"},
                {"state", reply.state}};
    if (reply.record) fields["record"] = *reply.record;
    if (reply.inputDevices) fields["inputDevices"] = *reply.inputDevices;
    connection->send(platform::asBytes(wire::line(fields, wire::kMaximumLine)));
    // Wait for the requester to hang up, so the reply is not cut short.
    connection->receiveAvailable(1);
  } catch (const std::exception&) {
  }
  // Reached after a reply and after an error alike.
  connection->close();
}

LocalPairingService::LocalPairingService(const LocalDevice& device,
                                         std::shared_ptr<core::ZYLLocalPairingReceiver> receiver)
    : receiver_(std::move(receiver)) {
  // The callback holds its own reference to the receiver and does not touch `this`, so it does not
  // depend on the service object's members.
  listener_ = core::ZYLSecureListener::create(
      0, device.identity, nullptr, anyPeer(), 10s, [receiver = receiver_](core::ZYLSecureListener::Result result) {
        auto* connection = std::get_if<0>(&result);
        if (!connection) return;
        try {
          // Left by an exception alone: receiveLine fails once the requester has hung up or stayed
          // silent too long, and handle() throws when it refuses a line. In both cases the
          // connection is then closed.
          for (;;) {
            const std::string line = textOf((*connection)->receiveLine(wire::kMaximumLine, 10s));
            const std::string reply =
                receiver->handle(line, (*connection)->peerFingerprint(), (*connection)->remoteEndpointAddress(), true);
            (*connection)->send(platform::asBytes(reply));
          }
        } catch (const std::exception&) {
        }
        (*connection)->close();
      }, "127.0.0.1");
  listener_->start();
}

LocalPairingService::~LocalPairingService() { listener_.reset(); }

std::uint16_t LocalPairingService::port() const { return *listener_->port(); }

}  // namespace zyl::test
