#pragma once
// What discovery sends and what it keeps of the answers: the probe
// constants, and the rules by which one reply datagram becomes a host or a
// receiver record (or is ignored). Plain values; every function may be
// called from any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zyl::core {

namespace ZYLDiscovery {
// UDP port of receiver discovery.
inline constexpr std::uint16_t receiverPort = 48201;
// UDP port of host discovery.
inline constexpr std::uint16_t hostPort = 48301;
// UDP port of local-access receiver discovery, and a receiver's default control port.
inline constexpr std::uint16_t localReceiverPort = 28000;
// The text probes go out exactly as written: no terminator, no line ending.
inline constexpr std::string_view receiverProbe = "ZYL_STREAM_DISCOVER_V1";
inline constexpr std::string_view localReceiverProbe = "ZYL_STREAM_LOCAL_ACCESS_V2";

// The compact JSON probe for hosts (sent to hostPort and receiverPort).
// Throws platform::JsonError only if serialisation fails.
std::string hostProbe();
}  // namespace ZYLDiscovery

struct ZYLDiscoveredHost {
  std::string id;
  std::string name;
  std::string address;  // dotted IPv4 of the reply's sender
  std::uint16_t enginePort = 0;
  std::uint16_t controlPort = 0;
  std::string state;  // as sent
  std::string operatingSystem;  // lower-cased
  std::set<std::string> launchModes;  // always holds "desktop"
  std::string mode;  // lower-cased

  // A host record from one reply datagram, or nothing for anything
  // malformed, foreign or incompatible. Never throws.
  static std::optional<ZYLDiscoveredHost> parse(std::string_view datagram, const std::string& address);

  friend bool operator==(const ZYLDiscoveredHost&, const ZYLDiscoveredHost&) = default;
};

struct ZYLDiscoveredReceiver {
  std::string id;  // the device id, or the address when a television sent none
  std::string name;
  std::string address;  // dotted IPv4 of the reply's sender
  std::uint16_t controlPort = 0;
  std::string state;  // as sent
  bool localAccess = false;  // a local-access peer rather than a television

  // A receiver record from one reply datagram, or nothing. Never throws.
  static std::optional<ZYLDiscoveredReceiver> parse(std::string_view datagram, const std::string& address);

  friend bool operator==(const ZYLDiscoveredReceiver&, const ZYLDiscoveredReceiver&) = default;
};

}  // namespace zyl::core
