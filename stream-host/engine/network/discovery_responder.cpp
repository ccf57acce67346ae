/*
 * Answers discovery probes over UDP from one loop and now and then repeats an answer to the whole
 * LAN. The constructor fills a shared Loop, start() queues run() with its own reference to it, and
 * stop() only clears the atomic flag that run() tests between rounds. Within a round a datagram
 * passes receive(), isProbe(), the per-source budget, the cached HostFacts and replyFor() before
 * it is sent, and each step can drop it. Apart from the flag, Loop is written only in the
 * constructor, so the loop reads it without a lock.
 */
#include "stream-host/engine/network/discovery_responder.hpp"

#include <arpa/inet.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <chrono>
#include <optional>

#include "platform/clock.hpp"
#include "platform/unique_fd.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/discovery/reply_budget.hpp"
#include "stream-core/protocol/core_contract.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/engine/network/lan_broadcast_addresses.hpp"

#ifndef ZYL_BUILD_VERSION
#define ZYL_BUILD_VERSION ""
#endif

namespace zyl::host {
namespace {

// Used both to accept probes and to fill the answer, so raising it also stops answers to players
// that still send the old number.
constexpr std::int64_t kProtocolVersion = 3;
// How long an answer may use the host name and the interfaces it read.
constexpr platform::Nanoseconds kHostFactsLifetime = std::chrono::seconds(1);
// The echo to every broadcast address goes out at most this often in all,
// however many probes ask for it.
constexpr platform::Nanoseconds kEchoInterval = std::chrono::seconds(1);

// One received datagram: its length, its source and the address it was
// sent to (0.0.0.0 when the system did not say).
struct Received {
  // Stays -1 unless a usable datagram arrived; the loop skips everything from 0 down.
  ssize_t length = -1;
  sockaddr_in source{};
  in_addr destination{};
};

// Uses recvmsg because the destination address comes only as ancillary data. A time-out, an error,
// an empty datagram and a source that is not IPv4 all end as length -1.
Received receive(int socket, std::span<char> buffer) {
  Received received;
  iovec data{buffer.data(), buffer.size()};
  // The CMSG macros read headers in place, so the buffer needs the alignment of cmsghdr;
  // CMSG_SPACE counts the header and padding around one in_pktinfo.
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
  msghdr message{};
  message.msg_name = &received.source;
  message.msg_namelen = sizeof received.source;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  received.length = ::recvmsg(socket, &message, 0);
  if (received.length <= 0 || message.msg_namelen != sizeof received.source || received.source.sin_family != AF_INET) {
    received.length = -1;
    return received;
  }
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      // Copied out because CMSG_DATA does not promise an address aligned for in_pktinfo.
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      // ipi_addr is the destination in the packet's header, so a broadcast address survives here;
      // ipi_spec_dst would give the local address instead.
      received.destination = info.ipi_addr;
    }
  }
  return received;
}

bool sentToBroadcast(const in_addr& destination, const std::vector<in_addr>& broadcasts) {
  if (destination.s_addr == htonl(INADDR_BROADCAST)) return true;
  return std::any_of(broadcasts.begin(), broadcasts.end(),
                     [&](const in_addr& broadcast) { return broadcast.s_addr == destination.s_addr; });
}

// Returns an empty descriptor when the socket cannot be made, the address is not numeric IPv4 or
// the bind fails; the early returns close the socket through UniqueFd.
platform::UniqueFd openSocket(const DiscoveryResponder::Network& network) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!socket) return {};
  const int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Tells a probe sent to a broadcast address from one sent to us alone.
  ::setsockopt(socket.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(network.port);
  if (::inet_pton(AF_INET, network.address.c_str(), &local.sin_addr) != 1) return {};
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
  // Makes recvmsg return after a second without traffic. Otherwise a quiet network would keep the
  // loop from seeing that stop() cleared its flag.
  const timeval wait{1, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return socket;
}

}  // namespace

// The host name and the LAN broadcast addresses, read again at most once
// per kHostFactsLifetime: a peer flooding probes costs no system calls per
// datagram, and a changed interface still shows within a second. The
// loop's own.
struct DiscoveryResponder::HostFacts {
  std::string name;
  std::vector<in_addr> broadcastAddresses;
  // Empty until the first refresh, which therefore reads whatever the clock says.
  std::optional<platform::Nanoseconds> readAt;

  void refresh(const Network& network) {
    const auto now = platform::monotonicNow();
    // Facts read at 10.0 s still serve a probe at 10.9 s; at 11.0 s the difference is no longer
    // below the lifetime and they are read again.
    if (readAt && now - *readAt < kHostFactsLifetime) return;
    name = discoveryHostName();
    broadcastAddresses = network.broadcastAddresses();
    readAt = now;
  }
};

struct DiscoveryResponder::Loop {
  std::string hostID;
  State state;
  LaunchModes launchModes;
  Network network;
  std::atomic<bool> running{false};
};

