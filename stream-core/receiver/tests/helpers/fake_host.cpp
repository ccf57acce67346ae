// The host's side of a native stream, for the receiver's end-to-end tests.
//
//   zyl_fake_host tls KEYCHAIN NAMESPACE PLAYER_FINGERPRINT [options]
//     mutual TLS on 127.0.0.1 with the identity NAMESPACE in the keychain
//     folder KEYCHAIN, accepting only the player PLAYER_FINGERPRINT; key
//     announcement, capability, hello (+ HDR block), ready marker, then media.
//   zyl_fake_host plain [options]
//     the Android host: plain TCP, version 2 capability, hello, clear media.
//
// Options (fake_host_options.hpp): --codec N, --size WxH, --fps N,
// --audio-channels N, --hdr, --gamepad, --gamepad-output HEX (repeatable), --hello HEX, --hdr-block HEX,
// --key-flag N, --no-hello, --hello-delay S, --seconds S, --linger S, --close-after S,
// --chatter, --loss N, --phone, --refuse, --media-from ADDRESS.
//
// Every event is one line on standard output: "fingerprint F", "port N",
// "capability HEX", "refusal-sent", "ready", "bad-ready HEX", "sent-frames N",
// "gamepad-sent", "gamepad-output HEX", "streamed N",
// the feedback lines ("ping", "idr N", "network RTT RECEIVED LOST",
// "audio-sync", "timing startup|recovery D", "performance FPS_MILLI TARGET
// LOSS", "invalidation FIRST LAST", "feedback TYPE", after "feedback 4" also
// "input KIND ACTION CODE X Y PLAYER"), "user-exit",
// "control HEX", "closed", "closed-control", "refused WHY", "error WHY",
// "done". "closed" means the player hung up, at any point: streaming stops
// and the host ends normally. Exit status 0 after "done", 1 after "error",
// 2 for bad arguments.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "platform/secure_random.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/ready_marker.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/receiver/tests/helpers/fake_host_options.hpp"
#include "stream-core/receiver/tests/helpers/fake_host_output.hpp"
#include "stream-core/receiver/tests/helpers/fake_host_stream.hpp"
#include "stream-core/security/trust_store.hpp"

