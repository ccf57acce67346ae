#pragma once
// Measuring the path to a discovered desktop host before streaming: the
// throughput of a payload download and the time a plain TCP connection
// takes to open. Desktop hosts serve the download after a line command over
// mutual TLS; Android hosts serve a fixed 4 MiB over plain HTTP.
//
// Stateless functions; each call owns its connection and closes it on every
// path. The network calls block the calling thread (never an I/O thread of
// the transport). Times come from the monotonic clock.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/control/control_response.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

struct ZYLNetworkSpeedResult {
  double megabitsPerSecond = 0;
  std::int64_t bytesTransferred = 0;

  friend bool operator==(const ZYLNetworkSpeedResult&, const ZYLNetworkSpeedResult&) = default;
};

namespace ZYLControlClient {

inline constexpr std::int64_t kLargestNetworkTest = 4'194'304;

// Downloads responseLength (1..4 MiB) payload bytes from the host and
// reports the throughput. Hosts on Android (or on port 28000) are asked
// over plain HTTP and serve exactly 4 MiB; anything else there is
// invalidRequest. A reply that does not announce the requested length, or
// a malformed HTTP answer, is invalidResponse; a payload not complete within
// 15 s (a phone host's whole answer within 17 s of connecting) is
// ZYLSecureTransportError::timeout; transport, trust and JSON failures pass
// through. No partial result.
ZYLNetworkSpeedResult networkTest(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                  std::int64_t responseLength, const ZYLDeviceIdentity& identity,
                                  std::shared_ptr<ZYLTrustStore> trustStore);

// Milliseconds a plain TCP connection to the host's control port took to
// open; nothing is sent. Port 0 is invalidPort; not connected within
// `timeout` is timeout.
double reachability(const ZYLDiscoveredHost& host, std::chrono::nanoseconds timeout);

// The reply must carry "contentLength" as an integer equal to
// expectedBytes, else invalidResponse.
void validateNetworkTest(const platform::Json& reply, std::int64_t expectedBytes);

// A whole HTTP/1.x response whose header block ends within its first
// 8,192 bytes, announces expectedBodyLength as its content length and is
// followed by exactly that many bytes; anything else is invalidResponse.
ZYLControlResponse parseNetworkTestResponse(platform::ByteView data, std::int64_t expectedBodyLength);

}  // namespace ZYLControlClient
}  // namespace zyl::core
