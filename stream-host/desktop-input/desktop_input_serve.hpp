#pragma once
// The request/reply loop of one desktop input channel, the same over both
// transports: read a 24-byte extension header and its JSON payload, bind
// the channel with its first (kind 1) request, hand every later request to
// the bound session, and answer each with exactly one frame (kind + 1, the
// request's sequence) written in one piece. Any failure ends the loop with
// nothing sent; once the channel was bound, its end is reported.
//
// Runs on the caller's thread and blocks in `read` and `write`; the
// transport bounds each in time and fails it when the channel closes.
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-host/desktop/desktop_host_peer.hpp"
#include "stream-host/desktop/extension_wire.hpp"

namespace zyl::host {

// What a channel needs of the desktop host service.
struct DesktopInputRoutes {
  // The first request's object, the peer's key and address → the ticket and
  // the reply; throws when the channel may not bind.
  std::function<std::pair<DesktopInputTicket, platform::Json>(const platform::Json& document, const std::string& key,
                                                              const std::string& address)>
      bind;
  // A later request of the bound channel → the reply; throws to end it.
  std::function<platform::Json(const DesktopInputTicket& ticket, const platform::Json& document,
                               const ExtensionWire::Header& header)>
      command;
  // The bound channel ended.
  std::function<void(const DesktopInputTicket& ticket)> ended;
};

struct DesktopInputTransport {
  // Exactly `count` bytes (1 to 65,536); throws on time-out or close.
  std::function<platform::Bytes(std::size_t count)> read;
  // All of the bytes; throws on time-out or close.
  std::function<void(platform::ByteView bytes)> write;
};

// Serves the channel of the peer with `key` at `address` until it fails,
// closes or `stop` is requested. Never throws.
void serveDesktopInput(const std::string& key, const std::string& address, const DesktopInputTransport& transport,
                       const DesktopInputRoutes& routes, std::stop_token stop = {}) noexcept;

}  // namespace zyl::host
