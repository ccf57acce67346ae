#pragma once
// One bounded discovery scan: the probes go out from a single unbound UDP
// socket in three bursts (at 0, 0.35 and 0.9 s) to the limited broadcast
// address and every interface's broadcast address, replies are collected
// until the deadline, and what parsed comes back as one snapshot. Scans
// share no state: several may run at once, from any thread, each with its
// own socket, closed on every exit.
#include <cstdint>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/discovery/discovery_interfaces.hpp"

namespace zyl::core {

struct ZYLDiscoverySnapshot {
  std::vector<ZYLDiscoveredHost> hosts;  // one per host id, by name ignoring case
  std::vector<ZYLDiscoveredReceiver> receivers;  // one per receiver id, by name ignoring case

  friend bool operator==(const ZYLDiscoverySnapshot&, const ZYLDiscoverySnapshot&) = default;
};

// The only failures of a scan; everything else (send errors, silence,
// foreign replies) just finds less.
class ZYLDiscoveryClientError : public Error {
 public:
  enum class Case { socketUnavailable, broadcastUnavailable };

  static ZYLDiscoveryClientError socketUnavailable() { return ZYLDiscoveryClientError(Case::socketUnavailable); }
  static ZYLDiscoveryClientError broadcastUnavailable() { return ZYLDiscoveryClientError(Case::broadcastUnavailable); }

  Case kind() const { return kind_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLDiscoveryClientError& a, const ZYLDiscoveryClientError& b) {
    return a.kind_ == b.kind_;
  }

 private:
  explicit ZYLDiscoveryClientError(Case kind) : kind_(kind) {}
  Case kind_;
};

// Where a scan looks. Production scans use the defaults; tests replace the
// interface list, the targets (instead of the broadcast addresses) and the
// ports to keep every datagram on loopback or in their own namespaces.
struct ZYLDiscoveryScanOptions {
  ZYLInterfaceListProvider interfaces = systemInterfaceList;
  std::optional<std::vector<std::uint32_t>> targets;  // IPv4, network byte order
  std::uint16_t receiverPort = ZYLDiscovery::receiverPort;
  std::uint16_t localReceiverPort = ZYLDiscovery::localReceiverPort;
  std::uint16_t hostPort = ZYLDiscovery::hostPort;
};

class ZYLDiscoveryClient {
 public:
  ZYLDiscoveryClient() = delete;

  using Options = ZYLDiscoveryScanOptions;

  // Scans for `timeoutSeconds` clamped to 0.2...5 s on a thread of its own.
  // The future yields the snapshot or throws ZYLDiscoveryClientError. A stop
  // request ends the scan early with what it found so far. Dropping the
  // future waits for the scan to end.
  static std::future<ZYLDiscoverySnapshot> scan(double timeoutSeconds, std::stop_token stop = {},
                                                Options options = {});

  // This device's IPv4 address on the local network: the preferred
  // interface's, else the smallest as text; nothing without one.
  static std::optional<std::string> localNetworkAddress(
      const ZYLInterfaceListProvider& interfaces = systemInterfaceList);

 private:
  // Blocks the calling thread for the whole (already clamped) time-out.
  static ZYLDiscoverySnapshot scanBlocking(double timeoutSeconds, std::stop_token stop, const Options& options);
};

}  // namespace zyl::core
