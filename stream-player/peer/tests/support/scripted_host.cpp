/*
 * Plays the host's side of the pairing on loopback: each connection delivers one line, which is
 * recorded and passed to the test's script, and the script's answer, if there is one, goes back.
 * `reply`, `record` and `line` build the documents a script returns. Tests read the recorded lines
 * while connections are being served, so access to them goes through the mutex.
 */
#include "stream-player/peer/tests/support/scripted_host.hpp"

#include <chrono>
#include <string_view>

#include "platform/keychain.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::test {

using namespace std::chrono_literals;

ScriptedHost::ScriptedHost(Script script) : script_(std::move(script)) {
  // The host's keys live in a folder of its own, apart from the player's.
  const platform::Keychain keychain(folder_.path() / "host-keys");
  identity_ = std::make_shared<core::ZYLDeviceIdentity>("com.zyl.test.host", keychain);
  // Made up front, so a later swap just has to start a listener.
  other_ = std::make_shared<core::ZYLDeviceIdentity>("com.zyl.test.other-host", keychain);
  listener_ = listen(*identity_, 0);
  // The listener was started on port 0, so the real port is known only now. A swap reuses it.
  port_ = *listener_->port();
}

ScriptedHost::~ScriptedHost() {
  // The listeners go first, because their callback uses this object's script, lines and mutex.
  listener_.reset();
  swapped_.reset();
}

std::shared_ptr<core::ZYLSecureListener> ScriptedHost::listen(const core::ZYLDeviceIdentity& identity,
                                                              std::uint16_t port) {
  auto listener = core::ZYLSecureListener::create(
      port, identity, core::ZYLTrustStore::create("com.zyl.test.host"),
      core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s,
      [this](core::ZYLSecureListener::Result result) { handle(std::move(result)); }, "127.0.0.1");
  listener->start();
  return listener;
}

void ScriptedHost::handle(core::ZYLSecureListener::Result result) {
  auto* connection = std::get_if<std::shared_ptr<core::ZYLSecureConnection>>(&result);
  // Results other than a connection are dropped and do not count towards the index.
  if (!connection) return;
  const std::size_t index = connections_++;
  try {
    // Waits up to 30 s for a line of at most 1,048,576 bytes.
    const auto bytes = (*connection)->receiveLine(1 << 20, 30s);
    const Json envelope = Json::parse(std::string(bytes.begin(), bytes.end()));
    {
      // Released before the script runs: a script may sleep for seconds, and `lines` must not wait
      // for it.
      std::lock_guard lock(mutex_);
      lines_.push_back(envelope);
    }
    // The key comes from the connection itself, not from what the envelope claims.
    const auto answer = script_(envelope, index, (*connection)->peerFingerprint());
    // Swapped before the reply leaves, so the player's next step meets it.
    if (swapAfter_ && index + 1 == *swapAfter_) {
      // Cancelled first, so the other identity can listen on the same port. With a swap after 1,
      // this happens at index 0.
      listener_->cancel();
      swapped_ = listen(*other_, port_);
    }
    if (answer) {
      (*connection)->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size()));
      (*connection)->receiveAvailable(1);  // hold the line open until the player closes it
    }
  } catch (...) {
    // The player closed the step.
  }
}

// Returns a copy, so callers can go through it without the lock.
std::vector<platform::Json> ScriptedHost::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ScriptedHost::linesWith(const std::string& command) const {
  std::size_t count = 0;
  for (const auto& line : lines()) count += line.value("command", "") == command ? 1 : 0;
  return count;
}

// Echoes the ids, nonce and target key of the envelope. A missing field throws, `handle` catches
// it, and the player gets no reply.
platform::Json ScriptedHost::reply(const Json& envelope, const std::string& state, const std::string& playerKey) {
  Json answer{{"product", "ZYLStreamLocalAccess"},
              {"version", 4},
              {"requestId", envelope.at("requestId")},
              {"nonce", envelope.at("nonce")},
              {"initiatorId", envelope.at("initiatorId")},
              {"initiatorKey", playerKey},
              {"targetId", "host-1"},
              {"targetKey", envelope.at("targetKey")},
              {"targetRole", "host"},
              {"targetPlatform", "linux"}};
  // An empty state leaves the field out altogether.
  if (!state.empty()) answer["state"] = state;
  return answer;
}

// Describes the player as the host sees it. The pair id and revision are fixed, so repeated
// pairings yield the same ones.
platform::Json ScriptedHost::record(const Json& envelope, const std::string& playerKey, int inputs) {
  return Json{{"version", 3},
              {"id", envelope.at("initiatorId")},
              {"key", playerKey},
              {"name", "Ruang tamu"},
              {"address", "127.0.0.1"},
              {"platform", "linux"},
              {"peerRole", "player"},
              {"localRole", "host"},
              {"pairId", std::string(32, '5')},
              {"revision", std::string(32, '6')},
              {"inputDevices", host::ZYLLocalInputFlags::json(inputs)},
              {"autoJoin", false},
              {"revoked", false},
              {"remoteRevision", ""},
              {"availableInputs", host::ZYLLocalInputFlags::json(7)},
              {"epoch", "e"}};
}

// The newline ends the message for a reader that takes whole lines.
std::string ScriptedHost::line(const Json& document) { return smart::DesktopWire::encode(document, 1 << 20) + "\n"; }

}  // namespace zyl::test
