/*
 * Finds hosts and receivers by sending UDP probes and collecting the answers until a deadline.
 * scan clamps the time and runs scanBlocking on another thread, whose loop alternates between
 * probe bursts that are due and short receives. Parsed answers are filed by ID in two maps, which
 * become lists sorted by name at the end. Failing to open the socket or enable broadcast ends the
 * scan through the future, while a failed send is ignored.
 */
#include "stream-core/discovery/discovery_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::core {
namespace {

constexpr double kMinimumTimeout = 0.2;
constexpr double kMaximumTimeout = 5.0;
// Seconds after the start of the scan. A timeout of 0.5 covers the bursts at 0 and 0.35; the
// shortest, 0.2, covers only the first.
constexpr std::array<double, 3> kBurstTimes{0.0, 0.35, 0.9};
// 0.08 seconds, about the longest a quiet network delays noticing a stop request, a due burst or
// the deadline.
constexpr suseconds_t kReceiveSliceMicroseconds = 80'000;
constexpr std::size_t kReceiveBufferBytes = 2048;

// 0.1 becomes 0.2 and 9 becomes 5.
double clampTimeout(double seconds) {
  // NaN lands on the lower bound too.
  if (!(seconds > kMinimumTimeout)) return kMinimumTimeout;
  return std::min(seconds, kMaximumTimeout);
}

// `address` is already in network byte order and is stored as it is; `port` is in host order and
// is converted here.
void sendTo(int socket, std::string_view datagram, std::uint32_t address, std::uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  // A target that refuses (no route, no interface) must not end the scan.
  (void)::sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target);
}

void sendBurst(int socket, const std::vector<std::uint32_t>& targets, const ZYLDiscoveryClient::Options& options) {
  std::optional<std::string> jsonProbe;
  try {
    // Built once per burst and sent to all targets of that burst.
    jsonProbe = ZYLDiscovery::hostProbe();
  } catch (const platform::JsonError&) {
    // Without it this burst carries only the text probes.
  }
  for (const std::uint32_t target : targets) {
    sendTo(socket, ZYLDiscovery::receiverProbe, target, options.receiverPort);
    sendTo(socket, ZYLDiscovery::localReceiverProbe, target, options.localReceiverPort);
    if (jsonProbe) {
      sendTo(socket, *jsonProbe, target, options.hostPort);
      sendTo(socket, *jsonProbe, target, options.receiverPort);
    }
  }
}

// Moves the records out, so the map must not be read afterwards. Records whose names differ only
// in case compare equal, and std::sort gives them no fixed order.
template <typename Record>
std::vector<Record> sortedByName(std::map<std::string, Record>& byId) {
  std::vector<Record> records;
  records.reserve(byId.size());
  for (auto& entry : byId) records.push_back(std::move(entry.second));
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return platform::compareCaseInsensitive(a.name, b.name) < 0;
  });
  return records;
}

}  // namespace

const char* ZYLDiscoveryClientError::what() const noexcept {
  switch (kind_) {
    case Case::socketUnavailable:
      return "socket_unavailable";
    case Case::broadcastUnavailable:
      return "broadcast_unavailable";
  }
  // Reached only by a value outside the enumeration.
  return "discovery_error";
}

// Errors of the scan surface at get(). The future comes from std::async, so destroying it unread
// still blocks until the scan ends; request a stop first to shorten that.
std::future<ZYLDiscoverySnapshot> ZYLDiscoveryClient::scan(double timeoutSeconds, std::stop_token stop,
                                                           Options options) {
  const double timeout = clampTimeout(timeoutSeconds);
  return std::async(std::launch::async, [timeout, stop = std::move(stop), options = std::move(options)] {
    return scanBlocking(timeout, stop, options);
  });
}

std::optional<std::string> ZYLDiscoveryClient::localNetworkAddress(const ZYLInterfaceListProvider& interfaces) {
  const ZYLInterfaceAddresses addresses = interfaceAddresses(interfaces);
  if (addresses.preferred) return stringAddress(*addresses.preferred);
  std::set<std::string> texts;
  for (const std::uint32_t local : addresses.locals) {
    if (auto text = stringAddress(local)) texts.insert(std::move(*text));
  }
  if (texts.empty()) return std::nullopt;
  return *texts.begin();
}

ZYLDiscoverySnapshot ZYLDiscoveryClient::scanBlocking(double timeoutSeconds, std::stop_token stop,
                                                      const Options& options) {
  const platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket) throw ZYLDiscoveryClientError::socketUnavailable();
  const int enable = 1;
  // The kernel refuses sends to a broadcast address without this option, so the scan gives up
  // here.
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable) != 0)
    throw ZYLDiscoveryClientError::broadcastUnavailable();
  // Without a receive time-out recvfrom would block until a datagram arrived, and the loop could
  // not check its deadline.
  const timeval slice{0, kReceiveSliceMicroseconds};
  (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);

  const ZYLInterfaceAddresses interfaces = interfaceAddresses(options.interfaces);
  // Targets given in the options replace the broadcast addresses and are not added to them.
  const std::vector<std::uint32_t> targets = options.targets ? *options.targets : broadcastTargets(interfaces);

  const double start = platform::uptimeSeconds();
  const double deadline = start + timeoutSeconds;
  std::map<std::string, ZYLDiscoveredHost> hosts;
  std::map<std::string, ZYLDiscoveredReceiver> receivers;
  std::size_t burst = 0;
  std::array<char, kReceiveBufferBytes> buffer;

  while (deadline > platform::uptimeSeconds()) {
    if (stop.stop_requested()) break;

    // A loop and not a single check, so bursts that fell due during a delay are all sent: after a
    // stall of one second the second and third go out back to back.
    while (burst < kBurstTimes.size() && platform::uptimeSeconds() - start >= kBurstTimes[burst]) {
      sendBurst(socket.get(), targets, options);
      ++burst;
    }

    buffer.fill(0);
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // A longer datagram is cut to the buffer; the parsers then refuse it.
    const ssize_t received = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // A receive time-out gives -1 and an empty datagram 0; both return to the loop head, where
    // stop and deadline are checked.
    if (received < 1 || sender.sin_family != AF_INET) continue;
    // Our own broadcasts and responders come back too; they are not peers.
    if (interfaces.locals.contains(sender.sin_addr.s_addr)) continue;
    const auto address = stringAddress(sender.sin_addr.s_addr);
    if (!address) continue;

    const std::string_view datagram(buffer.data(), static_cast<std::size_t>(received));
    // Hosts are tried first, so a datagram that parses as both counts as a host only.
    if (auto host = ZYLDiscoveredHost::parse(datagram, *address)) {
      // The ID is copied before the record is moved, so the key does not refer into an object
      // being emptied.
      const std::string id = host->id;
      // A peer may answer several bursts; the latest answer replaces the earlier one, leaving one
      // entry per ID.
      hosts.insert_or_assign(id, std::move(*host));
    } else if (auto receiver = ZYLDiscoveredReceiver::parse(datagram, *address)) {
      const std::string id = receiver->id;
      receivers.insert_or_assign(id, std::move(*receiver));
    }
  }

  // Also reached after a stop request, so a cancelled scan returns what it has found so far.
  return ZYLDiscoverySnapshot{sortedByName(hosts), sortedByName(receivers)};
}

}  // namespace zyl::core
