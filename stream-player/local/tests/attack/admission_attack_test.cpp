// The attack table: each listener a stranger on the local network reaches
// runs in a network namespace of the test's own (the host side), and an
// attacker in a second namespace, with addresses of its own on a veth pair
// between the two, holds connections open. Four addresses keep more
// connections each open than any listener gives one address: silent TCP
// connections, ClientHellos begun and never finished, TLS connections that
// never send a request, and requests that trickle in a byte at a time. A
// crowd of addresses (16 or 32 networks, 32 IPv6 addresses of one /64)
// holds one silent connection each, opened again the moment the listener
// closes it. While it does, a legitimate peer on the
// host side runs its usual exchange within its own time-outs, a few times
// over, and must get through every time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "platform/io_runtime.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/desktop/tests/helpers/input_fixture.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/network/host_control_server.hpp"
#include "stream-player/local/player_listener.hpp"
#include "stream-player/local/tests/received_until_closed.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::admission_test {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// The host side's addresses on the link; the attackers' share its /16 and
// its /64.
constexpr const char* kHostSide = "10.77.0.1";
constexpr const char* kHostSideV6 = "fd77::1";
// The legitimate peer, on the host side's loopback.
constexpr const char* kPlayer = "127.0.0.1";
// Bounds that turn a hang into a failure; nothing here measures speed.
constexpr auto kPatience = 60s;
// How often the legitimate peer runs its exchange during one attack, each
// time after the attack has opened all its connections once more.
constexpr int kChecks = 3;

enum class Listener { hostControl, engine, desktopInput, playerListener, receiverService, hostInvitation };
enum class Attack { silentTcp, halfClientHello, idleAfterTLS, slowlorisHead };
enum class Crowd { fourAddresses, sixteenNetworks, thirtyTwoNetworks, thirtyTwoIPv6 };

// Who attacks from where, and where the legitimate peer comes from.
struct CrowdSetup {
  std::vector<std::string> addresses;  // the attacker's, with their prefix length
  std::size_t connectionsPerAddress = 1;
  // Between a connection the listener closed and the next one.
  std::chrono::milliseconds pause{0};
};

CrowdSetup setupOf(Crowd crowd) {
  const auto numbered = [](std::size_t count, const auto& address) {
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < count; ++i) addresses.push_back(address(i));
    return addresses;
  };
  switch (crowd) {
    case Crowd::fourAddresses:
      // More connections than any listener lets one address hold.
      return {numbered(4, [](std::size_t i) { return "10.77.0." + std::to_string(i + 2) + "/16"; }), 6, 200ms};
    case Crowd::sixteenNetworks:
      return {numbered(16, [](std::size_t i) { return "10.77." + std::to_string(i + 1) + ".2/16"; })};
    case Crowd::thirtyTwoNetworks:
      return {numbered(32, [](std::size_t i) { return "10.77." + std::to_string(i + 1) + ".2/16"; })};
    case Crowd::thirtyTwoIPv6:
      return {numbered(32, [](std::size_t i) { return "fd77::" + std::to_string(i + 2) + "/64"; })};
  }
  return {};
}

const char* nameOf(Listener listener) {
  switch (listener) {
    case Listener::hostControl: return "HostControl";
    case Listener::engine: return "Engine";
    case Listener::desktopInput: return "DesktopInput";
    case Listener::playerListener: return "PlayerListener";
    case Listener::receiverService: return "ReceiverService";
    case Listener::hostInvitation: return "HostInvitation";
  }
  return "";
}

const char* nameOf(Attack attack) {
  switch (attack) {
    case Attack::silentTcp: return "SilentTcp";
    case Attack::halfClientHello: return "HalfClientHello";
    case Attack::idleAfterTLS: return "IdleAfterTls";
    case Attack::slowlorisHead: return "SlowlorisHead";
  }
  return "";
}

