// One WebSocket text message from a signaling server, read as the client
// reads it: an Engine.IO packet, its open parameters, and the socket.io
// packet a message carries. Whatever is accepted keeps the shape the client
// relies on; nothing throws.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "signaling/impl/sio_packet.hpp"

namespace {

namespace sio = zyl::internet::signaling::sio;

void checkSocket(const sio::SocketPacket& packet) {
  ZYL_FUZZ_CHECK(!packet.nsp.empty() && packet.nsp.front() == '/');
  switch (packet.type) {
    case sio::SocketType::event:
      ZYL_FUZZ_CHECK(packet.data.is_array() && !packet.data.empty() && packet.data.front().is_string());
      break;
    case sio::SocketType::ack:
      ZYL_FUZZ_CHECK(packet.data.is_array() && packet.ack_id.has_value());
      break;
    default:
      ZYL_FUZZ_CHECK(!packet.ack_id && (packet.data.is_null() || packet.data.is_object()));
  }
  if (packet.ack_id) ZYL_FUZZ_CHECK(*packet.ack_id <= sio::kLargestAckId);
}

}  // namespace

ZYL_FUZZ_TARGET(sio_packet) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const auto engine = sio::parse_engine(text);
  if (!engine) return;
  ZYL_FUZZ_CHECK(engine->data.size() + 1 == text.size());
  if (engine->type == sio::EngineType::open) {
    if (const auto open = sio::parse_open(engine->data))
      ZYL_FUZZ_CHECK(open->ping_interval_ms > 0 && open->ping_timeout_ms > 0);
  }
  if (engine->type == sio::EngineType::message) {
    if (const auto packet = sio::parse_socket(engine->data)) checkSocket(*packet);
  }
}
