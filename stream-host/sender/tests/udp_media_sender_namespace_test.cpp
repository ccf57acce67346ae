// Send-buffer backpressure needs datagrams that stay charged to the socket:
// inside a network namespace of its own, the test slows loopback down with
// a token-bucket queue so a large frame fills the sender's buffer.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-host/sender/tests/test_player.hpp"
#include "stream-host/sender/udp_media_sender.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::host {
namespace {

using zyl::test::NetworkNamespace;

TEST(UDPMediaSenderInNetns, AFullSendBufferCostsDatagramsNotTheFrame) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const NetworkNamespace where;
  ASSERT_EQ(where.exec({"ip", "link", "set", "lo", "up"}), 0);
  // 1 Mbit/s with a queue that never drops: what waits stays in the send buffer.
  ASSERT_EQ(where.exec({"tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "1mbit", "burst", "10kb", "limit",
                        "100mb"}),
            0);

  core::test::runInNamespace(where.name(), [] {
    test::TestPlayer player;
    auto crypto = std::make_shared<ZYLMediaSessionCrypto>(true);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    UDPMediaSender sender(loopback, player.capability(), crypto, 20, 60, 10'000);

    // 3,000 data datagrams in 93 blocks of 32 (7 parity each) and one of 24
    // (5 parity): more than any send buffer holds.
    const core::Bytes frame(3'000 * (sender.packetCapability().maxDatagram - 40u), 0x5A);
    const auto result = sender.sendVideo(frame, 1, 1, true);
    EXPECT_GT(result.backpressureEvents, 0);
    EXPECT_GT(result.datagrams, 0);
    EXPECT_EQ(result.datagrams + result.backpressureEvents, 3'656) << "every refusal is counted once";
    EXPECT_EQ(sender.latestHostPressure(), HostTransportPressure::severe);

    // A frame within its budget and without refusals ends it.
    sender.sendVideo({}, 2, 2, false);
    EXPECT_EQ(sender.latestHostPressure(), HostTransportPressure::none);
  });
}

}  // namespace
}  // namespace zyl::host
