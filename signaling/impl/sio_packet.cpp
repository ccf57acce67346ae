/*
 * Reads and writes the protocol's two layers of text: an Engine.IO type digit, then for messages a
 * socket.io type digit, an optional namespace and id, and JSON. The parsers return nothing for
 * malformed input instead of throwing, and they check each packet's shape so that the client can
 * use its fields without testing them again. The writers let JSON errors through to the caller.
 */
#include "signaling/impl/sio_packet.hpp"

#include <charconv>

namespace zyl::internet::signaling::sio {
namespace {

std::optional<platform::Json> json(std::string_view text) {
  try {
    return platform::parseJson(text);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

// Accepts only a whole number from 1 to 86400000; a missing key, a string or 25000.5 gives
// nothing.
std::optional<std::int64_t> milliseconds(const platform::Json& open, const char* key) {
  const auto member = open.find(key);
  if (member == open.end() || !member->is_number_integer()) return std::nullopt;
  const auto value = member->get<std::int64_t>();
  // Beyond a day the timer arithmetic means nothing.
  if (value < 1 || value > 86'400'000) return std::nullopt;
  return value;
}

}  // namespace

std::optional<EnginePacket> parse_engine(std::string_view message) {
  if (message.empty() || message.front() < '0' || message.front() > '6') return std::nullopt;
  // The data is a view into the message, so it is valid only as long as the caller's text.
  return EnginePacket{static_cast<EngineType>(message.front() - '0'), message.substr(1)};
}

std::optional<OpenParameters> parse_open(std::string_view data) {
  const auto open = json(data);
  if (!open || !open->is_object()) return std::nullopt;
  const auto sid = open->find("sid");
  const auto interval = milliseconds(*open, "pingInterval");
  const auto timeout = milliseconds(*open, "pingTimeout");
  if (sid == open->end() || !sid->is_string() || !interval || !timeout) return std::nullopt;
  return OpenParameters{sid->get<std::string>(), *interval, *timeout};
}

// Reads the parts in wire order: type, namespace, id, JSON. For example, 3/x,12[5] is an
// acknowledgement in namespace /x with id 12 and data [5].
std::optional<SocketPacket> parse_socket(std::string_view data) {
  // Types 5 and 6 are the binary event and acknowledgement.
  if (data.empty() || data.front() < '0' || data.front() > '4') return std::nullopt;
  SocketPacket packet{static_cast<SocketType>(data.front() - '0'), "/", std::nullopt, nullptr};
  data.remove_prefix(1);
  if (data.starts_with('/')) {
    const auto comma = data.find(',');
    // A named namespace must end in a comma, even when nothing follows it.
    if (comma == std::string_view::npos) return std::nullopt;
    packet.nsp = std::string(data.substr(0, comma));
    data.remove_prefix(comma + 1);
  }
  std::size_t digits = 0;
  while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9') ++digits;
  if (digits > 0) {
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(data.data(), data.data() + digits, id);
    // An id too large for 64 bits makes from_chars report an error; one that fits but exceeds 2^53
    // is refused by the last test.
    if (error != std::errc() || end != data.data() + digits || id > kLargestAckId) return std::nullopt;
    packet.ack_id = id;
    data.remove_prefix(digits);
  }
  switch (packet.type) {
    case SocketType::connect:
    case SocketType::disconnect:
    case SocketType::connect_error: {
      if (packet.ack_id) return std::nullopt;
      // These packets may come without data, which leaves packet.data null.
      if (data.empty()) return packet;
      auto value = json(data);
      if (!value || !value->is_object()) return std::nullopt;
      packet.data = std::move(*value);
      return packet;
    }
    case SocketType::event:
    case SocketType::ack: {
      auto value = json(data);
      if (!value || !value->is_array()) return std::nullopt;
      // An event names itself first.
      if (packet.type == SocketType::event && (value->empty() || !value->front().is_string())) return std::nullopt;
      // The client looks the handler up by this id without checking that it is there.
      if (packet.type == SocketType::ack && !packet.ack_id) return std::nullopt;
      packet.data = std::move(*value);
      return packet;
    }
  }
  return std::nullopt;
}

// 4 is an Engine.IO message and 0 a socket.io CONNECT; naming no namespace means the default one.
std::string connect_text(const platform::Json& auth) { return "40" + auth.dump(); }

std::string event_text(std::string_view name, const platform::Json& value, std::optional<std::uint64_t> ack_id) {
  // 4 is a message and 2 an event, with the id directly after: id 7, name join and value 5 give
  // 427["join",5]. Writing text that is not UTF-8 throws, which SioClient::emit() catches.
  std::string text = "42";
  if (ack_id) text += std::to_string(*ack_id);
  return text + platform::Json::array({std::string(name), value}).dump();
}

}  // namespace zyl::internet::signaling::sio
