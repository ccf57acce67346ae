/*
 * Checks the arguments of control requests, turns JSON into text and back, and collects a response
 * until the peer closes. Outgoing values pass serialisable() before dump(), while decodeJSON()
 * hands a body to replyObject(), which insists on an object. receiveToClose() adds an idle
 * watchdog round the loop in readToClose(), which takes a disconnect as the normal end of the data
 * and lets every other transport error through. The functions share no state.
 */
#include "stream-core/control/impl/control_exchange.hpp"

#include <algorithm>
#include <cmath>

#include "stream-core/protocol/core_errors.hpp"
#include "platform/idle_watchdog.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text keys are guaranteed by the JSON type; what remains are the values it
// can hold but JSON text cannot carry.
bool serialisable(const platform::Json& value) {
  // Arrays and objects are walked to the bottom, so one bad value at any depth refuses the whole
  // document. Without this check dump() would write NaN or infinity as null and raise no error.
  switch (value.type()) {
    case platform::Json::value_t::binary:
    case platform::Json::value_t::discarded:
      return false;
    case platform::Json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case platform::Json::value_t::array:
    case platform::Json::value_t::object:
      return std::all_of(value.begin(), value.end(), [](const platform::Json& member) { return serialisable(member); });
    default:
      return true;
  }
}

}  // namespace

bool validDeviceID(std::string_view text) { return !text.empty() && text.size() <= 160; }

bool validName(std::string_view text) { return !text.empty() && text.size() <= 120; }

bool validCode(std::string_view text) {
  // I, O, 0 and 1 are absent and so are small letters: "AB2C" passes, "AB0C" and "ab2c" do not.
  constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  return text.size() == 4 &&
         std::all_of(text.begin(), text.end(), [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

bool isSteamAppNumber(std::string_view text) {
  return !text.empty() && text.size() <= 10 && text.front() != '0' && std::all_of(text.begin(), text.end(), isDigit);
}

bool isLaunchMode(std::string_view text) {
  constexpr std::string_view game = "steam_game:";
  if (text == "desktop" || text == "steam_big_picture") return true;
  // "steam_game:570" leaves "570" to be checked; the bare prefix leaves an empty text, which
  // isSteamAppNumber() refuses.
  return text.starts_with(game) && isSteamAppNumber(text.substr(game.size()));
}

bool fitsRequestHead(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20, so
    // UTF-8 text would be refused without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string serializedJSON(const platform::Json& value) {
  if (!serialisable(value)) throw ZYLControlError::invalidRequest();
  try {
    return value.dump();
  } catch (const platform::Json::type_error&) {
    throw ZYLControlError::invalidRequest();  // text that is not UTF-8
  }
}

platform::Json replyObject(std::string_view text) {
  platform::Json value;
  try {
    value = platform::parseJson(text);
  } catch (const platform::JsonTooDeep&) {
    throw ZYLControlError::invalidResponse();
  }
  if (!value.is_object()) throw ZYLControlError::invalidResponse();
  return value;
}

platform::Json decodeJSON(const ZYLControlResponse& response) {
  // Empty text is not JSON, so it must be answered before the parser sees it.
  if (response.body.empty()) return platform::Json::object();
  if (response.body.size() > ZYLControlResponse::kMaximumBytes) throw ZYLControlError::responseTooLarge();
  return replyObject(std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
}

platform::Bytes readToClose(const std::function<platform::Bytes(std::int64_t maximum)>& receive,
                            std::int64_t maximumBytes) {
  if (maximumBytes < 1) throw ZYLControlError::responseTooLarge();
  const auto limit = static_cast<std::size_t>(maximumBytes);
  platform::Bytes buffer;
  for (;;) {
    // Tested before each read, so the size asked for below is at least 1. With a limit of 100, 99
    // bytes and a close are returned, but 100 bytes throw even if the peer would close next.
    if (buffer.size() >= limit) throw ZYLControlError::responseTooLarge();
    platform::Bytes piece;
    try {
      piece = receive(std::min(kLargestRead, maximumBytes - static_cast<std::int64_t>(buffer.size())));
    } catch (const ZYLSecureTransportError& error) {
      if (error.kind() == ZYLSecureTransportError::Case::disconnected) return buffer;
      throw;
    }
    buffer.insert(buffer.end(), piece.begin(), piece.end());
  }
}

platform::Bytes receiveToClose(ZYLSecureConnection& connection, std::int64_t maximumBytes,
                               std::chrono::nanoseconds idleLimit) {
  if (maximumBytes < 1) throw ZYLControlError::responseTooLarge();
  // The weak pointer keeps the watchdog from prolonging the connection's life. The connection must
  // be owned by a shared_ptr, or lock() yields nothing and an idle read is not ended.
  platform::IdleWatchdog watchdog(idleLimit, [weak = connection.weak_from_this()] {
    if (auto held = weak.lock()) held->close();
  });
  return readToClose(
      [&](std::int64_t maximum) {
        // A close by the watchdog must be renamed to a timeout here: passed on as a disconnect, it
        // would make readToClose() return a cut-off response as a whole one.
        try {
          auto piece = connection.receive(1, maximum);
          watchdog.touch();
          return piece;
        } catch (const ZYLSecureTransportError&) {
          // The watchdog ends the read by closing the connection.
          if (watchdog.fired()) throw ZYLSecureTransportError::timeout();
          throw;
        }
      },
      maximumBytes);
}

}  // namespace zyl::core::ZYLControlClient