namespace {

using namespace zyl::core;
using namespace zyl::test;
using namespace std::chrono_literals;
using zyl::platform::UniqueFd;

constexpr auto kAcceptWait = 60s;
constexpr auto kHandshakeRead = 30s;
constexpr std::size_t kPlainCapabilitySize = 22;
constexpr std::size_t kTLSCapabilitySize = 24;

// The session ends early, cleanly: the player hung up.
struct PlayerClosed {};
// The session ends with "error WHY" and status 1.
struct ProtocolFailure {
  std::string why;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ZYLCapability parseCapability(const Bytes& bytes) {
  emit("capability " + lowerHex(bytes));
  try {
    return ZYLCapability::parse(bytes);
  } catch (const std::exception& error) {
    throw ProtocolFailure{std::string("capability refused: ") + error.what()};
  }
}

void waitUntilClosed(const ControlLink& control, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (control.open() && secondsSince(start) < seconds) std::this_thread::sleep_for(20ms);
}

// ---- mutual TLS -----------------------------------------------------------

bool isLoopback(const std::string& address) {
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// A rumble record for controller 1, as a host sends it back.
Bytes rumbleRecord() {
  Bytes record{'Z', 'G', 'P', 'O', ZYLGamepadOutput::version, 1, static_cast<std::uint8_t>(ZYLGamepadOutputKind::rumble), 0};
  record.resize(ZYLGamepadOutput::wireSize, 0);
  record[9] = 0x40;   // low-frequency motor
  record[11] = 0x20;  // high-frequency motor
  return record;
}

// Reads the player's session control messages on its own thread until the
// connection ends; while streaming, sends gamepad output and closes the
// connection when told to. Its destruction stops it without a "closed" line.
class TLSControl final : public ControlLink {
 public:
  TLSControl(std::shared_ptr<ZYLSecureConnection> connection, std::uint64_t token,
             const FakeHostOptions* options = nullptr)
      : connection_(std::move(connection)), token_(token), options_(options), reader_([this] { read(); }) {}
  ~TLSControl() override {
    stopping_ = true;
    connection_->close();
  }
  bool open() const override { return !closed_ && !closedByHost_; }
  bool closedByHost() const override { return closedByHost_; }

  void tick(double streamingSeconds) override {
    if (!options_ || closed_ || closedByHost_) return;
    if (options_->closeAfter && streamingSeconds >= *options_->closeAfter) {
      closedByHost_ = true;
      stopping_ = true;
      connection_->close();
      emit("closed-control");
      return;
    }
    if (options_->gamepad && streamingSeconds >= nextRecord_) {
      nextRecord_ += 0.5;
      try {
        connection_->send(rumbleRecord());
        emit("gamepad-sent");
      } catch (const std::exception&) {
        // the reader sees the end
      }
    }
  }

 private:
  void read() {
    try {
      for (;;) {
        const auto message = connection_->receiveExactly(ZYLSessionControl::wireSize);
        emit(ZYLSessionControl::isUserExit(message, token_) ? "user-exit" : "control " + lowerHex(message));
      }
    } catch (const std::exception&) {
      if (!stopping_) emit("closed");
      closed_ = true;
    }
  }

  std::shared_ptr<ZYLSecureConnection> connection_;
  std::uint64_t token_;
  const FakeHostOptions* options_;  // nothing during the handshake
  double nextRecord_ = 0.2;
  bool closedByHost_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closed_{false};
  std::jthread reader_;  // last: joined before the fields it reads go away
};

Bytes receiveDuringHandshake(ZYLSecureConnection& connection, std::size_t count, const char* what) {
  try {
    return connection.receiveExactly(static_cast<std::int64_t>(count), kHandshakeRead);
  } catch (const ZYLSecureTransportError& error) {
    if (error.kind() == ZYLSecureTransportError::Case::timeout)
      throw ProtocolFailure{std::string("timed out waiting for the ") + what};
    throw PlayerClosed{};
  }
}

void sendDuringHandshake(ZYLSecureConnection& connection, const Bytes& bytes) {
  try {
    connection.send(bytes);
  } catch (const std::exception&) {
    throw PlayerClosed{};
  }
}

// The first connection from the player on loopback; others are refused.
std::shared_ptr<ZYLSecureConnection> acceptPlayer(const FakeHostArguments& arguments, std::uint16_t& port) {
  const ZYLDeviceIdentity identity(arguments.nameSpace);
  emit("fingerprint " + identity.fingerprint());
  const std::string player = arguments.playerFingerprint;
  auto policy = ZYLPeerTrustPolicy::local([player](const std::string& fingerprint) {
    if (fingerprint != player) throw ZYLSecureTransportError::peerRejected();
  });
  std::promise<std::shared_ptr<ZYLSecureConnection>> accepted;
  std::mutex mutex;
  bool taken = false;
  auto listener = ZYLSecureListener::create(
      0, identity, ZYLTrustStore::create(arguments.nameSpace), std::move(policy), 10s,
      [&](ZYLSecureListener::Result result) {
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
          try {
            std::rethrow_exception(*error);
          } catch (const std::exception& failure) {
            emit(std::string("refused ") + failure.what());
          }
          return;
        }
        auto connection = std::get<0>(std::move(result));
        if (!isLoopback(connection->remoteEndpointAddress())) {
          emit("refused not-loopback");
          connection->close();
          return;
        }
        const std::lock_guard lock(mutex);
        if (taken) {
          connection->close();
          return;
        }
        taken = true;
        accepted.set_value(std::move(connection));
      }, "127.0.0.1");
  listener->start();
  port = listener->port().value_or(0);
  emit("port " + std::to_string(port));
  auto future = accepted.get_future();
  if (future.wait_for(kAcceptWait) != std::future_status::ready) {
    listener->cancel();
    throw ProtocolFailure{"no player connected"};
  }
  listener->cancel();
  return future.get();
}

// "ZERR", version 2, reason 1, six zero bytes: the host refuses the session token.
Bytes refusalRecord() { return Bytes{'Z', 'E', 'R', 'R', 2, 1, 0, 0, 0, 0, 0, 0}; }

Bytes freshKey() {
  Bytes key(ZYLKeyAnnouncement::keySize);
  if (zyl::platform::fillRandom(key) != 0) throw ProtocolFailure{"no random key"};
  return key;
}

void serveTLS(const FakeHostArguments& arguments) {
  const auto& options = arguments.options;
  const auto announcement = hostAnnouncement(options, false);
  std::uint16_t enginePort = 0;
  const auto connection = acceptPlayer(arguments, enginePort);

  const Bytes key = freshKey();
  ZYLKeyAnnouncement::Key keyArray{};
  std::copy(key.begin(), key.end(), keyArray.begin());
  Bytes keyMessage = ZYLKeyAnnouncement::encode(true, keyArray);
  keyMessage[4] = options.keyFlag;  // written raw, so refused flags can be sent too
  sendDuringHandshake(*connection, keyMessage);

  const auto capability = parseCapability(receiveDuringHandshake(*connection, kTLSCapabilitySize, "capability"));
  if (options.refuse) {
    sendDuringHandshake(*connection, refusalRecord());
    emit("refusal-sent");
    TLSControl control(connection, capability.sessionToken());
    waitUntilClosed(control, options.linger);
    return;
  }
  if (options.noHello) {
    TLSControl control(connection, capability.sessionToken());
    waitUntilClosed(control, options.linger);
    return;
  }
  // A slow host: the player's start waits.
  if (options.helloDelay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(options.helloDelay));
  sendDuringHandshake(*connection, announcement.hello);
  if (!announcement.hdrBlock.empty()) sendDuringHandshake(*connection, announcement.hdrBlock);
  const auto ready = receiveDuringHandshake(*connection, kZYLReadyMarker.size(), "ready marker");
  if (!isReadyMarker(ready)) {
    emit("bad-ready " + lowerHex(ready));
    throw ProtocolFailure{"not a ready marker"};
  }
  emit("ready");
  for (const auto& output : options.gamepadOutputs) {
    sendDuringHandshake(*connection, output);
    emit("gamepad-output " + lowerHex(output));
  }

  TLSControl control(connection, capability.sessionToken(), &options);
  runStream({.token = capability.sessionToken(),
             .key = key,
             .sealedMedia = options.keyFlag == 1,
             .sealedFeedback = true,
             .videoPort = capability.videoPort(),
             .audioPort = capability.audioPort(),
             .sourcePort = options.phone ? enginePort : std::uint16_t{0},
             .sourceAddress = options.mediaFrom,
             .sample = announcement.sample,
             .framesPerSecond = options.framesPerSecond,
             .stereoAudio = options.audioChannels == 2,
             .lossEvery = options.lossEvery,
             .seconds = options.seconds,
             .linger = options.linger},
            control);
}

// ---- plain TCP ------------------------------------------------------------

UniqueFd plainListener() {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) throw ProtocolFailure{std::string("tcp socket: ") + std::strerror(errno)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 1) != 0)
    throw ProtocolFailure{std::string("tcp listen: ") + std::strerror(errno)};
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  emit("port " + std::to_string(ntohs(address.sin_port)));
  return socket;
}

