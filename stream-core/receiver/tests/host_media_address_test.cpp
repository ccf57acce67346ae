#include "stream-core/receiver/impl/host_media_address.hpp"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {
namespace {

TEST(IOSNativeProfileHostAddress, TakesDottedIPv4Only) {
  const auto destination = hostMediaAddress("192.168.1.20", 47990);
  EXPECT_EQ(destination.sin_family, AF_INET);
  EXPECT_EQ(ntohs(destination.sin_port), 47990);
  EXPECT_EQ(ntohl(destination.sin_addr.s_addr), 0xC0A80114u);
  for (const char* address : {"", "fe80::1", "host.local", "192.168.1", "192.168.1.256"}) {
    try {
      hostMediaAddress(address, 1);
      ADD_FAILURE() << address;
    } catch (const ZYLProtocolError& error) {
      EXPECT_EQ(error.kind(), ZYLProtocolError::Case::invalidCapability) << address;
    }
  }
}

TEST(IOSNativeProfileCodecSnapshot, CodecSnapshotIsWhatWasPublishedLast) {
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
  // Without a publication the (temporary) inventory answers, before any run.
  const auto stored = ZYLDeviceCodecCapabilities::snapshot();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->generation, ZYLDeviceCodecCapabilities::context() + "|0");
  EXPECT_TRUE(stored->rows.empty());
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"gen-7", {}});
  EXPECT_EQ(ZYLDeviceCodecCapabilities::snapshot()->generation, "gen-7");
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
}

}  // namespace
}  // namespace zyl::core
