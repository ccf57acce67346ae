// The receiver's socket utilities against loopback peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::test {
namespace {

using core::ZYLStreamReceiver;
using core::ZYLStreamReceiverError;

// A TCP listener on 127.0.0.1 that accepts one connection, sends `reply` and closes.
class ClosingServer {
 public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reports. The socket
  // already listens when the constructor returns, so a client may connect before the thread
  // reaches accept.
  explicit ClosingServer(core::Bytes reply) : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_.get(), 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Blocks in accept until a client connects, and the destructor joins it, so a server that gets
    // no connection hangs its test. `peer` closes when the lambda returns, which ends the stream
    // for the client.
    thread_ = std::jthread([this, reply = std::move(reply)] {
      platform::UniqueFd peer(::accept(listener_.get(), nullptr, nullptr));
      if (peer && !reply.empty()) (void)::send(peer.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    });
  }
  std::uint16_t port() const { return port_; }

 private:
  platform::UniqueFd listener_;
  std::uint16_t port_ = 0;
  // Declared last so that it is destroyed, and joined, first, while listener_ is still open.
  std::jthread thread_;
};

// Other exception types pass through to gtest. If nothing is thrown, the failure is recorded and
// the returned case merely satisfies the signature.
ZYLStreamReceiverError::Case failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ZYLStreamReceiverError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no receiver error";
  return ZYLStreamReceiverError::Case::decoderUnavailable;
}

TEST(StreamReceiverSockets, UDPSocketIsBoundIPv4WithAOneSecondReceiveTimeout) {
  const auto fd = ZYLStreamReceiver::makeUDPSocket(262'144);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_NE(address.sin_port, 0);
  timeval timeout{};
  length = sizeof timeout;
  ASSERT_EQ(::getsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
  EXPECT_EQ(timeout.tv_sec, 1);
}

TEST(StreamReceiverSockets, ReceiveExactlyReadsAcrossSegmentsAndFailsWhenThePeerClosesEarly) {
  ClosingServer server(core::Bytes{1, 2, 3, 4, 5});
  const auto fd = ZYLStreamReceiver::connectTCP("127.0.0.1", server.port());
  // Takes 1, 2, 3 and leaves 4, 5; the next call wants three bytes, finds two and then the end.
  EXPECT_EQ(ZYLStreamReceiver::receiveExactly(3, fd.get()), (core::Bytes{1, 2, 3}));
  EXPECT_EQ(failureOf([&] { ZYLStreamReceiver::receiveExactly(3, fd.get()); }),
            ZYLStreamReceiverError::Case::streamStopped);
}

TEST(StreamReceiverSockets, SendAllFailsOnceThePeerIsGone) {
  ClosingServer server({});
  const auto fd = ZYLStreamReceiver::connectTCP("127.0.0.1", server.port());
  ZYLStreamReceiver::sendAll({}, fd.get());  // nothing to send, nothing fails
  EXPECT_EQ(ZYLStreamReceiver::receiveExactly(0, fd.get()), core::Bytes{});
  const core::Bytes chunk(64 * 1024, 7);
  EXPECT_EQ(failureOf([&] {
              // Sends can still succeed just after the peer closes, because the kernel buffers
              // them until the reset arrives. Up to 1000 chunks of 64 KiB, 62.5 MiB in all, leave
              // room for that.
              for (int i = 0; i < 1000; ++i) ZYLStreamReceiver::sendAll(chunk, fd.get());
            }),
            ZYLStreamReceiverError::Case::streamStopped);
}

TEST(StreamReceiverSockets, ARefusedConnectionIsSocketUnavailable) {
  std::uint16_t port = 0;
  {
    // Connecting releases the server's thread from accept; leaving the block joins it and closes
    // the listener, so the port then refuses.
    ClosingServer server({});
    port = server.port();
    (void)ZYLStreamReceiver::connectTCP("127.0.0.1", port);
  }
  EXPECT_EQ(failureOf([&] { ZYLStreamReceiver::connectTCP("127.0.0.1", port); }),
            ZYLStreamReceiverError::Case::socketUnavailable);
}

}  // namespace
}  // namespace zyl::test
