#pragma once
// The text packets of Engine.IO 4 and socket.io 5 as the client reads and
// writes them: no binary packets, the default namespace only. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet::signaling::sio {

enum class EngineType { open = 0, close = 1, ping = 2, pong = 3, message = 4, upgrade = 5, noop = 6 };

struct EnginePacket {
  EngineType type;
  std::string_view data;
};

// One WebSocket text message as an Engine.IO packet; nothing when its type
// is not one of the seven.
std::optional<EnginePacket> parse_engine(std::string_view message);

// What the open packet says: how often the server pings and how long it
// waits for the answer, in milliseconds.
struct OpenParameters {
  std::string sid;
  std::int64_t ping_interval_ms = 0;
  std::int64_t ping_timeout_ms = 0;
};
std::optional<OpenParameters> parse_open(std::string_view data);

enum class SocketType { connect = 0, disconnect = 1, event = 2, ack = 3, connect_error = 4 };

// The largest acknowledgement id either side may use: the largest integer a
// JavaScript peer counts exactly.
inline constexpr std::uint64_t kLargestAckId = std::uint64_t{1} << 53;

struct SocketPacket {
  SocketType type;
  // "/" for the default namespace.
  std::string nsp = "/";
  std::optional<std::uint64_t> ack_id;
  // An array for events and acknowledgements, an object (or nothing) for
  // the connection packets.
  platform::Json data;
};

// The data of an Engine.IO message as a socket.io packet. Nothing for a
// binary packet, a bad namespace or id, or data that is not the JSON the
// packet's type carries.
std::optional<SocketPacket> parse_socket(std::string_view data);

// Engine.IO message texts the client sends.
std::string connect_text(const platform::Json& auth);
std::string event_text(std::string_view name, const platform::Json& value, std::optional<std::uint64_t> ack_id);

}  // namespace zyl::internet::signaling::sio
