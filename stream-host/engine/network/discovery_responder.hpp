#pragma once
// Answers players' discovery probes on UDP port 48301 with a JSON
// description of this host: its name, platform, version, ports, the engine's
// state word and the launch modes it offers. Each answer goes to the
// probing socket; the answer to a probe that came by broadcast is also
// echoed to every LAN broadcast address at the probe's source port, so
// players on the network hear it too. One source gets a few answers a
// second at most (ZYLReplyBudget), and the echo goes out once a second at
// most in all: probes cannot turn the host into an amplifier.
//
// The host name and the broadcast addresses are read at most once a second
// (monotonic clock), not per probe. The receive loop runs on its own serial
// queue, blocking for at most one second per round; start() and stop() may
// be called from any thread, and the loop ends (closing its socket) within a
// second of stop(). The closures
// are called on the loop's queue; destruction stops the loop and waits for
// it.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"

namespace zyl::host {

class DiscoveryResponder {
 public:
  using State = std::function<std::string()>;
  using LaunchModes = std::function<std::vector<std::string>()>;
  using BroadcastAddresses = std::function<std::vector<in_addr>()>;

  static constexpr std::uint16_t kPort = core::ZYLDiscovery::hostPort;
  static constexpr std::uint16_t kEnginePort = 48300;
  static constexpr std::uint16_t kControlPort = 48301;
  // A probe is one small datagram; anything longer is not one.
  static constexpr std::size_t kDatagramLimit = 1024;

  // Where the loop listens and echoes; tests move both.
  struct Network {
    std::string address;
    std::uint16_t port;
    BroadcastAddresses broadcastAddresses;  // empty: lanBroadcastAddresses(); on the loop's queue
  };
  // 0.0.0.0:48301, echoing to lanBroadcastAddresses().
  static Network standardNetwork() { return {"0.0.0.0", kPort, {}}; }

  DiscoveryResponder(std::string hostID, State state, LaunchModes launchModes,
                     Network network = standardNetwork());
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Starts the loop unless it runs. A socket that cannot be made or bound
  // ends the loop silently.
  void start();
  // Lets the loop end after its current round.
  void stop();
  bool running() const;

  // Whether a received datagram is a probe to answer: a UTF-8 JSON object
  // with "product" "ZYL Stream Receiver", "command" "discover" and the
  // integer "protocolVersion" 3; other members do not matter.
  static bool isProbe(std::string_view datagram);
  // The ten-member answer.
  platform::Json reply() const;

 private:
  struct Loop;
  struct HostFacts;
  static platform::Json replyFor(const Loop& loop, const std::string& name);
  static void run(const std::shared_ptr<Loop>& loop);

  const std::shared_ptr<Loop> loop_;
  platform::SerialQueue queue_;  // last: destroyed (and waited for) first
};

// This computer's name for players: the host name, "Linux" without one.
std::string discoveryHostName();
// The build's version, "0.7.0" when the build has none.
std::string discoveryAppVersion();

}  // namespace zyl::host
