// The blocking socket helpers of the media socket and the broadcast list.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/unique_fd.hpp"
#include "stream-host/engine/network/engine_socket_io.hpp"
#include "stream-host/engine/network/lan_broadcast_addresses.hpp"
#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {
namespace {

// Two connected stream sockets standing in for the engine's connection and its peer. Each end is
// owned by a UniqueFd, so a test can close the peer alone with reset().
struct SocketPair {
  SocketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    engine.reset(ends[0]);
    peer.reset(ends[1]);
  }
  platform::UniqueFd engine;
  platform::UniqueFd peer;
};

// Passes only if the step throws the disconnected error. Returning normally is recorded as a
// failure, another ZYLProtocolError fails the comparison, and an exception of a different type
// leaves the function and fails the test.
void expectDisconnected(const std::function<void()>& step) {
  try {
    step();
    ADD_FAILURE() << "no error";
  } catch (const ZYLProtocolError& error) {
    EXPECT_EQ(error, ZYLProtocolError::disconnected());
  }
}

TEST(EngineSocketIO, ReadExactlyWaitsForEveryByteAcrossWrites) {
  SocketPair pair;
  std::jthread writer([&] {
    // One byte per write, so a single read may return fewer than 22 and the helper has to go on
    // reading.
    for (std::uint8_t byte = 1; byte <= 22; ++byte) {
      ASSERT_EQ(::write(pair.peer.get(), &byte, 1), 1);
      if (byte % 5 == 0) std::this_thread::yield();
    }
  });
  const auto bytes = readExactly(pair.engine.get(), 22);
  ASSERT_EQ(bytes.size(), 22U);
  EXPECT_EQ(bytes.front(), 1);
  EXPECT_EQ(bytes.back(), 22);
}

TEST(EngineSocketIO, ReadExactlyOfNothingLeavesTheStreamUntouched) {
  SocketPair pair;
  const std::uint8_t byte = 7;
  ASSERT_EQ(::write(pair.peer.get(), &byte, 1), 1);
  // Neither a zero nor a negative count may consume the waiting byte; the last read still finds
  // the 7.
  EXPECT_TRUE(readExactly(pair.engine.get(), 0).empty());
  EXPECT_TRUE(readExactly(pair.engine.get(), -3).empty());
  EXPECT_EQ(readExactly(pair.engine.get(), 1), core::Bytes{7});
}

TEST(EngineSocketIO, APeerClosingHalfWayIsADisconnect) {
  SocketPair pair;
  const core::Bytes half(11, 0xAB);
  // Half of the 22 bytes asked for arrive before the end of the stream, so a partial read must be
  // an error and not a short result.
  ASSERT_EQ(::write(pair.peer.get(), half.data(), half.size()), 11);
  pair.peer.reset();
  expectDisconnected([&] { readExactly(pair.engine.get(), 22); });
}

TEST(EngineSocketIO, AReadTimeOutIsADisconnect) {
  SocketPair pair;
  // 50,000 microseconds, or 50 ms. The peer stays open and silent, so without this time-out the
  // read would block forever.
  const timeval wait{0, 50'000};
  ::setsockopt(pair.engine.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  expectDisconnected([&] { readExactly(pair.engine.get(), 4); });
}

TEST(EngineSocketIO, SendAllDeliversLargeBuffersAndFailsQuietlyOnAGonePeer) {
  SocketPair pair;
  core::Bytes large(1 << 20);
  // The pattern steps by 7 modulo 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes differ,
  // which makes lost or reordered data visible.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  // The reader runs alongside because a mebibyte can exceed what the socket buffers hold, and
  // sendAll would then block with nobody draining the other end.
  std::jthread reader([&] { EXPECT_EQ(readExactly(pair.peer.get(), static_cast<std::int64_t>(large.size())), large); });
  sendAll(pair.engine.get(), large);
  // The reader uses the peer's descriptor, so it must finish before that is closed.
  reader.join();

  pair.peer.reset();
  // Without MSG_NOSIGNAL this would end the test process with SIGPIPE.
  expectDisconnected([&] { sendAll(pair.engine.get(), large); });
}

TEST(LanBroadcastAddresses, EndWithTheLimitedBroadcastAndNeverRepeat) {
  const auto addresses = lanBroadcastAddresses();
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.back().s_addr, htonl(INADDR_BROADCAST));
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    for (std::size_t j = i + 1; j < addresses.size(); ++j) EXPECT_NE(addresses[i].s_addr, addresses[j].s_addr);
  }
}

}  // namespace
}  // namespace zyl::host