UniqueFd acceptPlain(const UniqueFd& listener) {
  pollfd fd{listener.get(), POLLIN, 0};
  if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kAcceptWait).count())) != 1)
    throw ProtocolFailure{"no player connected"};
  UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) throw ProtocolFailure{std::string("accept: ") + std::strerror(errno)};
  const int on = 1;
  ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const timeval timeout{std::chrono::seconds(kHandshakeRead).count(), 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return connection;
}

Bytes receivePlain(int socket, std::size_t count) {
  Bytes bytes(count);
  std::size_t done = 0;
  while (done < count) {
    const auto got = ::recv(socket, bytes.data() + done, count - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      throw ProtocolFailure{"timed out waiting for the capability"};
    } else {
      throw PlayerClosed{};
    }
  }
  return bytes;
}

void sendPlain(int socket, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto sent = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (!(sent < 0 && errno == EINTR)) {
      throw PlayerClosed{};
    }
  }
}

// Watches the TCP connection: bytes from the player are read and dropped, a
// close ends the session. The host may chatter or close it itself.
class PlainControl final : public ControlLink {
 public:
  PlainControl(UniqueFd socket, const FakeHostOptions& options) : socket_(std::move(socket)), options_(options) {}

  bool open() const override { return static_cast<bool>(socket_); }
  bool closedByHost() const override { return closedByHost_; }
  int descriptor() const override { return socket_.get(); }

