// What a player sends on a desktop input channel: the request/reply loop
// reads the input as its frames, against a scripted host service that
// binds any document with a string "sessionId" and answers every later
// request with a small object (refusing those that carry "refuse").
//
// The loop never reads a piece over 65,536 bytes nor beyond what the input
// holds; its replies are whole frames whose sequences run 1, 2, 3 … with
// kind 2 or 4 (kind 2 first); a channel whose binding succeeded is released
// exactly once, and no other is.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-host/desktop-input/desktop_input_serve.hpp"

namespace {

using zyl::platform::Json;
namespace wire = zyl::host::ExtensionWire;

ZYL_FUZZ_TARGET(desktop_input_serve) {
  std::size_t offset = 0;
  std::uint64_t replies = 0;
  int bound = 0;
  int ended = 0;

  const zyl::host::DesktopInputTransport transport{
      [&](std::size_t count) {
        ZYL_FUZZ_CHECK(count >= 1 && count <= wire::maximumPayload);
        if (input.size() - offset < count) throw std::runtime_error("closed");
        zyl::platform::Bytes bytes(input.begin() + static_cast<std::ptrdiff_t>(offset),
                                   input.begin() + static_cast<std::ptrdiff_t>(offset + count));
        offset += count;
        return bytes;
      },
      [&](zyl::platform::ByteView bytes) {
        ZYL_FUZZ_CHECK(bytes.size() > wire::Header::kSize);
        const auto header = wire::Header::decode(bytes.first(wire::Header::kSize));
        ZYL_FUZZ_CHECK(header.size == bytes.size() - wire::Header::kSize);
        ZYL_FUZZ_CHECK(header.sequence == replies + 1);
        ZYL_FUZZ_CHECK(header.kind == wire::kControlReply || header.kind == wire::kInputReply);
        ZYL_FUZZ_CHECK(replies > 0 || header.kind == wire::kControlReply);
        const auto payload = bytes.subspan(wire::Header::kSize);
        ZYL_FUZZ_CHECK(wire::object(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()))
                           .is_object());
        ++replies;
      }};

  const zyl::host::DesktopInputRoutes routes{
      [&](const Json& document, const std::string& key, const std::string& address) {
        ZYL_FUZZ_CHECK(document.is_object() && key == "player-key" && address == "::1");
        const auto session = document.find("sessionId");
        if (session == document.end() || !session->is_string()) throw std::runtime_error("not bound");
        ++bound;
        return std::pair{zyl::host::DesktopInputTicket{*session, "generation", key, "channel"}, Json{{"status", "ok"}}};
      },
      [&](const zyl::host::DesktopInputTicket& ticket, const Json& document, const wire::Header& header) {
        ZYL_FUZZ_CHECK(bound == 1 && ticket.channel == "channel" && document.is_object());
        ZYL_FUZZ_CHECK(header.kind == wire::kControlRequest || header.kind == wire::kInputRequest);
        if (document.contains("refuse")) throw std::runtime_error("refused");
        return Json{{"status", "ok"}, {"sequence", header.sequence}};
      },
      [&](const zyl::host::DesktopInputTicket& ticket) {
        ZYL_FUZZ_CHECK(ticket.channel == "channel");
        ++ended;
      }};

  zyl::host::serveDesktopInput("player-key", "::1", transport, routes);
  ZYL_FUZZ_CHECK(bound <= 1 && ended == bound);
  ZYL_FUZZ_CHECK(offset <= input.size());
}

}  // namespace