const char* nameOf(Crowd crowd) {
  switch (crowd) {
    case Crowd::fourAddresses: return "FourAddresses";
    case Crowd::sixteenNetworks: return "SixteenNetworks";
    case Crowd::thirtyTwoNetworks: return "ThirtyTwoNetworks";
    case Crowd::thirtyTwoIPv6: return "ThirtyTwoIPv6OfOneNetwork";
  }
  return "";
}

void PrintTo(Listener listener, std::ostream* out) { *out << nameOf(listener); }
void PrintTo(Attack attack, std::ostream* out) { *out << nameOf(attack); }
void PrintTo(Crowd crowd, std::ostream* out) { *out << nameOf(crowd); }

int runIn(const test::NetworkNamespace& where, const std::vector<std::string>& command) { return where.exec(command); }

// The host side and the attacker, joined by a veth pair.
struct Networks {
  test::NetworkNamespace host;
  test::NetworkNamespace attacker;

  // Empty when all went well, else the step that failed. IPv6 addresses
  // skip duplicate detection, which would hold them back for seconds.
  std::string connect(const std::vector<std::string>& attackers) {
    const std::vector<std::pair<const test::NetworkNamespace*, std::vector<std::string>>> steps = {
        {&host, {"ip", "link", "add", "veth-host", "type", "veth", "peer", "name", "veth-attack", "netns", attacker.name()}},
        {&host, {"ip", "addr", "add", std::string(kHostSide) + "/16", "dev", "veth-host"}},
        {&host, {"ip", "-6", "addr", "add", std::string(kHostSideV6) + "/64", "dev", "veth-host", "nodad"}},
        {&host, {"ip", "link", "set", "veth-host", "up"}},
        {&attacker, {"ip", "link", "set", "veth-attack", "up"}},
    };
    for (const auto& [where, command] : steps)
      if (runIn(*where, command) != 0) return command[1] + " " + command[2] + " " + command.back();
    for (const auto& address : attackers) {
      std::vector<std::string> command{"ip", "addr", "add", address, "dev", "veth-attack"};
      if (address.find(':') != std::string::npos) command.push_back("nodad");
      if (runIn(attacker, command) != 0) return "address " + address;
    }
    return {};
  }
};

ino_t namespaceOfThisThread() {
  struct stat status {};
  ::stat("/proc/thread-self/ns/net", &status);
  return status.st_ino;
}

ino_t namespaceNamed(const std::string& name) {
  struct stat status {};
  ::stat(("/run/netns/" + name).c_str(), &status);
  return status.st_ino;
}

// The calling thread in another network namespace for as long as this lives.
class Entered {
 public:
  explicit Entered(const std::string& name)
      : original_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)),
        entered_(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC)) {
    ok_ = original_ && entered_ && ::setns(entered_.get(), CLONE_NEWNET) == 0;
  }
  ~Entered() {
    if (ok_) ::setns(original_.get(), CLONE_NEWNET);
  }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  bool ok() const { return ok_; }

 private:
  platform::UniqueFd original_;
  platform::UniqueFd entered_;
  bool ok_ = false;
};

// Whether the I/O runtime's threads, on which clients open their sockets,
// run in the namespace `expected`: they are made on first use, and this
// test uses it first only once it is inside.
bool ioRuntimeIn(ino_t expected) {
  for (int sample = 0; sample < 16; ++sample) {
    auto seen = std::make_shared<std::promise<ino_t>>();
    auto answer = seen->get_future();
    asio::post(platform::ioContext(), [seen] { seen->set_value(namespaceOfThisThread()); });
    if (answer.wait_for(10s) != std::future_status::ready || answer.get() != expected) return false;
  }
  return true;
}

using UniqueSSL = std::unique_ptr<SSL, decltype(&SSL_free)>;
using UniqueSSLContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// A numeric address with a port, either family.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress socketAddress(const std::string& text, std::uint16_t port) {
  SocketAddress address;
  if (text.find(':') == std::string::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    ::inet_pton(AF_INET, text.c_str(), &v4.sin_addr);
    address.length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address.storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    ::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr);
    address.length = sizeof v6;
  }
  return address;
}

