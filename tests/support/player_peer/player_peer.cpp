// zyl-test-player-peer: the player's session manager with its own listener
// in a process of its own, the peer a host's tests ask to stream. Its
// folders, keychain and stores are temporary and removed at exit. Requests
// wait for the player's user, whom the test plays through commands.
//
//   zyl-test-player-peer [--port N]
//
// The listener serves on 127.0.0.1 at N (default 28001, the player's port;
// a fixed port also answers discovery). A stream the player accepts is
// committed by the host and becomes a session the player asks the host for,
// as the application does.
//
// Commands, one a line on standard input:
//   decide accept [INPUTS] | decide decline   the oldest undecided request;
//                                             INPUTS defaults to those asked
//   pair ADDRESS PORT                         asks the host whose control
//                                             server is there to pair, through
//                                             the player's peer connection
//                                             (no first stream)
//   quit                                      (or end of input) shuts down
// Events, one JSON object a line on standard output: "ready" (the player's
// "id", "key" and "port"), "request" ("requestId", "command", "nonce", "initiatorId", "inputs"),
// "decided", "session" (a committed stream became the session "id"),
// "changed" and "ended" ("id", "text"), "paired" (the pairing ended: "ok";
// on success "hostId", the connection's own "localId" and "localKey" and
// its store's "records", each "id", "key", "pairId"; else "detail"),
// "error", "quit".
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/local_access_user.hpp"
#include "tests/support/peer_io.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::player::DesktopSessions;
using zyl::player::PlayerPeerConnection;
using zyl::test::emitEvent;

constexpr const char* kPlayerID = "player-1";

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "zyl-test-player-peer: " << why << "\n";
  std::exit(64);
}

// A port's decimal text, or nothing.
std::optional<std::uint16_t> portOf(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::uint16_t parsePort(int argc, char** argv) {
  std::uint16_t port = 28001;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument != "--port" || index + 1 >= argc) usage("unknown argument " + std::string(argument));
    const auto value = portOf(argv[++index]);
    if (!value) usage("bad port");
    port = *value;
  }
  return port;
}

// The listener's start; its failure's text lands in `failure`.
zyl::platform::MainTask<> listen(std::shared_ptr<DesktopSessions> sessions,
                                 std::shared_ptr<zyl::core::ZYLDeviceIdentity> identity,
                                 std::shared_ptr<zyl::host::ZYLLocalStore> store,
                                 std::shared_ptr<zyl::core::ZYLTrustStore> tlsStore,
                                 std::shared_ptr<std::string> failure) {
  try {
    co_await sessions->startLocal(std::move(identity), std::move(store), std::move(tlsStore));
  } catch (const std::exception& error) {
    *failure = error.what();
    if (failure->empty()) *failure = "listener start failed";
  }
}

// A pairing the player asks a host for, as the application's "Add Pair"
// does: the player's peer connection, its identity, defaults and store
// under `folder`, apart from the listener's.
class Pairing {
 public:
  explicit Pairing(const std::filesystem::path& folder)
      : defaults_("com.zyl.test.player.pairing", folder / "pairing-defaults"), root_(folder / "Paired") {}

  // One attempt at a time; a finished one is replaced.
  void start(const std::string& address, std::uint16_t port) {
    if (peer_ && peer_->running()) throw std::runtime_error("a pairing is running");
    zyl::player::PlayerComputer computer;
    computer.id = "computer-1";
    computer.name = "Host";
    computer.address = address;
    computer.platform = "linux";
    computer.controlPort = port;
    target_.reset();
    reported_ = false;
    peer_ = PlayerPeerConnection::create(std::move(computer), defaults_,
                                         std::string(PlayerPeerConnection::kPlayerNamespace), root_,
                                         [](const std::string&) {}, [](const std::string&) {});
    peer_->connect({}, [this](const zyl::player::DesktopTarget& target) { target_ = target; });
  }

  // Reports the attempt once it ended.
  void watch() {
    if (!peer_ || reported_ || peer_->running()) return;
    reported_ = true;
    if (*peer_->phase().current() != PlayerPeerConnection::Phase::complete || !target_ || !target_->localStore) {
      emitEvent({{"event", "paired"}, {"ok", false}, {"detail", *peer_->detail().current()}});
      return;
    }
    Json records = Json::array();
    for (const auto& record : target_->localStore->records())
      records.push_back({{"id", record.id}, {"key", record.key}, {"pairId", record.pairId}});
    emitEvent({{"event", "paired"},
               {"ok", true},
               {"hostId", target_->hostID},
               {"localId", target_->localID},
               {"localKey", target_->identity ? target_->identity->fingerprint() : ""},
               {"records", std::move(records)}});
  }

  void cancel() {
    if (peer_) peer_->cancel();
  }
  bool running() const { return peer_ && peer_->running(); }

