/*
 * Plays the receiving end of a media session on loopback, so that tests can look at what the
 * sender puts on the wire. The constructor binds two sockets whose ports reach the sender through
 * the capability, and announce() takes the key that opening and sealing rely on, so it has to run
 * before them. Datagrams go from receive() into shard() or open(). The way back needs a datagram
 * read from the video socket first, because its source address is where feedback is sent.
 */
#include "stream-host/sender/tests/test_player.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"

namespace zyl::host::test {

namespace {

std::uint16_t portOf(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
  // The sockets are bound to port 0, so the number the kernel picked is read back, turned from
  // network to host byte order.
  return ntohs(local.sin_port);
}

// Room for a whole frame of full blocks: 114 datagrams take more than the
// default receive buffer.
platform::UniqueFd playerSocket() {
  platform::UniqueFd socket = core::test::boundUdpSocket("127.0.0.1", 0);
  const int buffer = 4 << 20;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  return socket;
}

}  // namespace

// The ports are read from sockets that are already bound, which holds only while the socket
// members are declared ahead of the port members.
TestPlayer::TestPlayer()
    : video_(playerSocket()),
      audio_(playerSocket()),
      videoPort_(portOf(video_.get())),
      audioPort_(portOf(audio_.get())) {}

ZYLCapability TestPlayer::capability(std::uint16_t maxDatagram, std::uint16_t flags) const {
  ZYLCapability capability;
  capability.version = 3;
  capability.flags = flags;
  capability.videoPort = videoPort_;
  capability.audioPort = audioPort_;
  capability.maxDatagram = maxDatagram;
  capability.sessionToken = kSessionToken;
  capability.pcSlices = 1;
  return capability;
}

void TestPlayer::announce(const ZYLMediaSessionCrypto& crypto) {
  const auto& announcement = crypto.securityHeader();
  // Byte 4 of the announcement is 1 when media is sealed, and the key is whatever follows from
  // byte 5 on.
  sealed_ = announcement[4] == 1;
  key_.assign(announcement.begin() + 5, announcement.end());
}

std::vector<core::Bytes> TestPlayer::receive(int socket, std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<core::Bytes> datagrams;
  core::Bytes buffer(65536);
  while (datagrams.size() < count) {
    pollfd wait{socket, POLLIN, 0};
    // The timeout starts anew for each datagram; a timeout or an error ends the loop and returns
    // what has arrived so far.
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) != 1) break;
    sockaddr_in source{};
    socklen_t length = sizeof source;
    const ssize_t received =
        ::recvfrom(socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
    if (received < 0) break;
    if (socket == video_.get()) hostVideo_ = source;
    datagrams.emplace_back(buffer.begin(), buffer.begin() + received);
  }
  return datagrams;
}

std::vector<core::Bytes> TestPlayer::drain(int socket, std::chrono::milliseconds quiet) {
  return receive(socket, SIZE_MAX, quiet);
}

std::optional<core::Bytes> TestPlayer::open(core::ByteView datagram, std::uint8_t channel) const {
  try {
    return core::ZYLPacketOpener::open(datagram, key_, channel).plaintext;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ReceivedShard> TestPlayer::shard(core::ByteView datagram, std::uint8_t channel) const {
  ReceivedShard shard;
  shard.wireSize = datagram.size();
  if (sealed_) {
    auto plaintext = open(datagram, channel);
    if (!plaintext) return std::nullopt;
    shard.payload = std::move(*plaintext);
  } else {
    shard.payload.assign(datagram.begin(), datagram.end());
  }
  const core::ByteView p = shard.payload;
  // The size test has to come first: it keeps the reads at fixed offsets here and below inside the
  // 32-byte header.
  if (p.size() < 32 || !core::hasMagic(p, "ZFE3") || p[4] != 3 || core::u64(p, 8) != kSessionToken) {
    return std::nullopt;
  }
  shard.stream = p[5];
  shard.block = core::u32(p, 16);
  shard.dataCount = core::u16(p, 20);
  shard.parityCount = core::u16(p, 22);
  shard.index = core::u16(p, 24);
  shard.shardSize = core::u16(p, 26);
  return shard;
}

core::Bytes TestPlayer::seal(core::ByteView plaintext, std::uint8_t channel) {
  // The counter rises on each call whatever the channel, even if the result is never sent, so the
  // first sequence is 1 and none is used twice.
  return core::ZYLPacketSealer::seal(plaintext, key_, channel, ++feedbackSequence_);
}

void TestPlayer::sendFeedback(core::ByteView plaintext, int from) { sendRaw(seal(plaintext), from); }

void TestPlayer::sendRaw(core::ByteView bytes, int from) {
  if (!knowsHost()) throw std::logic_error("the host's video port is not known yet");
  const int socket = from < 0 ? video_.get() : from;
  ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&hostVideo_), sizeof hostVideo_);
}

}  // namespace zyl::host::test
