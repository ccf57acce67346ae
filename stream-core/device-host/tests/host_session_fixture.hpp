#pragma once
// A host session made running as a finished handshake leaves it, sending to
// two UDP sockets of the test's own on loopback (the receiver's video and
// audio ports), and the player's side of what arrives there.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/device-host/apple_host_session.hpp"
#include "stream-core/device-host/tests/support/apple_host_session_testing.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core::host_session_test {

using Testing = ZYLAppleHostSessionTesting;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kToken = 0x1122334455667788;

// A UDP socket bound to 127.0.0.1 on a free port.
inline platform::UniqueFd boundUdp() {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = ZYLAppleHostSession::destination("127.0.0.1", 0);
  if (socket.get() < 0 || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "no UDP socket on loopback";
  }
  return socket;
}

inline sockaddr_in addressOf(const platform::UniqueFd& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return address;
}

// The next datagram on `socket`; nothing when none arrives within `wait`.
inline std::optional<Bytes> receive(const platform::UniqueFd& socket,
                                    std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  pollfd ready{socket.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
  Bytes datagram(65'536);
  const ssize_t length = ::recv(socket.get(), datagram.data(), datagram.size(), 0);
  if (length < 0) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(length));
  return datagram;
}

// The case of the host error `call` throws; nothing when it throws none.
template <class Call>
std::optional<ZYLAppleHostError::Case> hostError(Call&& call) {
  try {
    call();
  } catch (const ZYLAppleHostError& error) {
    return error.kind();
  }
  return std::nullopt;
}

inline ZYLCapability capability(std::uint16_t maximumDatagram, std::uint64_t token = kToken) {
  ZYLCapability::Fields fields;
  fields.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort;
  fields.videoPort = 1;
  fields.audioPort = 2;
  fields.maximumDatagram = maximumDatagram;
  fields.sessionToken = token;
  return ZYLCapability(fields);
}

inline Bytes frameOf(std::size_t size) {
  Bytes frame(size);
  for (std::size_t index = 0; index < size; ++index) frame[index] = static_cast<std::uint8_t>(index * 7 + 3);
  return frame;
}

class HostSessionTest : public ::testing::Test {
 protected:
  // Makes the session running; encrypted streams seal with `key`.
  void run(bool encrypted, std::uint16_t maximumDatagram = 1400) {
    Testing::Running running;
    running.token = kToken;
    running.key = key;
    running.encrypted = encrypted;
    running.capability = capability(maximumDatagram);
    running.socket = boundUdp();
    running.video = addressOf(video);
    running.audio = addressOf(audio);
    Testing::run(*session, std::move(running));
  }

  // What the player makes of a video or audio datagram: opened on its
  // channel when sealed, then read as a media datagram of this stream.
  ZYLMediaDatagram media(const Bytes& datagram, std::uint8_t channel, bool sealed,
                         std::uint64_t* sequence = nullptr) const {
    Bytes plain = datagram;
    if (sealed) {
      auto opened = ZYLPacketOpener::open(datagram, key, channel);
      if (sequence) *sequence = opened.sequence;
      plain = std::move(opened.plaintext);
    }
    return ZYLMediaDatagram::parse(plain, kToken);
  }

  test::TlsPeers peers;
  const std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("test.phone", platform::Keychain(peers.identities.path() / "phone"));
  std::shared_ptr<ZYLAppleHostSession> session = ZYLAppleHostSession::create(identity, peers.clientStore);
  const Bytes key = Bytes{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                          0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
  platform::UniqueFd video = boundUdp();
  platform::UniqueFd audio = boundUdp();
};

}  // namespace zyl::core::host_session_test
