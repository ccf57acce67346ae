#include "stream-host/desktop-input/desktop_input_serve.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

using platform::Json;
namespace wire = smart::DesktopWire;

// One request: checked header and payload object.
struct Request {
  ExtensionWire::Header header;
  Json object;
};

Request readRequest(const DesktopInputTransport& transport, std::uint64_t last) {
  const platform::Bytes head = transport.read(ExtensionWire::Header::kSize);
  if (head.size() != ExtensionWire::Header::kSize) throw wire::Failure::invalid();
  const auto header = ExtensionWire::Header::decode(head);
  if (last == std::numeric_limits<std::uint64_t>::max() || header.sequence != last + 1) throw wire::Failure::invalid();
  if (header.kind != ExtensionWire::kControlRequest && header.kind != ExtensionWire::kInputRequest)
    throw wire::Failure::invalid();
  // The size was bounded by decode(): nothing larger is ever read.
  if (header.size == 0 || header.size > ExtensionWire::maximumPayload) throw wire::Failure::invalid();
  const platform::Bytes payload = transport.read(header.size);
  if (payload.size() != header.size) throw wire::Failure::invalid();
  Json object = platform::parseJson(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (!object.is_object()) throw wire::Failure::invalid();
  return {header, std::move(object)};
}

// The reply frame, header and payload in one buffer.
platform::Bytes replyFrame(const ExtensionWire::Header& request, const Json& reply) {
  const std::string text = platform::writeJsonSorted(reply);
  if (text.size() > ExtensionWire::maximumPayload) throw wire::Failure::invalid();
  const ExtensionWire::Header header{
      request.kind == ExtensionWire::kInputRequest ? ExtensionWire::kInputReply : ExtensionWire::kControlReply,
      static_cast<std::uint32_t>(text.size()), 0, request.sequence};
  const auto head = header.encoded();
  platform::Bytes frame(head.begin(), head.end());
  frame.insert(frame.end(), text.begin(), text.end());
  return frame;
}

}  // namespace

void serveDesktopInput(const std::string& key, const std::string& address, const DesktopInputTransport& transport,
                       const DesktopInputRoutes& routes, std::stop_token stop) noexcept {
  std::optional<DesktopInputTicket> ticket;
  try {
    std::uint64_t last = 0;
    while (!stop.stop_requested()) {
      const Request request = readRequest(transport, last);
      Json reply;
      if (!ticket) {
        if (request.header.kind != ExtensionWire::kControlRequest) throw wire::Failure::invalid();
        auto bound = routes.bind(request.object, key, address);
        ticket = std::move(bound.first);
        reply = std::move(bound.second);
      } else {
        reply = routes.command(*ticket, request.object, request.header);
      }
      transport.write(replyFrame(request.header, reply));
      last = request.header.sequence;
    }
  } catch (...) {
    // The channel ends without a reply; the peer sees it close.
  }
  if (!ticket) return;
  try {
    routes.ended(*ticket);
  } catch (...) {
    // Nothing more to release.
  }
}

}  // namespace zyl::host
