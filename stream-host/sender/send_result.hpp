#pragma once
// What one send call of the media sender did (UDPMediaSender::SendResult):
// bytes and datagrams the sockets accepted, datagrams the planned impairment
// dropped, where the time went and how often a send buffer refused.
#include <cstdint>

namespace zyl::host {

struct UDPMediaSendResult {
  std::int64_t bytes = 0;
  std::int64_t datagrams = 0;
  std::int64_t injectedDrops = 0;
  std::uint64_t fecNanoseconds = 0;
  std::uint64_t encryptionNanoseconds = 0;  // envelope, sealing and size check
  std::uint64_t pacingNanoseconds = 0;
  std::uint64_t socketNanoseconds = 0;
  std::int64_t backpressureEvents = 0;

  friend bool operator==(const UDPMediaSendResult&, const UDPMediaSendResult&) = default;
};

}  // namespace zyl::host