// The attacker: the crowd's connections from each of its addresses, each
// opened again once the listener closes it, every one doing the attack. Its
// threads enter the attacker's namespace.
class Attacker {
 public:
  // `trickle`: what a slow peer sends after its handshake, a byte at a
  // time, over and over; empty: the ClientHello itself trickles in.
  Attacker(std::string where, const CrowdSetup& crowd, Attack attack, std::uint16_t port, std::string trickle,
           const test::HostIdentity& key)
      : where_(std::move(where)), attack_(attack), port_(port), pause_(crowd.pause), trickle_(std::move(trickle)),
        context_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free) {
    SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
    SSL_CTX_use_certificate_file(context_.get(), key.certificateFile().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context_.get(), key.keyFile().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_NONE, nullptr);
    // It writes to sockets the listener closes under it.
    std::signal(SIGPIPE, SIG_IGN);
    for (const auto& address : crowd.addresses) {
      const std::string source = address.substr(0, address.find('/'));
      for (std::size_t i = 0; i < crowd.connectionsPerAddress; ++i)
        slots_.emplace_back([this, source] { run(source); });
    }
  }
  ~Attacker() {
    stopping_ = true;
    slots_.clear();  // joins
  }

  // The attack's connections got into their state as many times over as
  // there are connections, twice: every one of them, or, where the
  // listener closes them, as many others; the second round finds the
  // listener as full as the attack can make it.
  bool established() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return established_ >= 2 * slots_.size() || failed_; }) &&
           !failed_;
  }

  // The attack has opened as many connections again as it has slots: the
  // listener has been as full as the attack can make it once more.
  bool anotherRound() {
    std::unique_lock lock(mutex_);
    const std::size_t from = established_;
    return changed_.wait_for(lock, kPatience, [&] { return established_ >= from + slots_.size() || failed_; }) &&
           !failed_;
  }

 private:
  void run(const std::string& source) {
    const Entered inside(where_);
    if (!inside.ok()) return fail();
    while (!stopping_) {
      attackOnce(source);
      pause(pause_);
    }
  }

  void attackOnce(const std::string& source) {
    const SocketAddress local = socketAddress(source, 0);
    const SocketAddress remote = socketAddress(local.family() == AF_INET ? kHostSide : kHostSideV6, port_);
    platform::UniqueFd socket(::socket(local.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval wait{10, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (!socket || ::bind(socket.get(), local.get(), local.length) != 0 ||
        ::connect(socket.get(), remote.get(), remote.length) != 0) {
      pause(10ms);  // refused, or out of ports: not in a tight loop
      return;
    }
    switch (attack_) {
      case Attack::silentTcp:
        counted();
        return holdUntilClosed(socket.get(), nullptr);
      case Attack::halfClientHello: {
        // A handshake record announced, one byte of it sent.
        const std::uint8_t begun[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01};
        if (::send(socket.get(), begun, sizeof begun, MSG_NOSIGNAL) != sizeof begun) return;
        counted();
        return holdUntilClosed(socket.get(), nullptr);
      }
      case Attack::idleAfterTLS:
      case Attack::slowlorisHead:
        break;
    }
    if (attack_ == Attack::slowlorisHead && trickle_.empty()) return trickleHello(socket.get());
    UniqueSSL tls(SSL_new(context_.get()), &SSL_free);
    SSL_set_fd(tls.get(), socket.get());
    if (SSL_connect(tls.get()) != 1) return;
    counted();
    if (attack_ == Attack::idleAfterTLS) return holdUntilClosed(socket.get(), tls.get());
    for (std::size_t sent = 0; !stopping_; ++sent) {
      if (SSL_write(tls.get(), &trickle_[sent % trickle_.size()], 1) != 1) return;
      if (closedWithin(socket.get(), tls.get(), 100ms)) return;
    }
  }

  // A ClientHello of 512 bytes announced and sent a byte at a time.
  void trickleHello(int socket) {
    const std::uint8_t header[] = {0x16, 0x03, 0x01, 0x02, 0x00};
    if (::send(socket, header, sizeof header, MSG_NOSIGNAL) != sizeof header) return;
    counted();
    for (int sent = 0; sent < 512 && !stopping_; ++sent) {
      const std::uint8_t byte = sent == 0 ? 0x01 : 0x00;
      if (::send(socket, &byte, 1, MSG_NOSIGNAL) != 1) return;
      if (closedWithin(socket, nullptr, 100ms)) return;
    }
  }

  void holdUntilClosed(int socket, SSL* tls) {
    while (!stopping_ && !closedWithin(socket, tls, 100ms)) {
    }
  }

  // Whether the listener closed the connection; what it sends (a TLS
  // session ticket) is read and dropped.
  static bool closedWithin(int socket, SSL* tls, std::chrono::milliseconds wait) {
    pollfd watched{socket, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(wait.count())) != 1) return false;
    char buffer[4096];
    if (tls) return SSL_read(tls, buffer, sizeof buffer) <= 0;
    return ::recv(socket, buffer, sizeof buffer, 0) <= 0;
  }

  void pause(std::chrono::milliseconds length) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, length, [&] { return stopping_.load(); });
  }

  void counted() {
    std::lock_guard lock(mutex_);
    ++established_;
    changed_.notify_all();
  }
  void fail() {
    std::lock_guard lock(mutex_);
    failed_ = true;
    changed_.notify_all();
  }

  const std::string where_;
  const Attack attack_;
  const std::uint16_t port_;
  const std::chrono::milliseconds pause_;
  const std::string trickle_;
  UniqueSSLContext context_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable stopped_;
  std::size_t established_ = 0;
  bool failed_ = false;
  std::vector<std::jthread> slots_;  // last: joined first
};