  void readable() override {
    std::uint8_t buffer[256];
    const auto got = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) return;
    emit("closed");
    socket_.reset();
  }

  void tick(double streamingSeconds) override {
    if (!socket_) return;
    if (options_.closeAfter && streamingSeconds >= *options_.closeAfter) {
      socket_.reset();
      closedByHost_ = true;
      emit("closed-control");
      return;
    }
    if (options_.chatter && streamingSeconds >= nextChatter_) {
      nextChatter_ += 1;
      static constexpr char kChatter[] = "abc";
      (void)::send(socket_.get(), kChatter, sizeof kChatter - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  }

  // Before streaming: waits for the player to hang up.
  void waitForClose(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (socket_) {
      const double left = seconds - secondsSince(start);
      if (left <= 0) return;
      pollfd fd{socket_.get(), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1) == 1) readable();
    }
  }

 private:
  UniqueFd socket_;
  const FakeHostOptions& options_;
  double nextChatter_ = 1;
  bool closedByHost_ = false;
};

void servePlain(const FakeHostArguments& arguments) {
  const auto& options = arguments.options;
  const auto announcement = hostAnnouncement(options, true);
  const auto listener = plainListener();
  auto connection = acceptPlain(listener);

  const auto capability = parseCapability(receivePlain(connection.get(), kPlainCapabilitySize));
  const int socket = connection.get();
  PlainControl control(std::move(connection), options);
  if (options.noHello) {
    control.waitForClose(options.linger);
    return;
  }
  sendPlain(socket, announcement.hello);
  if (!announcement.hdrBlock.empty()) sendPlain(socket, announcement.hdrBlock);

  runStream({.token = capability.sessionToken(),
             .key = {},
             .sealedMedia = false,
             .sealedFeedback = false,
             .videoPort = capability.videoPort(),
             .audioPort = capability.audioPort(),
             .sample = announcement.sample,
             .framesPerSecond = options.framesPerSecond,
             .stereoAudio = options.audioChannels == 2,
             .lossEvery = options.lossEvery,
             .seconds = options.seconds,
             .linger = options.linger},
            control);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  FakeHostArguments arguments;
  try {
    arguments = parseFakeHostArguments(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (!arguments.plain) ::setenv("ZYL_KEYCHAIN_DIR", arguments.keychain.c_str(), 1);
    hostAnnouncement(arguments.options, arguments.plain);  // refuse impossible options before listening
  } catch (const UsageError& error) {
    std::cerr << "zyl_fake_host: " << error.what() << '\n'
              << "usage: zyl_fake_host tls KEYCHAIN NAMESPACE PLAYER_FINGERPRINT [options] | plain [options]\n";
    return 2;
  }
  try {
    if (arguments.plain) {
      servePlain(arguments);
    } else {
      serveTLS(arguments);
    }
  } catch (const PlayerClosed&) {
    emit("closed");
  } catch (const ProtocolFailure& failure) {
    emit("error " + failure.why);
    return 1;
  } catch (const std::exception& failure) {
    emit(std::string("error ") + failure.what());
    return 1;
  }
  emit("done");
  return 0;
}