DiscoveryResponder::DiscoveryResponder(std::string hostID, State state, LaunchModes launchModes, Network network)
    : loop_(std::make_shared<Loop>()), queue_("id.zylstream.discovery", platform::SerialQueue::Priority::utility) {
  loop_->hostID = std::move(hostID);
  loop_->state = std::move(state);
  loop_->launchModes = std::move(launchModes);
  loop_->network = std::move(network);
  // Filled in here so that refresh() can call it untested; calling an empty std::function throws.
  if (!loop_->network.broadcastAddresses) loop_->network.broadcastAddresses = lanBroadcastAddresses;
}

// The flag has to fall before queue_ is destroyed, because that waits for run(), which returns
// only after seeing it false.
DiscoveryResponder::~DiscoveryResponder() { stop(); }

void DiscoveryResponder::start() {
  // Test and set are one atomic step, so of two simultaneous calls only one queues run().
  if (loop_->running.exchange(true)) return;
  queue_.async([loop = loop_] { run(loop); });
}

void DiscoveryResponder::stop() { loop_->running = false; }

// Also turns false when run() could not open its socket.
bool DiscoveryResponder::running() const { return loop_->running; }

bool DiscoveryResponder::isProbe(std::string_view datagram) {
  platform::Json probe;
  try {
    probe = platform::parseJson(datagram);
  } catch (const platform::JsonError&) {
    return false;
  }
  const auto text = [&](const char* key, std::string_view expected) {
    // The type is checked before get_ref, which throws on a member that is not a string.
    const auto member = probe.find(key);
    return member != probe.end() && member->is_string() && member->get_ref<const std::string&>() == expected;
  };
  if (!probe.is_object() || !text("product", smart::DesktopWire::kReceiverProduct) || !text("command", "discover"))
    return false;
  const auto version = probe.find("protocolVersion");
  // Requires a JSON integer: 3 passes, while 3.0 and "3" are refused before the comparison.
  return version != probe.end() && version->is_number_integer() && *version == kProtocolVersion;
}

// Reads the host name afresh, since the cached facts are local to run().
platform::Json DiscoveryResponder::reply() const { return replyFor(*loop_, discoveryHostName()); }

// An empty closure gives an empty string or list, so the answer has the same members either way.
platform::Json DiscoveryResponder::replyFor(const Loop& loop, const std::string& name) {
  return {{"product", smart::DesktopWire::kHostProduct},
          {"name", name},
          {"os", core::kThisPlatform},
          {"appVersion", discoveryAppVersion()},
          {"protocolVersion", kProtocolVersion},
          {"hostId", loop.hostID},
          {"enginePort", kEnginePort},
          {"controlPort", kControlPort},
          {"state", loop.state ? loop.state() : std::string()},
          {"launchModes", loop.launchModes ? loop.launchModes() : std::vector<std::string>()}};
}

// Takes the shared Loop instead of the responder. The buffer, facts, budget and echo time are
// locals of this one call and need no lock.
void DiscoveryResponder::run(const std::shared_ptr<Loop>& loop) {
  const auto socket = openSocket(loop->network);
  if (!socket) {
    // Lets running() report the failure and a later start() try again.
    loop->running = false;
    return;
  }
  std::array<char, kDatagramLimit> buffer{};
  HostFacts facts;
  core::ZYLReplyBudget budget;
  std::optional<platform::Nanoseconds> lastEcho;
  while (loop->running) {
    const Received received = receive(socket.get(), buffer);
    if (received.length <= 0) continue;
    // Checked before the budget, so malformed datagrams use up none of their source's answers. The
    // budget in turn comes before the refresh and the JSON, so a refused probe costs neither.
    if (!isProbe(std::string_view(buffer.data(), static_cast<std::size_t>(received.length)))) continue;
    // A flood, or probes whose source is forged to be a victim's, get a
    // trickle at most.
    if (!budget.take(received.source.sin_addr.s_addr)) continue;
    // Has to come before the answer and the broadcast test, which both use these facts.
    facts.refresh(loop->network);
    std::string answer;
    try {
      // The closures run inside this try as well, so one that throws a std::exception costs a
      // single answer and not the loop.
      answer = platform::writeJsonSorted(replyFor(*loop, facts.name));
    } catch (const std::exception&) {
      continue;  // a state or mode text that cannot be written
    }
    const auto& source = received.source;
    ::sendto(socket.get(), answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&source), sizeof source);
    // Only a probe the whole network heard is answered to the whole network.
    if (!sentToBroadcast(received.destination, facts.broadcastAddresses)) continue;
    const auto now = platform::monotonicNow();
    // After an echo at 20.0 s, a broadcast probe at 20.4 s gets its direct answer but no echo; one
    // at 21.0 s is echoed again.
    if (lastEcho && now - *lastEcho < kEchoInterval) continue;
    lastEcho = now;
    for (const in_addr& broadcast : facts.broadcastAddresses) {
      sockaddr_in echo = source;
      echo.sin_addr = broadcast;
      ::sendto(socket.get(), answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&echo), sizeof echo);
    }
  }
}

std::string discoveryHostName() {
  // Zero-filled, with the last byte withheld from gethostname, so the text ends in a null even if
  // the name fills the rest.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "Linux";
  return name.data();
}

std::string discoveryAppVersion() {
  const std::string version = ZYL_BUILD_VERSION;
  return version.empty() ? "0.7.0" : version;
}

}  // namespace zyl::host