// The receiver's and the player's devices, each with its trust store.
struct DevicePeers {
  test::TempKeychain trustKeychain;  // the default keychain, where trust stores live
  test::TempFolder identities;
  core::ZYLDeviceIdentity client{"test.client", platform::Keychain(identities.path() / "client")};
  core::ZYLDeviceIdentity server{"test.server", platform::Keychain(identities.path() / "server")};
  std::shared_ptr<core::ZYLTrustStore> clientStore = core::ZYLTrustStore::create("test.client");
  std::shared_ptr<core::ZYLTrustStore> serverStore = core::ZYLTrustStore::create("test.server");
};

// A TLS head that never ends: a request line, then header lines.
const std::string kHttpTrickle = "GET /v1/info HTTP/1.1\r\nX-Padding: slow\r\nX-Padding: slow\r\nX-Padding: slow\r\n";

class AdmissionAttackInNetns : public host::input_test::InputFixture,
                               public testing::WithParamInterface<std::tuple<Listener, Attack, Crowd>> {
 protected:
  void SetUp() override {
    if (!test::NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    networks_ = std::make_unique<Networks>();
    crowd_ = setupOf(std::get<2>(GetParam()));
    const std::string failed = networks_->connect(crowd_.addresses);
    ASSERT_EQ(failed, "") << "could not set up the networks";
    inside_ = std::make_unique<Entered>(networks_->host.name());
    ASSERT_TRUE(inside_->ok());
    ASSERT_TRUE(ioRuntimeIn(namespaceNamed(networks_->host.name())))
        << "the I/O runtime started before the test entered its namespace: run this test in a process of its own";
    ASSERT_EQ(runIn(networks_->host, {"ip", "link", "set", "lo", "up"}), 0);
    open(std::get<0>(GetParam()));
  }

  void TearDown() override {
    hostControl_.reset();
    if (engine_) engine_->stop();
    engine_.reset();
    input_.reset();
    if (player_) player_->cancel();
    for (int quiet = 0; quiet < 50 && player_; ++quiet) {
      mainQueue.runPending();
      std::this_thread::sleep_for(2ms);
    }
    player_.reset();
    if (receiver_) receiver_->stop();
    receiver_.reset();
    if (invitations_) invitations_->stop();
    invitations_.reset();
    inside_.reset();
    networks_.reset();
  }

  // Opens the one listener of this row and names its port, what a slow
  // peer trickles into it and its legitimate peer's exchange.
  void open(Listener listener) {
    switch (listener) {
      case Listener::hostControl:
        hostControl_ = std::make_unique<host::HostControlServer>(
            [](const Json&, const std::string&, const std::string&, const std::string&) {
              return Json{{"state", "ready"}};
            },
            [this] { return hostKey_.parameters(); }, "0.0.0.0");
        hostControl_->start(host::HostControlServer::kPort);
        port_ = host::HostControlServer::kPort;
        trickle_ = R"({"product":"ZYLStreamLocalAccess","command":"inspect","padding":")";
        legit_ = [this] { return controlExchange(); };
        return;
      case Listener::engine: {
        host::EngineServerEnvironment environment;
        environment.address = "0.0.0.0";
        environment.port = host::EngineServer::kPort;
        environment.tlsParameters = [this] { return hostKey_.parameters(); };
        environment.pinnedFingerprint = [key = playerKey_.fingerprint()](const std::string& address) {
          return address == kPlayer ? std::optional<std::string>(key) : std::nullopt;
        };
        environment.hostStore = [this] {
          return std::make_unique<host::ZYLLocalStore>("host-1", std::string(64, 'a'), "host", folder.path() / "Store");
        };
        environment.injector = injection_.injector();
        environment.session = [this](int, in_addr, const std::optional<host::DesktopEngineAuthorization>&) {
          if (!sessionSeen_.exchange(true)) sessions_.set_value();
        };
        engine_ = std::make_unique<host::EngineServer>(std::move(environment));
        engine_->setCallbacks({[this](const std::string& text) { statuses_.push_back(text); }, {}, {}, {}});
        engine_->start();
        port_ = host::EngineServer::kPort;
        legit_ = [this] { return engineExchange(); };
        return;
      }
      case Listener::desktopInput:
        // Where it listens in the product: both address families.
        input_ = makeServer(hostKey_, "::");
        input_->start(48302);
        session_ = startedSession(peerAt(playerKey_.fingerprint(), kPlayer));
        port_ = 48302;
        // A request header announcing a large payload, then the payload.
        {
          const auto header = host::input_test::rawHeader(1, 65'536, 1);
          trickle_ = std::string(header.begin(), header.end()) + R"({"op":"state","padding":")";
        }
        legit_ = [this] { return inputExchange(); };
        return;
      case Listener::playerListener: {
        player::PlayerListener::Exchange exchange;
        exchange.line = [](Json envelope, std::string, std::string) -> platform::MainTask<Json> { co_return envelope; };
        exchange.http = [](player::DesktopHTTP::Request, player::PlayerListener::Connection)
            -> platform::MainTask<player::PlayerListener::HttpReply> {
          co_return player::PlayerListener::HttpReply{200, Json{{"status", "ok"}}};
        };
        player_ = player::PlayerListener::create(28001, peers_.server, peers_.serverStore, std::move(exchange));
        player_->start();
        port_ = 28001;
        trickle_ = kHttpTrickle;
        legit_ = [this] { return httpExchange(28001, "GET /v1/info HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"); };
        return;
      }
      case Listener::receiverService: {
        const std::shared_ptr<const core::ZYLDeviceIdentity> identity(std::shared_ptr<void>(), &peers_.server);
        receiver_ = core::ZYLReceiverService::create(
            identity, peers_.serverStore, "receiver-1", "Living Room", "1.0", "ABCD", true,
            core::ZYLReceiverStreamingSettings{}, core::ZYLReceiverMediaCapabilities{}, 28010, 0,
            [](const core::ZYLIncomingStreamRequest&) { return core::ZYLIncomingStreamDecision::rejected("no"); },
            [](std::optional<std::uint64_t>) { return true; }, [](const core::ZYLCameraInvitation&) {},
            [](const core::ZYLCameraInvitation&) {}, [](const core::ZYLLocalPairingReview&) {},
            [](const std::string&) {}, nullptr, [](core::ZYLReceiverRuntimeState, const std::string&) {});
        receiver_->start();
        port_ = 28011;
        trickle_ = kHttpTrickle;
        legit_ = [this] { return httpExchange(28011, "GET /v1/info HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"); };
        return;
      }
      case Listener::hostInvitation: {
        const std::shared_ptr<const core::ZYLDeviceIdentity> identity(std::shared_ptr<void>(), &peers_.server);
        invitations_ = core::ZYLHostInvitationService::create(
            identity, peers_.serverStore, "host-device-1", "Tablet", "ABCD", true, 28020, 48300, true,
            core::ZYLDeviceCodecProfile{}, std::nullopt, [](const core::ZYLLocalPairingReview&) {},
            [](const std::string&) {}, [](const core::ZYLHostInvitationRequest&) {},
            [](const core::ZYLHostInvitationRequest&) {});
        invitations_->start();
        port_ = 28021;
        trickle_ = kHttpTrickle;
        // A device it does not know is told so: the request was served.
        legit_ = [this] {
          return httpExchange(28021, "POST /v1/host-invite/capabilities HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
                              "HTTP/1.1 403 Forbidden");
        };
        return;
      }
    }
  }

  // The legitimate peers: each the exchange its kind of peer makes, with
  // its own time-outs; "" when it got through.
  std::string controlExchange() {
    host::ZYLTLSConnection player(kPlayer, host::HostControlServer::kPort,
                                  playerKey_.parameters(hostKey_.fingerprint()));
    player.start(6s);
    player.send(test::bytesOf(R"({"product":"ZYLStreamLocalAccess","command":"inspect"})" "\n"), 6s);
    const auto answer = test::textOf(player.readLine(4096, 10s));
    return answer == R"({"state":"ready"})" ? "" : "answered " + answer;
  }

  std::string engineExchange() {
    host::ZYLTLSConnection player(kPlayer, host::EngineServer::kPort,
                                  playerKey_.parameters(hostKey_.fingerprint()));
    player.start(6s);
    if (sessionStarted_.wait_for(10s) != std::future_status::ready) return "no session";
    return {};
  }

  std::string inputExchange() {
    host::ZYLTLSConnection player(kPlayer, 48302, playerKey_.parameters(hostKey_.fingerprint()));
    player.start(6s);
    player.send(host::input_test::frame(1, 1, binding(session_)), 6s);
    const auto header = host::ExtensionWire::Header::decode(player.readDesktopFrameBytes(24));
    const auto payload = player.readDesktopFrameBytes(header.size);
    const Json reply = platform::parseJson(test::textOf(payload));
    return header.kind == 2 && reply.value("status", "") == "ok" ? "" : "answered " + reply.dump();
  }

  std::string httpExchange(std::uint16_t port, const std::string& request, const std::string& statusLine) {
    const auto host = core::ZYLSecureConnection::connect(kPlayer, port, peers_.client, peers_.clientStore,
                                                         core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s);
    host->send(platform::asBytes(request));
    auto received = test::receivedUntilClosed(host);
    if (received.wait_for(10s) != std::future_status::ready) return "no reply within 10 s";
    const std::string answer = received.get();
    return answer.starts_with(statusLine) ? "" : "answered " + answer.substr(0, 64);
  }

  // Runs the legitimate exchange on a thread of its own, with the main
  // queue running meanwhile (the player's listener serves on it).
  std::string legitimate() {
    auto outcome = std::async(std::launch::async, [this]() -> std::string {
      try {
        return legit_();
      } catch (const std::exception& error) {
        return error.what();
      }
    });
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (outcome.wait_for(2ms) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > until) return "no outcome within the test's patience";
      mainQueue.runPending();
    }
    return outcome.get();
  }

  CrowdSetup crowd_;
  std::unique_ptr<Networks> networks_;
  std::unique_ptr<Entered> inside_;
  DevicePeers peers_;
  test::HostIdentity hostKey_;
  test::HostIdentity playerKey_;
  test::HostIdentity attackerKey_;
  std::uint16_t port_ = 0;
  std::string trickle_;
  std::function<std::string()> legit_;

  std::unique_ptr<host::HostControlServer> hostControl_;
  host::input_test::Parts injection_;
  std::unique_ptr<host::EngineServer> engine_;
  std::atomic<bool> sessionSeen_{false};
  std::promise<void> sessions_;
  std::shared_future<void> sessionStarted_ = sessions_.get_future().share();
  std::vector<std::string> statuses_;
  std::unique_ptr<host::MacDesktopInputServer> input_;
  Json session_;
  std::shared_ptr<player::PlayerListener> player_;
  std::shared_ptr<core::ZYLReceiverService> receiver_;
  std::shared_ptr<core::ZYLHostInvitationService> invitations_;
};

