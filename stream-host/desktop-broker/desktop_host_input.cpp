// Input channels of approved sessions: binding a channel by its first frame,
// routing every later frame to the session's input state, and the input
// grant passed on with a local reply.
#include <algorithm>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/desktop-broker/impl/desktop_host_entry.hpp"

namespace zyl::host {

namespace wire = smart::DesktopWire;
using Json = platform::Json;

namespace {

constexpr std::size_t kReceiverLimit = 128;

}  // namespace

DesktopHostService::EntryPointer DesktopHostService::ticketed(const DesktopInputTicket& ticket) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPointer& entry) {
    return entry->authorization && entry->authorization->session == ticket.session &&
           entry->authorization->generation == ticket.generation && entry->peer.fingerprint == ticket.fingerprint;
  });
  return found == entries_.end() ? nullptr : *found;
}

std::pair<DesktopInputTicket, Json> DesktopHostService::bindInput(const Json& document, const std::string& key,
                                                                  const std::string& address) {
  std::lock_guard guard(lock_);
  reconcile();
  ExtensionWire::binding(document);
  const std::string session = wire::id(document, "sessionId");
  const std::string generation = wire::id(document, "authorizationGeneration");
  const std::string receiver = wire::text(document, "receiverId", kReceiverLimit);

  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPointer& entry) {
    return entry->authorization && entry->authorization->session == session &&
           entry->authorization->generation == generation && entry->peer.fingerprint == key &&
           entry->peer.id == receiver && entry->peer.address == address;
  });
  if (found == entries_.end() || !(*found)->takesInput()) throw wire::Failure::invalid();

  DesktopInputTicket ticket = DesktopInputTicket::issued(session, generation, key);
  Json reply = (*found)->input->bind(ticket.channel);
  return {std::move(ticket), std::move(reply)};
}

Json DesktopHostService::inputCommand(const DesktopInputTicket& ticket, const Json& document,
                                      const ExtensionWire::Header& header) {
  std::lock_guard guard(lock_);
  reconcile();
  const EntryPointer entry = ticketed(ticket);
  if (!entry || !entry->takesInput()) throw wire::Failure::invalid();
  return entry->input->handle(document, header, ticket.channel);
}

void DesktopHostService::inputEnded(const DesktopInputTicket& ticket) {
  std::lock_guard guard(lock_);
  const EntryPointer entry = ticketed(ticket);
  if (entry && entry->input) entry->input->disconnect(ticket.channel);
}

std::optional<int> DesktopHostService::localInputGrant(const Json& reply, const DesktopHostPeer& peer) {
  std::lock_guard guard(lock_);
  if (!reply.is_object()) return std::nullopt;
  const auto status = reply.find("status");
  const auto request = reply.find("requestId");
  if (status == reply.end() || !status->is_string() || *status != "approved") return std::nullopt;
  if (request == reply.end() || !request->is_string()) return std::nullopt;
  const EntryPointer entry = find(request->get<std::string>());
  if (!entry || !(entry->peer == peer)) return std::nullopt;
  return entry->grantedInputs;
}

}  // namespace zyl::host
