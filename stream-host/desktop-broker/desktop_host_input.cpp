// Input channels of approved sessions: binding a channel by its first frame,
// routing every later frame to the session's input state, and the input
// grant passed on with a local reply.
#include <algorithm>
#include <chrono>

#include "platform/clock.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/desktop-broker/impl/desktop_host_entry.hpp"

namespace zyl::host {

namespace wire = smart::DesktopWire;
using Json = platform::Json;

namespace {

constexpr std::size_t kReceiverLimit = 128;
// How often a waiting binding looks at the service's clock between changes.
constexpr std::chrono::milliseconds kBindingRecheck{50};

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
  std::unique_lock guard(lock_);
  reconcile();
  ExtensionWire::binding(document);
  const std::string session = wire::id(document, "sessionId");
  const std::string generation = wire::id(document, "authorizationGeneration");
  const std::string receiver = wire::text(document, "receiverId", kReceiverLimit);
  const auto bound = [&](const EntryPointer& entry) {
    return entry->authorization && entry->authorization->session == session &&
           entry->authorization->generation == generation && entry->peer.fingerprint == key &&
           entry->peer.id == receiver && entry->peer.address == address;
  };

  const platform::Nanoseconds waitEnd = platform::monotonicNow() + kBindingWait;
  for (;;) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), bound);
    if (found == entries_.end()) throw wire::Failure::invalid();
    const EntryPointer entry = *found;
    if (entry->takesInput()) {
      DesktopInputTicket ticket = DesktopInputTicket::issued(session, generation, key);
      Json reply = entry->input->bind(ticket.channel);
      return {std::move(ticket), std::move(reply)};
    }
    // The player may bind before the engine's start reaches us; only that
    // wait is worth it, and only while the start may still come.
    if (!entry->awaitingStart() || clock_() >= entry->deadline) throw wire::Failure::invalid();
    const platform::Nanoseconds now = platform::monotonicNow();
    if (now >= waitEnd) throw wire::Failure::invalid();
    // Every change wakes it (the periodic tick's reconciliations included);
    // the slice only lets the clocks, a test's too, reach the deadlines.
    entriesChanged_.wait_for(guard, std::min<platform::Nanoseconds>(waitEnd - now, kBindingRecheck));
  }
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