TEST_P(AdmissionAttackInNetns, TheLegitimatePeerGetsThroughEveryTimeDuringTheAttack) {
  const auto [listener, attack, crowd] = GetParam();
  Attacker attacker(networks_->attacker.name(), crowd_, attack, port_, trickle_, attackerKey_);
  ASSERT_TRUE(attacker.established()) << "the attack never got going";
  for (int check = 1; check <= kChecks; ++check) {
    EXPECT_EQ(legitimate(), "") << "check " << check << " of " << kChecks;
    ASSERT_TRUE(attacker.anotherRound()) << "the attack stopped";
  }
  if (listener == Listener::engine) {
    mainQueue.runPending();
    EXPECT_TRUE(statuses_.empty()) << "strangers wrote the status line: " << statuses_.front();
  }
}

std::string rowName(const testing::TestParamInfo<std::tuple<Listener, Attack, Crowd>>& info) {
  const auto [listener, attack, crowd] = info.param;
  return std::string(nameOf(listener)) + nameOf(attack) + nameOf(crowd);
}

INSTANTIATE_TEST_SUITE_P(
    EveryListenerEveryAttack, AdmissionAttackInNetns,
    testing::Combine(testing::Values(Listener::hostControl, Listener::engine, Listener::desktopInput,
                                     Listener::playerListener, Listener::receiverService, Listener::hostInvitation),
                     testing::Values(Attack::silentTcp, Attack::halfClientHello, Attack::idleAfterTLS,
                                     Attack::slowlorisHead),
                     testing::Values(Crowd::fourAddresses)),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    EveryListenerACrowd, AdmissionAttackInNetns,
    testing::Combine(testing::Values(Listener::hostControl, Listener::engine, Listener::desktopInput,
                                     Listener::playerListener, Listener::receiverService, Listener::hostInvitation),
                     testing::Values(Attack::silentTcp),
                     testing::Values(Crowd::sixteenNetworks, Crowd::thirtyTwoNetworks)),
    rowName);

// Only the listeners that take IPv6 in the product; the host control and
// media ports listen on IPv4 alone.
INSTANTIATE_TEST_SUITE_P(
    EveryIPv6ListenerACrowd, AdmissionAttackInNetns,
    testing::Combine(testing::Values(Listener::desktopInput, Listener::playerListener, Listener::receiverService,
                                     Listener::hostInvitation),
                     testing::Values(Attack::silentTcp), testing::Values(Crowd::thirtyTwoIPv6)),
    rowName);

}  // namespace
}  // namespace zyl::admission_test