 private:
  zyl::platform::UserDefaults defaults_;
  std::filesystem::path root_;
  std::shared_ptr<PlayerPeerConnection> peer_;
  std::optional<zyl::player::DesktopTarget> target_;
  bool reported_ = false;
};

// The player's user, as the test plays it.
class User {
 public:
  User(std::shared_ptr<DesktopSessions> sessions, Pairing& pairing)
      : sessions_(std::move(sessions)), pairing_(pairing) {}

  // Reports requests and sessions that appeared since the last look.
  void watch() {
    if (const auto access = sessions_->localAccess()) user_.watch(*access);
    for (const auto& id : sessions_->ids()) {
      if (sessionsSeen_.insert(id).second) emitEvent({{"event", "session"}, {"id", id}});
    }
    pairing_.watch();
  }

  // False once told to quit.
  bool command(const std::string& line) {
    const auto parts = zyl::test::commandWords(line);
    if (parts.empty()) return true;
    try {
      if (parts[0] == "quit") return false;
      if (parts[0] == "decide" && parts.size() >= 2 && (parts[1] == "accept" || parts[1] == "decline")) {
        decide(parts[1] == "accept", parts.size() > 2 ? std::optional<int>(std::stoi(parts[2])) : std::nullopt);
      } else if (parts[0] == "pair" && parts.size() == 3) {
        const auto port = portOf(parts[2]);
        if (!port) throw std::runtime_error("bad port");
        pairing_.start(parts[1], *port);
      } else {
        emitEvent({{"event", "error"}, {"command", line}, {"error", "unknown command"}});
      }
    } catch (const std::exception& error) {
      emitEvent({{"event", "error"}, {"command", line}, {"error", error.what()}});
    }
    return true;
  }

 private:
  void decide(bool accept, std::optional<int> inputs) { user_.decide(sessions_->localAccess(), accept, inputs); }

  std::shared_ptr<DesktopSessions> sessions_;
  Pairing& pairing_;
  zyl::test::LocalAccessUser user_;
  std::set<std::string> sessionsSeen_;
};

int run(std::uint16_t port) {
  const zyl::test::TempFolder folder;
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", (folder.path() / "config").string());
  const zyl::test::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
  const zyl::test::ScopedEnvironment cache("XDG_CACHE_HOME", (folder.path() / "cache").string());
  const zyl::test::ScopedEnvironment keys("ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string());
  zyl::platform::TestMainQueue mainQueue;

  auto identity = std::make_shared<zyl::core::ZYLDeviceIdentity>("com.zyl.test.player",
                                                                 zyl::platform::Keychain(folder.path() / "player"));
  auto store = std::make_shared<zyl::host::ZYLLocalStore>(kPlayerID, identity->fingerprint(), "player",
                                                          folder.path() / "Desktop");
  auto sessions = DesktopSessions::create(port);
  sessions->listenAddress = "127.0.0.1";
  sessions->changed = [](const std::string& id, const std::string& text) {
    emitEvent({{"event", "changed"}, {"id", id}, {"text", text}});
  };
  sessions->ended = [](const std::string& id, const std::string& text) {
    emitEvent({{"event", "ended"}, {"id", id}, {"text", text}});
  };
  auto failure = std::make_shared<std::string>();
  auto started = listen(sessions, identity, store, zyl::core::ZYLTrustStore::create("com.zyl.test.player"), failure);
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (!started.done() && std::chrono::steady_clock::now() < limit) {
    if (mainQueue.runPending() == 0) std::this_thread::sleep_for(2ms);
  }
  const auto listener = sessions->localListener();
  if (!started.done() || !failure->empty() || !listener) {
    emitEvent({{"event", "error"}, {"error", failure->empty() ? "the listener did not start" : *failure}});
    return 1;
  }
  emitEvent({{"event", "ready"}, {"id", kPlayerID}, {"key", identity->fingerprint()}, {"port", port}});

  Pairing pairing(folder.path());
  User user(sessions, pairing);
  zyl::test::LineReader input;
  for (bool running = true; running;) {
    mainQueue.runPending();
    user.watch();
    const auto lines = input.poll(20ms);
    if (!lines) break;
    for (const auto& line : *lines) {
      if (!user.command(line)) running = false;
    }
  }
  // A pairing still running ends before its folders go.
  pairing.cancel();
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       pairing.running() && std::chrono::steady_clock::now() < until;) {
    if (mainQueue.runPending() == 0) std::this_thread::sleep_for(2ms);
  }
  sessions->shutdown();
  mainQueue.runPending();
  sessions.reset();
  mainQueue.runPending();
  emitEvent({{"event", "quit"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint16_t port = parsePort(argc, argv);
  return zyl::test::runPeer([port] { return run(port); });
}
